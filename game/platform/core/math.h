/*
 * Defines the plain value types for vectors, rotations, colours, rectangles and matrices, with the
 * short operations inline and the longer ones declared for math.cpp. Rotations are combined and
 * applied as quaternions, and `Matrix4x4::TRS` turns them into a matrix together with position and
 * scale. Products read from right to left: the right-hand operand acts first. The types check
 * little themselves, so unit length and non-zero divisors are up to the caller unless a function
 * handles them.
 */
#pragma once
// Small vector maths for the engine and the game. Angles given to the public API are in degrees;
// Euler angles apply Z, then X, then Y (roll, pitch, yaw), in world axes, so yaw turns around +Y.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace engine {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.f;
constexpr float kRad2Deg = 180.f / kPi;

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  // Exact comparison of the components; use a distance or `Mathf::Approximately` for computed
  // values.
  constexpr bool operator==(const Vector2&) const = default;
  float magnitude() const { return std::sqrt(x * x + y * y); }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(const Vector3& o) { return *this = *this + o; }
  Vector3& operator-=(const Vector3& o) { return *this = *this - o; }
  Vector3& operator*=(float s) { return *this = *this * s; }
  constexpr bool operator==(const Vector3&) const = default;
  // Saves the square root when lengths are only compared; the limit must then be squared as well.
  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  Vector3 normalized() const {
    float m = magnitude();
    // A vector too short to have a reliable direction becomes zero, not NaN. Callers that need a
    // direction must test for it, as `Quaternion::LookRotation` does.
    return m > 1e-6f ? *this / m : Vector3{};
  }
  void Normalize() { *this = normalized(); }

  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }

  static float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Order matters, as swapping the arguments flips the sign. Cross(up, forward) is right, which is
  // how `LookRotation` builds its axes.
  static Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
  static Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    // Values of `t` outside 0 to 1 stop at the ends; this does not extrapolate.
    t = std::clamp(t, 0.f, 1.f);
    return a + (b - a) * t;
  }
  static Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta);
  static Vector3 ProjectOnPlane(const Vector3& v, const Vector3& normal);
  // Unsigned angle in degrees between two directions.
  static float Angle(const Vector3& a, const Vector3& b);
  static Vector3 ClampMagnitude(const Vector3& v, float maxLength);
};
inline Vector3 operator*(float s, const Vector3& v) { return v * s; }

struct Ray {
  Vector3 origin;
  Vector3 direction{0, 0, 1};  // unit length
  // `distance` is a true length only while `direction` has unit length, which nothing here
  // enforces.
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

struct Vector4 {
  // `w` starts at 0, which ignores a matrix's translation; a point needs w = 1, as `MultiplyPoint`
  // sets.
  float x = 0, y = 0, z = 0, w = 0;
};

// A rotation, by default the identity. The constructor stores its numbers as given, while rotating
// a vector and `Inverse` expect unit length; call `normalized` after long chains of products,
// where rounding adds up.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // Compares numbers, not rotations: q and -q turn things alike yet are unequal here. `Angle`
  // treats them as the same.
  constexpr bool operator==(const Quaternion&) const = default;

  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
  static Quaternion Euler(float xDeg, float yDeg, float zDeg);
  static Quaternion Euler(const Vector3& deg) { return Euler(deg.x, deg.y, deg.z); }
  static Quaternion AngleAxis(float deg, const Vector3& axis);
  // Rotation whose forward (+Z) is `forward` and whose up is as close to `up` as possible.
  static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up());
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDeg);
  // Negating the vector part gives the inverse only at unit length, which saves dividing by the
  // squared length.
  static Quaternion Inverse(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }
  static float Angle(const Quaternion& a, const Quaternion& b);
  static float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  Quaternion normalized() const;
  // Euler angles in degrees, each in [0, 360).
  Vector3 eulerAngles() const;

  // (a * b) * v equals a * (b * v), so `b` turns the vector first. Swapping the factors generally
  // gives another rotation.
  Quaternion operator*(const Quaternion& b) const {
    return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
            w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z};
  }
  Vector3 operator*(const Vector3& v) const;
};

struct Color {
  // The default is opaque white, so a colour that is never set leaves a tint unchanged when
  // multiplied.
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  // Black with zero alpha: halfway from here to white, `Lerp` gives 0.5 in all four channels, not
  // a half-transparent white.
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static Color Lerp(const Color& a, const Color& b, float t);
};

// A rectangle in screen or canvas units: x, y is the top-left corner.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr bool operator==(const Rect&) const = default;
  // All four edges count as inside, so (10, 10) is in a 10 by 10 rectangle at the origin, and two
  // rectangles that touch both contain their shared edge. A negative width or height contains
  // nothing.
  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

// Column-major 4x4 matrix, enough for cameras and transforms.
struct Matrix4x4 {
  // Starts as the identity. `inverse` returns this default for a singular matrix, and
  // `Perspective` has to clear it first.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Columns lie one after another, so at(0, 3), the x translation, is m[12]. Indices are not
  // checked and must be 0 to 3.
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  static Matrix4x4 TRS(const Vector3& t, const Quaternion& r, const Vector3& s);
  // `fovDeg` is the full vertical angle, and `aspect` is width over height. The planes are given
  // as positive distances.
  static Matrix4x4 Perspective(float fovDeg, float aspect, float zNear, float zFar);
  Matrix4x4 operator*(const Matrix4x4& o) const;
  Vector4 operator*(const Vector4& v) const;
  Vector3 MultiplyPoint(const Vector3& p) const;  // with perspective divide
  Matrix4x4 inverse() const;
};

namespace Mathf {
constexpr float PI = kPi;
constexpr float Deg2Rad = kDeg2Rad;
constexpr float Rad2Deg = kRad2Deg;
// A large finite number, not the IEEE infinity: subtracting it from itself gives 0 instead of NaN,
// but `std::isinf` is false for it.
constexpr float Infinity = 1e30f;
// NaN fails both comparisons and passes through unchanged. `lo` must not exceed `hi`.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.f, 1.f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float Abs(float v) { return std::fabs(v); }
// Zero counts as positive, so the result is never 0.
inline float Sign(float v) { return v >= 0 ? 1.f : -1.f; }
inline float Min(float a, float b) { return a < b ? a : b; }
inline float Max(float a, float b) { return a > b ? a : b; }
inline bool Approximately(float a, float b) {
  // The tolerance grows with the values but not below 1e-5: near 1 it is 1e-5, and near 1000 it is
  // 0.001.
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-5f);
}
// `maxDelta` should not be negative: the value would then move away from the target.
inline float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}
float Repeat(float t, float length);
float DeltaAngle(float current, float target);
float LerpAngle(float a, float b, float t);
float MoveTowardsAngle(float current, float target, float maxDelta);
// `velocity` is both read and written; keep one variable per smoothed value and start it at 0 for
// a value at rest.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);
}  // namespace Mathf

std::string ToString(const Vector3& v);

}  // namespace engine

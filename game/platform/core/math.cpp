/*
 * Implements the larger vector, quaternion, matrix and angle functions. Rotations are built by
 * `AngleAxis`, which `Euler` chains and `eulerAngles` undoes; `RotateTowards` rests on `Angle` and
 * `Slerp`, and `TRS` turns a rotation into matrix columns. Degrees become radians just around the
 * trigonometric calls. Degenerate input, such as a zero-length direction or a singular matrix,
 * mostly gets a fixed fallback result instead of a division by nearly zero. The functions keep no
 * state; `SmoothDamp` leaves its velocity with the caller.
 */
#include "platform/core/math.h"

#include <cstdio>

namespace engine {

// Lands exactly on the target once it is within reach, so repeated calls end there without jitter.
// From x = 0 to x = 10 with a `maxDelta` of 3 it returns 3, and from x = 8 it returns 10.
Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
  Vector3 d = target - current;
  float dist = d.magnitude();
  if (dist <= maxDelta || dist < 1e-9f) return target;
  return current + d / dist * maxDelta;
}

// Dividing by the squared length means the normal need not be a unit vector: (1, 2, 3) on the
// plane with normal (0, 2, 0) loses 4 / 4 of the normal and gives (1, 0, 3). A near-zero normal
// leaves `v` unchanged.
Vector3 Vector3::ProjectOnPlane(const Vector3& v, const Vector3& normal) {
  float sq = normal.sqrMagnitude();
  if (sq < 1e-12f) return v;
  return v - normal * (Dot(v, normal) / sq);
}

float Vector3::Angle(const Vector3& a, const Vector3& b) {
  float denom = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
  if (denom < 1e-15f) return 0.f;
  // Rounding can push the cosine just past 1, where `acos` would return NaN.
  float c = std::clamp(Dot(a, b) / denom, -1.f, 1.f);
  return std::acos(c) * kRad2Deg;
}

// Shortens but never lengthens: (3, 4, 0) has length 5, so a limit of 2 scales it by 0.4 to (1.2,
// 1.6, 0).
Vector3 Vector3::ClampMagnitude(const Vector3& v, float maxLength) {
  float m = v.magnitude();
  return m > maxLength && m > 0 ? v * (maxLength / m) : v;
}

Quaternion Quaternion::AngleAxis(float deg, const Vector3& axis) {
  Vector3 n = axis.normalized();
  // A quaternion holds half the angle: 90 degrees about +Y gives a half angle of 45 and (0, 0.707,
  // 0, 0.707).
  float h = deg * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

// The rightmost factor acts first, so Z, then X, then Y. `eulerAngles` is derived from this order
// and must change with it.
Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  return AngleAxis(yDeg, Vector3::up()) * AngleAxis(xDeg, Vector3::right()) * AngleAxis(zDeg, Vector3::forward());
}

Quaternion Quaternion::normalized() const {
  float n = std::sqrt(x * x + y * y + z * z + w * w);
  if (n < 1e-9f) return identity();
  return {x / n, y / n, z / n, w / n};
}

// Holds for unit quaternions only; nothing is normalized here. For 90 degrees about +Y and v = (0,
// 0, 1), `t` is (1.414, 0, 0), and the sum is (0, 0, 1) + (1, 0, 0) + (0, 0, -1) = (1, 0, 0).
Vector3 Quaternion::operator*(const Vector3& v) const {
  // v' = v + 2w(u x v) + 2u x (u x v)
  Vector3 u{x, y, z};
  Vector3 t = Vector3::Cross(u, v) * 2.f;
  return v + t * w + Vector3::Cross(u, t);
}

static float Wrap360(float a) {
  a = std::fmod(a, 360.f);
  if (a < 0) a += 360.f;
  // Adding 360 to a tiny negative angle can round to exactly 360, which must become 0 to stay
  // within [0, 360).
  if (a >= 360.f) a -= 360.f;
  return a;
}

Vector3 Quaternion::eulerAngles() const {
  // Inverse of Y * X * Z.
  Quaternion q = normalized();
  float sinX = 2.f * (q.w * q.x - q.y * q.z);
  sinX = std::clamp(sinX, -1.f, 1.f);
  float ex, ey, ez;
  // With X within about a quarter degree of straight up or down, Y and Z turn about the same axis
  // and cannot be told apart. Z is set to 0 and Y takes the whole turn.
  if (std::fabs(sinX) > 0.99999f) {
    ex = std::asin(sinX);
    ey = std::atan2(-2.f * (q.x * q.z - q.w * q.y), 1.f - 2.f * (q.y * q.y + q.z * q.z));
    ez = 0.f;
  } else {
    ex = std::asin(sinX);
    ey = std::atan2(2.f * (q.x * q.z + q.w * q.y), 1.f - 2.f * (q.x * q.x + q.y * q.y));
    ez = std::atan2(2.f * (q.x * q.y + q.w * q.z), 1.f - 2.f * (q.x * q.x + q.z * q.z));
  }
  return {Wrap360(ex * kRad2Deg), Wrap360(ey * kRad2Deg), Wrap360(ez * kRad2Deg)};
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() < 1e-12f) return identity();
  Vector3 r = Vector3::Cross(up, f);
  // `up` is parallel to the view direction, so +Z stands in for it. If the view lies along Z as
  // well, the next line settles on +X as the right axis.
  if (r.sqrMagnitude() < 1e-12f) r = Vector3::Cross(Vector3::forward(), f);
  if (r.sqrMagnitude() < 1e-12f) r = Vector3::right();
  r = r.normalized();
  Vector3 u = Vector3::Cross(f, r);
  // Rotation matrix with columns r, u, f.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  // The branches solve first for a component that is large enough to divide by, since `s` is four
  // times that component. Looking along +X gives a trace of 1, s = 2.828 and q = (0, 0.707, 0,
  // 0.707); looking along -Z gives a trace of -1 and takes the `m11` branch.
  if (trace > 0) {
    float s = std::sqrt(trace + 1.f) * 2.f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.f + m00 - m11 - m22) * 2.f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.f + m11 - m00 - m22) * 2.f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.f + m22 - m00 - m11) * 2.f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& bIn, float t) {
  t = std::clamp(t, 0.f, 1.f);
  Quaternion b = bIn;
  float d = Dot(a, b);
  // q and -q are the same rotation; flipping one makes the blend take the shorter way round.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations `sin(th)` gets close to zero, so a straight blend, normalized
  // again, replaces the division below.
  if (d > 0.9995f) {
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .normalized();
  }
  float th = std::acos(d);
  float s = std::sin(th);
  float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
  float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.f);
  // Rotations less than about 0.16 degrees apart count as equal, so `RotateTowards` snaps to its
  // goal from there.
  return d > 0.999999f ? 0.f : std::acos(d) * 2.f * kRad2Deg;
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDeg) {
  float angle = Angle(from, to);
  if (angle <= 1e-4f) return to;
  // The share of the remaining angle: 30 of 90 degrees gives t = 1/3.
  return Slerp(from, to, std::min(1.f, maxDeg / angle));
}

Color Color::Lerp(const Color& a, const Color& b, float t) {
  t = std::clamp(t, 0.f, 1.f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The columns are the scaled, then rotated axes, with the translation in elements 12 to 14. A
// point is thus scaled first, rotated next and moved last.
Matrix4x4 Matrix4x4::TRS(const Vector3& t, const Quaternion& r, const Vector3& s) {
  Matrix4x4 out;
  Vector3 cx = r * Vector3{s.x, 0, 0}, cy = r * Vector3{0, s.y, 0}, cz = r * Vector3{0, 0, s.z};
  out.m[0] = cx.x;
  out.m[1] = cx.y;
  out.m[2] = cx.z;
  out.m[3] = 0;
  out.m[4] = cy.x;
  out.m[5] = cy.y;
  out.m[6] = cy.z;
  out.m[7] = 0;
  out.m[8] = cz.x;
  out.m[9] = cz.y;
  out.m[10] = cz.z;
  out.m[11] = 0;
  out.m[12] = t.x;
  out.m[13] = t.y;
  out.m[14] = t.z;
  out.m[15] = 1;
  return out;
}

// The camera looks along -Z, and depth runs from -1 at `zNear` to 1 at `zFar`. With planes at 1
// and 3, row 2 holds -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1. The planes
// must differ and `aspect` must not be 0.
Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
  Matrix4x4 p;
  float f = 1.f / std::tan(fovDeg * kDeg2Rad * 0.5f);
  // A new matrix is the identity, whose ones would otherwise remain, among them the one in the w
  // row.
  for (float& v : p.m) v = 0;
  p.at(0, 0) = f / aspect;
  p.at(1, 1) = f;
  p.at(2, 2) = (zFar + zNear) / (zNear - zFar);
  p.at(2, 3) = 2.f * zFar * zNear / (zNear - zFar);
  p.at(3, 2) = -1.f;
  return p;
}

// The right-hand matrix acts first on a vector. The result is built apart, so an operand may also
// be the destination.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  Matrix4x4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
      r.at(row, c) = s;
    }
  return r;
}

Vector4 Matrix4x4::operator*(const Vector4& v) const {
  return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w,
          at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w,
          at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w,
          at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w};
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
  Vector4 r = *this * Vector4{p.x, p.y, p.z, 1.f};
  // With w near zero there is no finite point to divide out, so the undivided coordinates are
  // returned.
  if (std::fabs(r.w) > 1e-12f) return {r.x / r.w, r.y / r.w, r.z / r.w};
  return {r.x, r.y, r.z};
}

Matrix4x4 Matrix4x4::inverse() const {
  // Cofactor expansion; fine for the handful of matrices a frame needs.
  const float* a = m;
  float inv[16];
  // These sixteen sums are the adjugate, already transposed, so dividing by the determinant
  // finishes the inverse.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] -
           a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] +
           a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] -
           a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] +
            a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
            a[8] * a[2] * a[5];
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Matrix4x4 r;
  // A singular matrix yields the identity. The limit is absolute, so a uniform scale of 1e-7, with
  // a determinant of 1e-21, falls under it too.
  if (std::fabs(det) < 1e-20f) return r;
  det = 1.f / det;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * det;
  return r;
}

namespace Mathf {
float Repeat(float t, float length) {
  if (length <= 0) return 0;
  // `floor` makes negative input wrap upwards: -30 with length 360 becomes 330. The clamp absorbs
  // rounding, and the result can equal `length` itself.
  return Clamp(t - std::floor(t / length) * length, 0.f, length);
}
// The shortest signed turn, above -180 and up to 180: from 350 to 10 is 20, and from 10 to 350 is
// 340 - 360 = -20.
float DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.f);
  if (d > 180.f) d -= 360.f;
  return d;
}
float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
float MoveTowardsAngle(float current, float target, float maxDelta) {
  float d = DeltaAngle(current, target);
  if (-maxDelta < d && d < maxDelta) return target;
  // Aims at `current + d`, not `target`, to go the short way: from 350 towards 10 by 5 gives 355.
  // The result is not wrapped and may pass 360.
  return MoveTowards(current, current + d, maxDelta);
}
// A critically damped spring; pass the same `velocity` variable back on each step. `e`
// approximates exp(-x). From 0 to 10 at rest, with smoothTime 1 and deltaTime 0.5, x is 1, e is
// 0.368, the new value is 2.63 and the velocity 7.37.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
  smoothTime = Max(0.0001f, smoothTime);
  float omega = 2.f / smoothTime;
  float x = omega * deltaTime;
  float e = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // The step has passed the target, or began on it without moving beyond it: stop there and drop
  // the velocity to 0.
  if ((target - current > 0.f) == (out > target)) {
    out = target;
    velocity = deltaTime > 0 ? (out - target) / deltaTime : 0.f;
  }
  return out;
}
}  // namespace Mathf

std::string ToString(const Vector3& v) {
  char buf[96];
  // Rounded for reading, not for storing; `snprintf` cuts text that outgrows the buffer.
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buf;
}

}  // namespace engine

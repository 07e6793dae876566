#pragma once
// Colliders: the shapes of the collision world.
//
// A collider is in the world while it is enabled on an active object. It follows its object's
// transform (position, rotation, lossy scale) and its shape fields (size, radius, ...): at each
// fixed step, and before a query whenever some transform has changed since, the world re-reads
// the colliders whose transform (or one above it) or shape fields changed. A shape field is a
// ShapeField, which tells the world when it is assigned; a terrain's fields are looked at every
// time instead.
//
// Leaving the world (disabling the collider, deactivating its object, destroying either) raises
// at once the trigger exits that are due, and no event involves it afterwards. Re-entering starts
// afresh: a collider that is still inside a trigger gets a new enter.

#include <cstdint>
#include <vector>

#include "platform/core/codec.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/render/jungle.h"

namespace engine {

namespace detail {
// Counts assignments to every collider's shape fields, so a sync that finds it as it was knows
// no shape changed without looking at one.
inline uint64_t shapeWrites = 0;
}  // namespace detail

// A collider's shape field: it reads as its value, and every assignment is counted for the
// collision world. Assign the whole value; there is no way to reach into it.
template <class T>
class ShapeField {
 public:
  constexpr ShapeField() = default;
  // Explicit, so that `c ? field : value` has one reading.
  constexpr explicit ShapeField(const T& v) : value_(v) {}
  constexpr ShapeField(const ShapeField& other) = default;
  ShapeField& operator=(const ShapeField& other) { return *this = other.value_; }
  ShapeField& operator=(const T& v) {
    value_ = v;
    ++detail::shapeWrites;
    return *this;
  }
  constexpr operator const T&() const { return value_; }
  constexpr const T& value() const { return value_; }

  template <class U>
  ShapeField& operator+=(const U& u) {
    return *this = T(value_ + u);
  }
  template <class U>
  ShapeField& operator-=(const U& u) {
    return *this = T(value_ - u);
  }
  template <class U>
  ShapeField& operator*=(const U& u) {
    return *this = T(value_ * u);
  }
  template <class U>
  ShapeField& operator/=(const U& u) {
    return *this = T(value_ / u);
  }

  // A class value's own operators are members, which a conversion does not reach: these forward.
  friend T operator+(const ShapeField& a, const T& b) requires std::is_class_v<T> { return a.value_ + b; }
  friend T operator-(const ShapeField& a, const T& b) requires std::is_class_v<T> { return a.value_ - b; }
  friend T operator-(const ShapeField& a) requires std::is_class_v<T> { return -a.value_; }
  friend T operator*(const ShapeField& a, float s) requires std::is_class_v<T> { return a.value_ * s; }
  friend bool operator==(const ShapeField& a, const T& b) requires std::is_class_v<T> { return a.value_ == b; }

 private:
  T value_{};
};

template <class T>
struct Codec<ShapeField<T>> {
  static const char* Name() { return Codec<T>::Name(); }
  static void Write(const ShapeField<T>& v, Json& out, RefWriter& w) { Codec<T>::Write(v.value(), out, w); }
  static bool Read(ShapeField<T>& v, const Json& j, FieldReader& r) {
    T value = v.value();
    const bool ok = Codec<T>::Read(value, j, r);
    v = value;
    return ok;
  }
};

class Rigidbody;
class Physics;

// An axis-aligned box in world space.
struct Bounds {
  Vector3 center;
  Vector3 size;
  Vector3 extents() const { return size * 0.5f; }
  Vector3 min() const { return center - extents(); }
  Vector3 max() const { return center + extents(); }
  bool Contains(const Vector3& p) const;
  bool Intersects(const Bounds& other) const;
};

namespace detail {
struct ColliderRecord;
class PhysicsWorld;

enum class ShapeKind : uint8_t { Box, Sphere, Capsule, Terrain };

// A collider's shape in object space, before scale. The world rebuilds its copy when it changes.
struct ShapeDesc {
  ShapeKind kind = ShapeKind::Box;
  Vector3 size{1, 1, 1};  // box size, or terrain extent
  float radius = 0.5f;
  float height = 2.f;
  int direction = 1;      // capsule axis: 0 x, 1 y, 2 z
  int samples = 0;        // terrain samples per side
  uint64_t revision = 0;  // terrain heights
  bool operator==(const ShapeDesc&) const = default;
};
}  // namespace detail

class Collider : public Behaviour {
  ENGINE_COMPONENT(Collider)

 protected:
  // Set while in the world; owned by the world. Declared first, so that the fields a sync reads
  // (these and the shape's) share a cache line.
  detail::ColliderRecord* record_ = nullptr;

 public:
  ~Collider() override;

  // A trigger blocks nothing; it raises OnTriggerEnter/Stay/Exit instead of OnCollisionEnter.
  ShapeField<bool> isTrigger{false};
  // Offset of the shape in object space.
  ShapeField<Vector3> center{};

  // The world-space box around the shape. While out of the world: zero size at the object.
  Bounds bounds() const;
  // The rigid body on this object or its nearest parent that has one.
  Rigidbody* attachedRigidbody() const;
  bool inWorld() const { return record_ != nullptr; }

  void OnEnable() final;
  void OnDisable() final;
  void OnDestroy() final;

 protected:
  Collider() = default;
  virtual detail::ShapeDesc Shape() const = 0;

 private:
  friend class detail::PhysicsWorld;
  friend class Physics;
};

class BoxCollider final : public Collider {
  ENGINE_COMPONENT(BoxCollider)
 public:
  ShapeField<Vector3> size{Vector3{1, 1, 1}};

 protected:
  detail::ShapeDesc Shape() const override;
};

class SphereCollider final : public Collider {
  ENGINE_COMPONENT(SphereCollider)
 public:
  ShapeField<float> radius{0.5f};

 protected:
  detail::ShapeDesc Shape() const override;
};

class CapsuleCollider final : public Collider {
  ENGINE_COMPONENT(CapsuleCollider)
 public:
  ShapeField<float> radius{0.5f};
  // End to end, caps included; below 2 × radius the capsule is a sphere.
  ShapeField<float> height{2.f};
  // The long axis in object space: 0 x, 1 y, 2 z.
  ShapeField<int> direction{1};

 protected:
  detail::ShapeDesc Shape() const override;
};

// A heightfield. Its object's position is the terrain's corner (smallest x and z, height 0); the
// terrain spans `size.x` along +x and `size.z` along +z. It stays axis-aligned: the object's
// rotation, scale and the collider's `center` do not apply to it.
class TerrainCollider final : public Collider {
  ENGINE_COMPONENT(TerrainCollider)
 public:
  // Width (x), highest height (y) and length (z).
  Vector3 size{100, 8, 100};
  // Samples per side (at least 2); the grid has (resolution - 1)^2 cells.
  int resolution = 129;
  // resolution × resolution values from 0 (height 0) to 1 (height size.y), row-major: one row per
  // z sample, x samples along the row. Empty: gentle hills generated from `seed` and `hilliness`.
  std::vector<float> heights;
  int seed = 1;
  // 0 is flat (half height); 1 uses the whole height range.
  float hilliness = 0.5f;
  // Jungle ground: any clearing, path or rim turns the generated waves into noise hills shaped by
  // these features. Clearings (x, z, radius) and paths (polylines of x, z, half width) are in
  // metres about the terrain's middle and lie exactly at `level` (0..1 of size.y), so whatever
  // stands on them keeps its height; the ground rises into the hills over `blend` metres, and
  // climbs over the last `rim` metres inside each edge.
  std::vector<Vector3> clearings;
  std::vector<std::vector<Vector3>> paths;
  float level = 0.5f;
  float blend = 10.f;
  float rim = 0.f;

  // The world height of the surface under `worldPos` (x and z; y is ignored), exactly as ray casts
  // see it. Points outside the terrain take the nearest edge.
  float SampleHeight(const Vector3& worldPos) const;
  // The first terrain in the world, in the order they entered it; null when there is none.
  static TerrainCollider* Active();
  // The surface as it is drawn and collided with: world heights above the corner, row-major like
  // `heights`, with the resolution and size actually used (bad values are corrected).
  const std::vector<float>& surfaceHeights() const;
  int surfaceResolution() const;
  Vector3 surfaceSize() const;
  // Changes whenever the surface is rebuilt, so a drawn mesh can follow.
  uint64_t surfaceRevision() const;
  // The jungle features as the generator reads them (size from the field, uncorrected).
  jungle::Layout layout() const;

 protected:
  detail::ShapeDesc Shape() const override;

 private:
  friend class detail::PhysicsWorld;
  // Rebuilds the samples when the fields changed since the last build; true when it did.
  bool RefreshSamples() const;
  float SampleLocal(float x, float z) const;

  // Heights in world units above the corner, laid out as `heights`. The world's shape reads them
  // in place, so only the world rebuilds them while the terrain is in it.
  mutable std::vector<float> samples_;
  mutable std::vector<float> builtHeights_;
  mutable Vector3 builtSize_{};
  mutable int builtResolution_ = 0;
  mutable int builtSeed_ = 0;
  mutable float builtHilliness_ = 0.f;
  mutable std::vector<Vector3> builtClearings_;
  mutable std::vector<std::vector<Vector3>> builtPaths_;
  mutable float builtLevel_ = 0.f, builtBlend_ = 0.f, builtRim_ = 0.f;
  mutable Vector3 effectiveSize_{1, 0, 1};
  mutable int effectiveResolution_ = 2;
  mutable uint64_t revision_ = 0;
};

}  // namespace engine

/*
 * Connects colliders to the collision world and back. Enabling registers a collider with the
 * shared PhysicsWorld; disabling, destroying and destructing it unregister it. Each Shape() here
 * copies a collider's own fields into a plain description of its unscaled shape, while bounds()
 * reads the other way, from the shape and transform held in the world's record.
 */
#include "platform/physics/collider.h"

#include <nlohmann/json.hpp>

#include "platform/core/describe.h"
#include "platform/physics/bullet_math.h"
#include "platform/physics/physics_world.h"

namespace engine {

// Faces count as inside. A negative size on some axis puts min above max there, so no point is
// contained.
bool Bounds::Contains(const Vector3& p) const {
  Vector3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// Boxes overlap only if their ranges meet on all three axes. Touching is enough: one ending at x =
// 1 meets one starting at x = 1.
bool Bounds::Intersects(const Bounds& o) const {
  Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
  return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

// The flag is true only here: by now the derived part is gone, so a call to Shape() would no
// longer reach an override.
Collider::~Collider() { detail::PhysicsWorld::Get().Unregister(this, true); }

void Collider::OnEnable() { detail::PhysicsWorld::Get().Register(this); }
void Collider::OnDisable() { detail::PhysicsWorld::Get().Unregister(this, false); }
void Collider::OnDestroy() { detail::PhysicsWorld::Get().Unregister(this, false); }

Bounds Collider::bounds() const {
  if (!record_) return {transform()->position(), {}};
  auto& world = detail::PhysicsWorld::Get();
  world.SyncForQuery();
  // Tested again because the sync may change which colliders are in the world, and the record is
  // dereferenced next.
  if (!record_) return {transform()->position(), {}};
  btVector3 lo, hi;
  record_->shape->getAabb(record_->object.getWorldTransform(), lo, hi);
  Vector3 a = detail::FromBt(lo), b = detail::FromBt(hi);
  return {(a + b) * 0.5f, b - a};
}

Rigidbody* Collider::attachedRigidbody() const { return gameObject()->GetComponentInParent<Rigidbody>(); }

detail::ShapeDesc BoxCollider::Shape() const {
  detail::ShapeDesc s;
  s.kind = detail::ShapeKind::Box;
  s.size = size;
  return s;
}

detail::ShapeDesc SphereCollider::Shape() const {
  detail::ShapeDesc s;
  s.kind = detail::ShapeKind::Sphere;
  s.radius = radius;
  return s;
}

detail::ShapeDesc CapsuleCollider::Shape() const {
  detail::ShapeDesc s;
  s.kind = detail::ShapeKind::Capsule;
  s.radius = radius;
  s.height = height;
  s.direction = direction;
  return s;
}

ENGINE_DESCRIBE(Collider, Behaviour) {
  d.Field("isTrigger", &Collider::isTrigger);
  d.Field("center", &Collider::center);
}

ENGINE_DESCRIBE(BoxCollider, Collider) { d.Field("size", &BoxCollider::size); }

ENGINE_DESCRIBE(SphereCollider, Collider) { d.Field("radius", &SphereCollider::radius); }

ENGINE_DESCRIBE(CapsuleCollider, Collider) {
  d.Field("radius", &CapsuleCollider::radius);
  d.Field("height", &CapsuleCollider::height);
  d.Field("direction", &CapsuleCollider::direction);
}

}  // namespace engine

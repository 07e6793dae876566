// Rigid bodies moving: velocity under gravity and drag, swept so that a body stops at what it
// meets and slides along it. Every body is moved before contacts are looked for.
#include <algorithm>
#include <cmath>

#include "platform/core/debug.h"
#include "platform/core/time.h"
#include "platform/physics/bullet_math.h"
#include "platform/physics/physics_world.h"

namespace engine::detail {
namespace {

// The gap a moving rigid body keeps to what stopped it.
constexpr float kBodySkin = 0.002f;

}  // namespace

void PhysicsWorld::MoveBodies() {
  const float dt = Time::fixedDeltaTime;
  for (size_t i = 0; i < bodies_.size(); ++i) {
    Rigidbody* rb = bodies_[i];
    if (rb->isKinematic) {
      rb->pendingAcceleration_ = {};
      rb->impactVelocity_ = rb->velocity;
      continue;
    }
    Vector3 accel = rb->pendingAcceleration_ + (rb->useGravity ? Physics::gravity : Vector3{});
    rb->pendingAcceleration_ = {};
    Vector3 v = rb->velocity + accel * dt;
    if (rb->drag > 0) v = v / (1.f + rb->drag * dt);
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
      Debug::LogError("Rigidbody on \"" + rb->gameObject()->name +
                      "\": its velocity is not finite (check the forces and gravity given to it); it stops.");
      v = {};
    }
    rb->impactVelocity_ = v;
    Vector3 motion = v * dt;
    if (motion.sqrMagnitude() < 1e-14f) {
      rb->velocity = v;
      continue;
    }
    // The body sweeps its first solid convex collider; the others ride along.
    ColliderRecord* sweeper = nullptr;
    for (Collider* c : rb->gameObject()->GetComponentsInChildren<Collider>()) {
      ColliderRecord* r = c->record_;
      if (r && !r->trigger && !r->terrain && r->shape->isConvex()) {
        sweeper = r;
        break;
      }
    }
    Transform* t = rb->transform();
    Vector3 moved = sweeper ? SweepBody(*sweeper, t, motion, v) : motion;
    rb->velocity = v;
    if (moved.sqrMagnitude() > 0) {
      uint64_t before = Transform::changeStamp();
      t->SetPosition(t->position() + moved);
      AfterOwnMove(t, before);
    }
  }
}

// Collide-and-slide for a body's sweeping collider: stops a skin short of what it meets, takes the
// velocity into the surface away, and notes the contact for this step. Returns how far it got.
Vector3 PhysicsWorld::SweepBody(const ColliderRecord& sweeper, const Transform* t, const Vector3& motion, Vector3& v) {
  Vector3 moved;
  const auto* shape = static_cast<const btConvexShape*>(sweeper.shape.get());
  const btTransform from = sweeper.object.getWorldTransform();
  SweepFilter filter{t, sweeper.id, true};
  Vector3 remaining = motion;
  for (int iter = 0; iter < 4 && remaining.sqrMagnitude() > 1e-14f; ++iter) {
    btTransform start = from;
    start.setOrigin(from.getOrigin() + ToBt(moved));
    SweepHit hit;
    float len = remaining.magnitude();
    Vector3 dir = remaining / len;
    // Looks a skin further than it goes, so it comes to rest a skin away.
    if (!Sweep(shape, start, dir * (len + kBodySkin), filter, hit)) {
      moved += remaining;
      break;
    }
    float travel = std::clamp(hit.fraction * (len + kBodySkin) - kBodySkin, 0.f, len);
    moved += dir * travel;
    const Vector3 n = hit.normal;
    if (float vn = Vector3::Dot(v, n); vn < 0) v -= n * vn;
    Vector3 rest = remaining - dir * travel;
    if (float rn = Vector3::Dot(rest, n); rn < 0) rest -= n * rn;
    remaining = rest;
    uint32_t other = hit.record->id;
    SweepContact sc;
    sc.idA = std::min(sweeper.id, other);
    sc.idB = std::max(sweeper.id, other);
    sc.contact.point = hit.point;
    sc.contact.normal = sweeper.id == sc.idA ? n : -n;
    sc.contact.separation = 0.f;
    sweepContacts_.emplace(PairKey(sc.idA, sc.idB), sc);
  }
  return moved;
}

}  // namespace engine::detail

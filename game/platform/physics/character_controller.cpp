#include "platform/physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/core/time.h"
#include "platform/physics/bullet_math.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"

namespace engine {
namespace {

using detail::FromBt;
using detail::SweepHit;
using detail::ToBt;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Vector3 Flat(const Vector3& v) { return {v.x, 0.f, v.z}; }

}  // namespace

GameObject* ControllerColliderHit::gameObject() const { return collider ? collider->gameObject() : nullptr; }
Transform* ControllerColliderHit::transform() const { return collider ? collider->transform() : nullptr; }
Rigidbody* ControllerColliderHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }

detail::ShapeDesc CharacterController::Shape() const {
  detail::ShapeDesc s;
  s.kind = detail::ShapeKind::Capsule;
  s.radius = radius;
  s.height = height;
  s.direction = 1;
  return s;
}

CollisionFlags CharacterController::Move(const Vector3& motion) {
  if (!inWorld()) return CollisionFlags::None;
  if (!Finite(motion)) {
    Debug::LogError("CharacterController.Move on \"" + gameObject()->name +
                    "\": the motion is not a finite vector (check the speeds and deltaTime used); nothing moved.");
    return CollisionFlags::None;
  }
  auto& world = detail::PhysicsWorld::Get();
  world.SyncForQuery();
  if (!record_) return CollisionFlags::None;
  const detail::ColliderRecord& rec = *record_;
  const auto* capsule = static_cast<const btCapsuleShape*>(rec.shape.get());
  const btTransform base = rec.object.getWorldTransform();
  const Vector3 start = FromBt(base.getOrigin());
  const float halfBetween = capsule->getHalfHeight();         // centre to a cap's centre
  const float footDrop = halfBetween + capsule->getRadius();  // centre to the capsule's lowest point
  const float skin = std::max(skinWidth, 0.001f);
  const float limit = std::clamp(slopeLimit, 0.f, 89.f);
  const float cosLimit = std::cos(limit * kDeg2Rad) - 1e-4f;
  const detail::SweepFilter filter{transform(), rec.id, false};
  const bool wasGrounded = grounded_;
  const Vector3 moveDir = motion.normalized();

  Vector3 pos = start;
  float travelled = 0.f;
  CollisionFlags flags = CollisionFlags::None;
  std::vector<ControllerColliderHit> hits;

  auto sweep = [&](const Vector3& from, const Vector3& m, SweepHit& hit) {
    btTransform t = base;
    t.setOrigin(ToBt(from));
    return world.Sweep(capsule, t, m, filter, hit);
  };
  auto note = [&](const SweepHit& hit) {
    for (const auto& h : hits)
      if (h.collider.get() == hit.record->collider) return;
    ControllerColliderHit h;
    h.controller = this;
    h.collider = hit.record->collider;
    h.point = hit.point;
    h.normal = hit.normal;
    h.moveDirection = moveDir;
    h.moveLength = travelled;
    hits.push_back(h);
  };
  auto classify = [&](const SweepHit& hit, const Vector3& at) {
    if (hit.normal.y >= cosLimit) return CollisionFlags::Below;
    if (hit.point.y > at.y + halfBetween) return CollisionFlags::Above;
    return CollisionFlags::Sides;
  };
  // Up a ledge no higher than stepOffset: lift, go across, settle on walkable ground. Leaves `pos`
  // alone when that does not work out.
  auto tryStep = [&](const Vector3& across) {
    SweepHit up, fwd, down;
    float lift = stepOffset;
    if (sweep(pos, {0, lift + skin, 0}, up)) lift = std::clamp(up.fraction * (lift + skin) - skin, 0.f, lift);
    Vector3 raised = pos + Vector3(0, lift, 0);
    float len = across.magnitude();
    if (sweep(raised, across * ((len + skin) / len), fwd)) return false;
    Vector3 over = raised + across;
    float drop = lift + skin;
    if (!sweep(over, {0, -(drop + skin), 0}, down)) return false;
    // Landing on the ledge: walkable ground, or its edge above where the foot was.
    const float footBefore = pos.y - footDrop;
    if (down.normal.y < cosLimit && down.point.y <= footBefore + 0.01f) return false;
    pos = over - Vector3(0, std::clamp(down.fraction * (drop + skin) - skin, 0.f, drop), 0);
    travelled += len;
    flags |= CollisionFlags::Below;
    note(down);
    return true;
  };

  Vector3 remaining = motion;
  for (int iter = 0; iter < 4; ++iter) {
    float len = remaining.magnitude();
    if (len < 1e-6f) break;
    Vector3 dir = remaining / len;
    SweepHit hit;
    // Looks a skin further than it goes, so it never creeps closer than the skin.
    if (!sweep(pos, dir * (len + skin), hit)) {
      pos += remaining;
      travelled += len;
      break;
    }
    float travel = std::clamp(hit.fraction * (len + skin) - skin, 0.f, len);
    pos += dir * travel;
    travelled += travel;
    Vector3 rest = remaining - dir * travel;
    CollisionFlags kind = classify(hit, pos);
    if (kind == CollisionFlags::Sides && stepOffset > 0 && (wasGrounded || Any(flags & CollisionFlags::Below)) &&
        hit.point.y <= pos.y - footDrop + stepOffset && Flat(rest).sqrMagnitude() > 1e-10f) {
      note(hit);
      if (tryStep(Flat(rest))) break;
    }
    flags |= kind;
    note(hit);
    const Vector3 n = hit.normal;
    if (kind == CollisionFlags::Below) {
      // Ground stops the fall and is walked along, never slid down.
      Vector3 h = Flat(rest);
      rest = h - n * Vector3::Dot(h, n);
    } else {
      Vector3 slid = rest - n * std::min(0.f, Vector3::Dot(rest, n));
      if (kind == CollisionFlags::Sides && slid.y > 0 && rest.y <= 0) {
        // Too steep to walk: it may push along it, not up it.
        Vector3 across = Flat(n).normalized();
        slid = rest - across * std::min(0.f, Vector3::Dot(rest, across));
      }
      rest = slid;
    }
    remaining = rest;
  }

  // Keep to the ground over bumps and down slopes.
  if (!Any(flags & CollisionFlags::Below) && wasGrounded && motion.y <= 0 && stepOffset > 0) {
    float across = Flat(motion).magnitude();
    float drop = std::max(stepOffset, across * std::tan(limit * kDeg2Rad));
    SweepHit hit;
    if (sweep(pos, {0, -(drop + skin), 0}, hit) && hit.normal.y >= cosLimit) {
      pos.y -= std::clamp(hit.fraction * (drop + skin) - skin, 0.f, drop);
      flags |= CollisionFlags::Below;
      note(hit);
    }
  }

  Vector3 delta = pos - start;
  if (delta.sqrMagnitude() > 0) {
    Transform* t = transform();
    uint64_t before = Transform::changeStamp();
    t->SetPosition(t->position() + delta);
    world.AfterOwnMove(t, before);
  }
  float dt = Time::deltaTime;
  velocity_ = dt > 0 ? delta / dt : Vector3{};
  flags_ = flags;
  grounded_ = Any(flags & CollisionFlags::Below);
  if (!hits.empty()) world.RaiseControllerHits(this, hits);
  return flags;
}

bool CharacterController::SimpleMove(const Vector3& speed) {
  if (!inWorld()) return false;
  const float dt = Time::deltaTime;
  if (grounded_ && fallSpeed_ < 0) fallSpeed_ = 0;
  fallSpeed_ += Physics::gravity.y * dt;
  CollisionFlags f = Move({speed.x * dt, fallSpeed_ * dt, speed.z * dt});
  if (Any(f & CollisionFlags::Below) && fallSpeed_ < 0) fallSpeed_ = 0;
  if (Any(f & CollisionFlags::Above) && fallSpeed_ > 0) fallSpeed_ = 0;
  return grounded_;
}

ENGINE_DESCRIBE(CharacterController, Collider) {
  d.Field("height", &CharacterController::height);
  d.Field("radius", &CharacterController::radius);
  d.Field("slopeLimit", &CharacterController::slopeLimit);
  d.Field("stepOffset", &CharacterController::stepOffset);
  d.Field("skinWidth", &CharacterController::skinWidth);
}

}  // namespace engine

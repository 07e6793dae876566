#include "platform/physics/character_controller.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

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

// One Move: the capsule's sweeps from where it has got to so far, and what it met on the way.
class ControllerMove {
 public:
  ControllerMove(CharacterController& cc, const detail::ColliderRecord& rec, detail::PhysicsWorld& world,
                 bool wasGrounded, const Vector3& motion)
      : cc_(cc),
        world_(world),
        capsule_(static_cast<const btCapsuleShape*>(rec.shape.get())),
        base_(rec.object.getWorldTransform()),
        filter_{cc.transform(), rec.id, false},
        halfBetween_(capsule_->getHalfHeight()),
        footDrop_(halfBetween_ + capsule_->getRadius()),
        skin_(std::max(cc.skinWidth, 0.001f)),
        limit_(std::clamp(cc.slopeLimit, 0.f, 89.f)),
        cosLimit_(std::cos(limit_ * kDeg2Rad) - 1e-4f),
        wasGrounded_(wasGrounded),
        motion_(motion),
        hits_(world.TakeHitList()),
        moveDir_(motion.normalized()),
        start_(FromBt(base_.getOrigin())),
        pos_(start_) {}

  // Gathers once what the move's sweeps may meet: every sweep of Slide, TryStep and KeepToGround
  // starts within the motion's length of the start and reaches at most a step, a drop and a few
  // skins further. (One that does not fit searches for itself.)
  void Scope() {
    btVector3 lo, hi;
    capsule_->getAabb(base_, lo, hi);
    const float drop = std::max(cc_.stepOffset, Flat(motion_).magnitude() * std::tan(limit_ * kDeg2Rad));
    const float pad = motion_.magnitude() + std::max(cc_.stepOffset, 0.f) + std::max(drop, 0.f) + 4.f * skin_ + 0.01f;
    const btVector3 grow(pad, pad, pad);
    world_.BeginSweepScope(lo - grow, hi + grow, filter_);
  }
  // Collide-and-slide along the motion, stepping up ledges on the way.
  void Slide();
  // Keeps a controller that was on the ground on it over bumps and down slopes.
  void KeepToGround();

  Vector3 delta() const { return pos_ - start_; }
  CollisionFlags flags() const { return flags_; }
  std::vector<ControllerColliderHit>& hits() { return hits_; }

 private:
  bool Sweep(const Vector3& from, const Vector3& m, SweepHit& hit) const {
    btTransform t = base_;
    t.setOrigin(ToBt(from));
    return world_.Sweep(capsule_, t, m, filter_, hit);
  }
  void Note(const SweepHit& hit) {
    for (const auto& h : hits_)
      if (h.collider.get() == hit.record->collider) return;
    ControllerColliderHit h;
    h.controller = &cc_;
    h.collider = hit.record->collider;
    h.point = hit.point;
    h.normal = hit.normal;
    h.moveDirection = moveDir_;
    h.moveLength = travelled_;
    hits_.push_back(h);
  }
  CollisionFlags Classify(const SweepHit& hit, const Vector3& at) const {
    if (hit.normal.y >= cosLimit_) return CollisionFlags::Below;
    if (hit.point.y > at.y + halfBetween_) return CollisionFlags::Above;
    return CollisionFlags::Sides;
  }
  bool TryStep(const Vector3& across);

  CharacterController& cc_;
  detail::PhysicsWorld& world_;
  const btCapsuleShape* const capsule_;
  const btTransform base_;
  const detail::SweepFilter filter_;
  const float halfBetween_;  // centre to a cap's centre
  const float footDrop_;     // centre to the capsule's lowest point
  const float skin_;
  const float limit_;
  const float cosLimit_;
  const bool wasGrounded_;
  const Vector3 motion_;
  std::vector<ControllerColliderHit> hits_;
  const Vector3 moveDir_;
  const Vector3 start_;
  Vector3 pos_;
  float travelled_ = 0.f;
  CollisionFlags flags_ = CollisionFlags::None;
};

// Up a ledge no higher than stepOffset: lift, go across, settle on walkable ground. Leaves the
// position alone when that does not work out.
bool ControllerMove::TryStep(const Vector3& across) {
  SweepHit up, fwd, down;
  float lift = cc_.stepOffset;
  if (Sweep(pos_, {0, lift + skin_, 0}, up)) lift = std::clamp(up.fraction * (lift + skin_) - skin_, 0.f, lift);
  Vector3 raised = pos_ + Vector3(0, lift, 0);
  float len = across.magnitude();
  if (Sweep(raised, across * ((len + skin_) / len), fwd)) return false;
  Vector3 over = raised + across;
  float drop = lift + skin_;
  if (!Sweep(over, {0, -(drop + skin_), 0}, down)) return false;
  // Landing on the ledge: walkable ground, or its edge above where the foot was.
  const float footBefore = pos_.y - footDrop_;
  if (down.normal.y < cosLimit_ && down.point.y <= footBefore + 0.01f) return false;
  pos_ = over - Vector3(0, std::clamp(down.fraction * (drop + skin_) - skin_, 0.f, drop), 0);
  travelled_ += len;
  flags_ |= CollisionFlags::Below;
  Note(down);
  return true;
}

void ControllerMove::Slide() {
  const float stepOffset = cc_.stepOffset;
  Vector3 remaining = motion_;
  for (int iter = 0; iter < 4; ++iter) {
    float len = remaining.magnitude();
    if (len < 1e-6f) break;
    Vector3 dir = remaining / len;
    SweepHit hit;
    // Looks a skin further than it goes, so it never creeps closer than the skin.
    if (!Sweep(pos_, dir * (len + skin_), hit)) {
      pos_ += remaining;
      travelled_ += len;
      break;
    }
    float travel = std::clamp(hit.fraction * (len + skin_) - skin_, 0.f, len);
    pos_ += dir * travel;
    travelled_ += travel;
    Vector3 rest = remaining - dir * travel;
    CollisionFlags kind = Classify(hit, pos_);
    if (kind == CollisionFlags::Sides && stepOffset > 0 && (wasGrounded_ || Any(flags_ & CollisionFlags::Below)) &&
        hit.point.y <= pos_.y - footDrop_ + stepOffset && Flat(rest).sqrMagnitude() > 1e-10f) {
      Note(hit);
      if (TryStep(Flat(rest))) break;
    }
    flags_ |= kind;
    Note(hit);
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
}

void ControllerMove::KeepToGround() {
  const float stepOffset = cc_.stepOffset;
  if (Any(flags_ & CollisionFlags::Below) || !wasGrounded_ || !(motion_.y <= 0) || !(stepOffset > 0)) return;
  float across = Flat(motion_).magnitude();
  float drop = std::max(stepOffset, across * std::tan(limit_ * kDeg2Rad));
  SweepHit hit;
  if (Sweep(pos_, {0, -(drop + skin_), 0}, hit) && hit.normal.y >= cosLimit_) {
    pos_.y -= std::clamp(hit.fraction * (drop + skin_) - skin_, 0.f, drop);
    flags_ |= CollisionFlags::Below;
    Note(hit);
  }
}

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
  ControllerMove move(*this, *record_, world, grounded_, motion);
  move.Scope();
  move.Slide();
  move.KeepToGround();
  world.EndSweepScope();

  Vector3 delta = move.delta();
  if (delta.sqrMagnitude() > 0) {
    Transform* t = transform();
    uint64_t before = Transform::changeStamp();
    t->SetPosition(t->position() + delta);
    world.AfterOwnMove(t, before, record_);
  }
  float dt = Time::deltaTime;
  velocity_ = dt > 0 ? delta / dt : Vector3{};
  flags_ = move.flags();
  grounded_ = Any(flags_ & CollisionFlags::Below);
  if (!move.hits().empty()) world.RaiseControllerHits(this, move.hits());
  world.GiveBackHitList(std::move(move.hits()));
  return move.flags();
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

/*
 * Moves chasers and followers in two phases a frame. Update picks the target and moves through
 * StepToward, keeping the rotation it returns in `facing_` and raising `turn_`; LateUpdate then
 * applies that rotation once. Detection uses the full distance, but following and biting use the
 * flat one, so height does not count there.
 */
#include "platform/kit/enemy_ai.h"

#include <algorithm>

#include "platform/core/time.h"
#include "platform/fx/fx_events.h"
#include "platform/kit/damage.h"
#include "platform/physics/character_controller.h"

namespace engine {

// `fall` is the drop for this one step, not a speed, and counts only through an enabled
// controller; otherwise the height is kept. The step is capped at the remaining flat distance, so
// it never aims past the target.
Quaternion StepToward(Transform* self, const Vector3& target, float step, float fall) {
  Vector3 d = target - self->position();
  d.y = 0.f;
  float len = d.magnitude();
  if (len < 1e-4f) return self->rotation();
  Vector3 dir = d / len;
  Vector3 motion = dir * (step < len ? step : len);
  auto* cc = self->gameObject()->GetComponent<CharacterController>();
  if (cc && cc->enabled()) {
    motion.y = -fall;
    cc->Move(motion);
  } else {
    self->SetPosition(self->position() + motion);
  }
  return Quaternion::LookRotation(dir);
}

namespace {
void ApplyTurn(Transform* t, const Quaternion& q, bool& pending) {
  if (!pending) return;
  pending = false;
  t->SetRotation(q);
}
}  // namespace

void EnemyAIC::Update() {
  float dt = Time::deltaTime;
  // Runs down even without a target, so an enemy that has idled long enough can bite at once.
  cooldown_ -= dt;
  Transform* target = followTarget.get();
  if (target && !target->gameObject()->activeInHierarchy()) {
    followTarget.Reset();
    target = nullptr;
  }
  if (!target) {
    GameObject* p = GameObject::FindWithTag("Player");
    if (p && Vector3::Distance(p->transform()->position(), transform()->position()) <= detectRange) {
      followTarget = p->transform();
      target = p->transform();
    }
  }
  if (!target || dt <= 0.f) return;
  Vector3 to = target->position() - transform()->position();
  to.y = 0.f;
  float dist = to.magnitude();
  waiting_ -= dt;
  // Stops inside biting range: with `attackRange` 1.8 it closes to 1.44, and between the two it
  // bites without stepping.
  if (dist > attackRange * 0.8f && waiting_ <= 0.f) {
    Vector3 before = transform()->position();
    float step = speed * dt;
    facing_ = StepToward(transform(), target->position(), step, gravity * dt);
    turn_ = true;
    Vector3 moved = transform()->position() - before;
    moved.y = 0.f;
    // Under a quarter of the intended step counts as blocked: at speed 3.5 and a 0.02 s frame the
    // step is 0.07, so less than 0.0175 starts the wait.
    if (moved.magnitude() < 0.25f * std::min(step, dist)) waiting_ = blockedWait;
  }
  if (dist <= attackRange && cooldown_ <= 0.f) {
    // The interval is spent even when no living receiver is found. `dist` was measured before this
    // frame's step.
    cooldown_ = attackInterval;
    DamageReceiver* r = FindDamageReceiver(target->gameObject());
    if (r && r->IsAlive()) {
      FxEvents::Attack(gameObject(), target->gameObject());
      r->OnDamage(attackDamage, 0);
    }
  }
}

void CompanionAIC::Update() {
  Transform* m = master.get();
  float dt = Time::deltaTime;
  if (!m || dt <= 0.f) return;
  Vector3 to = m->position() - transform()->position();
  to.y = 0.f;
  if (to.magnitude() > followDistance) {
    facing_ = StepToward(transform(), m->position(), speed * dt, gravity * dt);
    turn_ = true;
  }
}

void EnemyAIC::LateUpdate() { ApplyTurn(transform(), facing_, turn_); }
void CompanionAIC::LateUpdate() { ApplyTurn(transform(), facing_, turn_); }

ENGINE_DESCRIBE(EnemyAIC, Behaviour) {
  using C = EnemyAIC;
  d.Field("followTarget", &C::followTarget);
  d.Field("detectRange", &C::detectRange);
  d.Field("speed", &C::speed);
  d.Field("attackRange", &C::attackRange);
  d.Field("attackDamage", &C::attackDamage);
  d.Field("attackInterval", &C::attackInterval);
  d.Field("gravity", &C::gravity);
  d.Field("blockedWait", &C::blockedWait);
  d.Op("ClearTarget", &C::ClearTarget);
}

ENGINE_DESCRIBE(CompanionAIC, Behaviour) {
  using C = CompanionAIC;
  d.Field("master", &C::master);
  d.Field("followDistance", &C::followDistance);
  d.Field("speed", &C::speed);
  d.Field("gravity", &C::gravity);
}

}  // namespace engine

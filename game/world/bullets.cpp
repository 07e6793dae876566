/*
 * Small behaviours that do their work in Start and in trigger callbacks. The two that carry an
 * attack object take their hit effect from the attack status beside them, book their own
 * destruction in Start, and can end sooner on a trigger; neither deals damage itself. The damage
 * zone is the one that keeps state between callbacks, counting who is inside.
 */
#include "world/bullets.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/kit/bullet_status.h"
#include "platform/physics/physics.h"
#include "world/status_c.h"

using namespace engine;

void BulletShotC::Start() {
  // The status's effect replaces the field's, even when it is null.
  if (auto* s = GetComponent<BulletStatusC>()) hitEffect = s->hitEffect.get();
  // Keeps physics forces off the body, so that Update alone moves it.
  if (auto* rb = GetComponent<Rigidbody>()) rb->isKinematic = true;
  Object::Destroy(gameObject(), duration);
}

void BulletShotC::Update() {
  // The direction is relative to the object's rotation, so (0, 0, 1) is its own forward. With the
  // default speed and duration it flies about 20 units.
  transform()->Translate(transform()->rotation() * relativeDirection * (Speed * Time::deltaTime), true);
}

void BulletShotC::OnTriggerEnter(Collider& other) {
  if (!other.CompareTag("Enemy")) return;
  // The effect appears at the creature's position, not at the shot's.
  if (GameObject* fx = hitEffect.get()) Instantiate(fx, other.transform()->position(), other.transform()->rotation());
  Object::Destroy(gameObject());
}

ENGINE_DESCRIBE(BulletShotC, Behaviour) {
  d.Field("Speed", &BulletShotC::Speed);
  d.Field("relativeDirection", &BulletShotC::relativeDirection);
  d.Field("duration", &BulletShotC::duration);
  d.Field("shooterTag", &BulletShotC::shooterTag);
  d.Field("hitEffect", &BulletShotC::hitEffect);
}

void BulletSetParentC::Start() {
  BulletStatusC* s = GetComponent<BulletStatusC>();
  if (s) hitEffect = s->hitEffect.get();
  // Done before the parenting, so the angles are not relative to the shooter.
  if (setRotation) transform()->SetEulerAngles(rotationSetTo);
  if (GameObject* shooter = s ? s->shooter.get() : nullptr) {
    transform()->SetParent(shooter->transform());
    const Vector3 p = transform()->position();
    // Only the depth is taken from the shooter: an object at (2, 1, 5) with a shooter at z 3 goes
    // to (2, 1, 3).
    transform()->SetPosition({p.x, p.y, shooter->transform()->position().z});
  }
  Object::Destroy(gameObject(), duration);
}

void BulletSetParentC::OnTriggerEnter(Collider& other) {
  if (!other.CompareTag("Wall") || penetrate) return;
  if (GameObject* fx = hitEffect.get()) Instantiate(fx, transform()->position(), transform()->rotation());
  Object::Destroy(gameObject());
}

ENGINE_DESCRIBE(BulletSetParentC, Behaviour) {
  d.Field("duration", &BulletSetParentC::duration);
  d.Field("penetrate", &BulletSetParentC::penetrate);
  d.Field("hitEffect", &BulletSetParentC::hitEffect);
  d.Field("setRotation", &BulletSetParentC::setRotation);
  d.Field("rotationSetTo", &BulletSetParentC::rotationSetTo);
}

void BulletChildGetDamageC::Start() {
  BulletStatusC* mine = GetComponent<BulletStatusC>();
  BulletStatusC* theirs = master ? master->GetComponent<BulletStatusC>() : nullptr;
  // Copied once, so the master's damage must be final before this Start; later changes do not
  // reach the child.
  if (!mine || !theirs) return;
  mine->totalDamage = theirs->totalDamage;
  mine->shooterTag = theirs->shooterTag;
}

ENGINE_DESCRIBE(BulletChildGetDamageC, Behaviour) { d.Field("master", &BulletChildGetDamageC::master); }

void DamageAreaC::OnTriggerEnter(Collider& other) {
  GameObject* who = other.gameObject();
  if (!who->CompareTag("Player")) return;
  // Drops characters destroyed while inside, whose exit may never be reported.
  std::erase_if(inside_, [](const Inside& i) { return !i.who; });
  for (Inside& i : inside_)
    if (i.who.get() == who) {
      ++i.colliders;
      return;
    }
  // Two colliders entering make the count 1, then 2, with damage only at the first. The exits
  // bring it to 1, then 0, and the next entry hurts again.
  inside_.push_back({who, 1});
  if (StatusC* s = who->GetComponentInParent<StatusC>()) s->OnDamage(damage, 0);
}

void DamageAreaC::OnTriggerExit(Collider& other) {
  GameObject* who = other.gameObject();
  for (size_t k = 0; k < inside_.size(); ++k)
    if (inside_[k].who.get() == who && --inside_[k].colliders <= 0) {
      inside_.erase(inside_.begin() + long(k));
      return;
    }
}

ENGINE_DESCRIBE(DamageAreaC, Behaviour) { d.Field("damage", &DamageAreaC::damage); }

void GainEXPC::Start() {
  // The tagged player replaces the one set on the field; without one nothing is granted.
  player = GameObject::FindWithTag("Player");
  if (StatusC* s = player ? player->GetComponent<StatusC>() : nullptr) s->gainEXP(expGain);
}

ENGINE_DESCRIBE(GainEXPC, Behaviour) {
  d.Field("expGain", &GainEXPC::expGain);
  d.Field("player", &GainEXPC::player);
}

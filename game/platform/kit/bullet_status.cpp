/*
 * Moves an attack object and settles what its contacts do. Setup records the shooter, Start sets
 * the time limit, Update flies it forward, and OnTriggerEnter passes each contact through a chain
 * of checks before dealing damage. `spent_` is shared by these contacts, so one shot takes effect
 * once.
 */
#include "platform/kit/bullet_status.h"

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/kit/damage.h"
#include "platform/physics/collider.h"

namespace engine {

// Searches the object itself, then each parent up to the root, and returns the nearest receiver. A
// collider on a limb thus finds the receiver on the body.
DamageReceiver* FindDamageReceiver(const GameObject* go) {
  for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
    for (const auto& c : t->gameObject()->components())
      if (auto* r = dynamic_cast<DamageReceiver*>(c.get())) return r;
  return nullptr;
}

void BulletStatusC::Setup(GameObject* by) {
  shooter = by;
  // Without a shooter the tag keeps its earlier value, so a side set in the scene still applies.
  if (by) shooterTag = by->tag();
}

bool BulletStatusC::SameSide(const std::string& shooterTag, const std::string& tag) {
  // An attack with no side spares nobody, not even untagged objects.
  if (shooterTag.empty()) return false;
  if (shooterTag == tag) return true;
  auto spiders = [](const std::string& t) { return t == "Player" || t == "Ally"; };
  return spiders(shooterTag) && spiders(tag);
}

void BulletStatusC::Start() {
  // Zero or less sets no time limit.
  if (duration > 0.f) Object::Destroy(gameObject(), duration);
}

void BulletStatusC::Update() {
  if (speed != 0.f) transform()->Translate(Vector3::forward() * (speed * Time::deltaTime));
}

void BulletStatusC::OnTriggerEnter(Collider& other) {
  if (spent_) return;
  GameObject* hit = other.gameObject();
  if (GameObject* s = shooter.get()) {
    if (hit == s || hit->transform()->IsChildOf(s->transform())) return;
  }
  // Runs before the receiver and side checks, so the hook also sees hits on things that cannot be
  // hurt. A consumed hit does not destroy the object here.
  if (hitHook && hitHook(*this, other)) {
    spent_ = true;
    return;
  }
  DamageReceiver* target = FindDamageReceiver(hit);
  if (!target || !target->IsAlive()) return;
  // The shooter's own side is never hurt (an enemy's bite does not hurt other enemies, and a
  // companion's web passes the spider).
  for (Transform* t = hit->transform(); t; t = t->parent())
    if (SameSide(shooterTag, t->gameObject()->tag())) return;
  // Set before the damage is dealt, so a further contact raised meanwhile is ignored by the check
  // at the top.
  spent_ = true;
  target->OnDamage(totalDamage, element);
  if (afterHit) afterHit(*this, *hit);
  // The effect appears at the shot's position but keeps the template's own rotation.
  if (GameObject* fx = hitEffect.get()) Instantiate(fx, transform()->position(), fx->transform()->rotation());
  Object::Destroy(gameObject());
}

ENGINE_DESCRIBE(BulletStatusC, Behaviour) {
  using C = BulletStatusC;
  d.Field("shooter", &C::shooter);
  d.Field("shooterTag", &C::shooterTag);
  d.Field("totalDamage", &C::totalDamage);
  d.Field("element", &C::element);
  d.Field("hitEffect", &C::hitEffect);
  d.Field("webPrefab", &C::webPrefab);
  d.Field("webMode", &C::webMode);
  d.Field("speed", &C::speed);
  d.Field("duration", &C::duration);
}

}  // namespace engine

/*
 * Fires shots for a character, from a key press or a direct call to `Attack`. Update resolves the
 * key name and calls Attack, which checks the cooldown and the template, then hands over to
 * LaunchAttack. That function makes the copy and names the shooter on every BulletStatusC it finds
 * there.
 */
#include "platform/kit/basic_attack.h"

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/fx/fx_events.h"
#include "platform/input/input.h"
#include "platform/kit/bullet_status.h"

namespace engine {

GameObject* LaunchAttack(const GameObject* prefab, const Vector3& from, const Quaternion& rotation,
                         GameObject* shooter) {
  if (!prefab) return nullptr;
  GameObject* shot = Instantiate(prefab, from, rotation);
  // The template may be kept inactive in the scene; its copy has to be switched on to act.
  if (!shot->activeSelf()) shot->SetActive(true);
  for (BulletStatusC* b : shot->GetComponentsInChildren<BulletStatusC>(true)) b->Setup(shooter);
  return shot;
}

GameObject* BasicAttackC::Attack() {
  // A shot at 2.0 with a cooldown of 0.35 blocks further ones until 2.35. The initial -1 lets the
  // first attack through at time 0.
  if (!gameObject()->activeInHierarchy() || Time::time < nextAllowed_) return nullptr;
  // Checked before the cooldown starts, so a missing template costs no waiting time. The warning
  // is given once per component.
  if (!attackPrefab) {
    if (!warned_) Debug::LogWarning(gameObject()->name + ": BasicAttackC has no attackPrefab; set it in the scene");
    warned_ = true;
    return nullptr;
  }
  nextAllowed_ = Time::time + cooldown;
  // Only the position comes from the attack point; the rotation is the character's.
  Transform* from = attackPoint ? attackPoint.get() : transform();
  FxEvents::Attack(gameObject(), nullptr);
  return LaunchAttack(attackPrefab.get(), from->position(), transform()->rotation(), gameObject());
}

void BasicAttackC::Update() {
  // The name is parsed again only when it changes, so a bad one warns once instead of every frame.
  if (keyParsedFor_ != attackKey) {
    keyParsedFor_ = attackKey;
    auto k = ParseKeyCode(attackKey);
    keyCode_ = k ? int(*k) : -1;
    if (!k)
      Debug::LogWarning(gameObject()->name + ": BasicAttackC.attackKey \"" + attackKey +
                        "\" is no key name; use one like \"K\" or \"Space\"");
  }
  if (keyCode_ >= 0 && Input::GetKeyDown(KeyCode(keyCode_))) Attack();
}

ENGINE_DESCRIBE(BasicAttackC, Behaviour) {
  using C = BasicAttackC;
  d.Field("attackPrefab", &C::attackPrefab);
  d.Field("attackPoint", &C::attackPoint);
  d.Field("attackKey", &C::attackKey);
  d.Field("cooldown", &C::cooldown);
  d.Op("Attack", &C::AttackOp);
}

}  // namespace engine

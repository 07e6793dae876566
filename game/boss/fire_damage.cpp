/*
 * Turns contact into damage, by projectile or by trigger volume. A BulletProp looks up its shooter
 * once in Start and names it as the source when it hurts a creature, while Impact takes the
 * projectile out of the physics and leaves its object to show the effect. VelkorAIDamager finds
 * its character in Awake and keeps no such one-time state.
 */
#include "boss/fire_damage.h"

#include "boss/boss_game_manager.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/creature/creature_ai.h"
#include "platform/physics/physics.h"
#include "platform/save/save_store.h"
#include "player/fire_ability.h"
#include "world/status_c.h"
#include "state/save_keys.h"

using namespace engine;

namespace {
constexpr float kRagdollForce = 200.f;
}

namespace Venmor {

void BulletProp::Start() {
  if (!PlayerFireAbility::InBossMode()) return;
  BossGameManager* boss = BossGameManager::Instance.get();
  if (!boss) return;
  int p = Settings::GetInt(SaveKeys::kPlayer, 0);
  // A saved character outside the list leaves playerTransform as it was, and creatures are then
  // hurt with that value as the source.
  if (p < 0 || p >= int(boss->players.size()) || !boss->players[size_t(p)]) return;
  if (auto* pd = boss->players[size_t(p)]->GetComponent<PlayerDamage>()) playerTransform = pd->transform();
}

void BulletProp::Impact() {
  if (impacted_) return;
  // An object with both a creature and a status gets here twice in one collision; the flag makes
  // the second call do nothing. The damage itself is not behind this flag.
  impacted_ = true;
  if (auto* rb = GetComponent<Rigidbody>()) Object::Destroy(rb);
  if (auto* box = GetComponent<BoxCollider>()) {
    box->SetEnabled(false);  // no further contacts in this step
    Object::Destroy(box);
  }
  if (GameObject* fx = impactParticals.get()) fx->SetActive(true);
}

void BulletProp::OnCollisionEnter(Collision& collision) {
  GameObject* other = collision.gameObject.get();
  if (!other) return;
  if (auto* creature = other->GetComponent<CreatureAI>()) {
    Impact();
    Debug::Log("Enemy Damage <<<<<<<<<<<<<<<<<");
    if (!creature->locationDamage())
      creature->Damage(damage, TargetKind::Player, playerTransform.get(), kRagdollForce, false);
  }
  if (auto* status = other->GetComponent<StatusC>()) {
    Impact();
    Debug::Log("Character Damage <<<<<<<<<<<<<<<<<");
    status->OnDamage(damage, 1);
  }
}

ENGINE_DESCRIBE(BulletProp, engine::Behaviour) {
  d.Field("impactParticals", &BulletProp::impactParticals);
  d.Field("damage", &BulletProp::damage);
  d.Field("playerTransform", &BulletProp::playerTransform);
}

}  // namespace Venmor

void VelkorAIDamager::Awake() {
  if (auto* pd = GetComponentInParent<PlayerDamage>()) playerTranform = pd->transform();
}

void VelkorAIDamager::OnTriggerEnter(Collider& other) {
  // The creature must sit on the collider's own object; its parents are not searched.
  auto* creature = other.gameObject()->GetComponent<CreatureAI>();
  if (!creature || creature->locationDamage()) return;
  creature->Damage(DamageAmount, TargetKind::Player, playerTranform.get(), kRagdollForce, false);
}

ENGINE_DESCRIBE(VelkorAIDamager, engine::Behaviour) {
  d.Field("DamageAmount", &VelkorAIDamager::DamageAmount);
  d.Field("playerTranform", &VelkorAIDamager::playerTranform);
}

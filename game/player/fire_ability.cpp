/*
 * Launches projectiles, either from a charged ability tied to a button or straight from a key. The
 * ability loads its charge count in Start, from the boss value or its own key depending on the
 * scene, and hooks ShootFireball to the button. A shot spends and saves one charge and starts a
 * refill that Update advances. Two flags carry the state between them: isShoot means ready to
 * fire, isFill means the refill is running. The last charge ends that cycle until RegainPowers
 * starts it again.
 */
#include "player/fire_ability.h"

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/physics/rigidbody.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "state/global_values.h"

using namespace engine;

namespace {
constexpr const char* kBossScene = "Boss Mode";
}

GameObject* LaunchProjectile(const GameObject* prefab, const Transform* spawn, const Transform* carrier, float speed,
                             float lifetime) {
  // A missing template or carrier is refused without a log line. A missing spawn point is
  // accepted: the shot then starts from the carrier's own transform.
  if (!prefab || !carrier) return nullptr;
  if (!prefab->GetComponent<Rigidbody>()) {
    Debug::LogWarning("\"" + prefab->name +
                      "\" has no Rigidbody and cannot be launched; give the projectile template one");
    return nullptr;
  }
  const Transform* from = spawn ? spawn : carrier;
  GameObject* shot = Instantiate(prefab, from->position(), from->rotation());
  // A copy of an inactive template starts inactive, so it is switched on before it gets its
  // velocity.
  if (!shot->activeSelf()) shot->SetActive(true);
  // Along the character's facing, not the spawn point's: a tilted muzzle still shoots straight.
  shot->GetComponent<Rigidbody>()->velocity = carrier->forward() * speed;
  Object::Destroy(shot, lifetime);
  return shot;
}

namespace Venmor {

bool PlayerFireAbility::InBossMode() { return SceneManager::GetActiveScene().name() == kBossScene; }

Image* PlayerFireAbility::ButtonImage() const {
  Button* b = btnAbility.get();
  if (!b) return nullptr;
  return b->image ? b->image.get() : b->GetComponent<Image>();
}

void PlayerFireAbility::ShowCount() {
  if (Text* t = txtCount.get()) t->text = std::to_string(totalAttack);
}

void PlayerFireAbility::AssignAttackPower() {
  if (InBossMode()) {
    int count = GlobalValues::CurrentFireAttackCount();
    Debug::Log("Boss Mode >>>>>>>>>>>>>>>>>> On Start value >>>>>>>>>>>>>>>>>> = " + std::to_string(count));
    totalAttack = count;
    // With no boss charges left the button starts out disabled, as ShootFireball would refuse the
    // press anyway.
    if (totalAttack <= 0)
      if (Button* b = btnAbility.get()) b->interactable = false;
  } else {
    totalAttack = Settings::GetInt(abilityKey, 2);
  }
  if (Text* t = txtCount.get()) {
    t->text = " ";
    ShowCount();
  }
}

void PlayerFireAbility::Start() {
  AssignAttackPower();
  if (Button* b = btnAbility.get()) {
    // The listener holds a Ref instead of a bare pointer and checks it on each press, so a press
    // does nothing once the Ref reads null.
    Ref<PlayerFireAbility> self(this);
    listener_ = b->onClick.AddListener([self] {
      if (PlayerFireAbility* a = self.get()) a->ShootFireball();
    });
    // Remembered apart from btnAbility so that OnDestroy removes the listener from the button that
    // got it, even if the field has since been pointed at another.
    listenedTo_ = b;
  }
}

void PlayerFireAbility::OnDestroy() {
  if (Button* b = listenedTo_.get()) b->onClick.RemoveListener(listener_);
}

void PlayerFireAbility::Update() {
  // Outside the boss scene onEmpty is raised on every frame the count stands at 0, so its
  // listeners must bear repeats. This also reaches an ability that loads with 0 charges, for which
  // ShootFireball returns early.
  if (!InBossMode() && totalAttack == 0) {
    Debug::Log("Event Invoked of this ability having key == " + abilityKey);
    onEmpty.Invoke();
  }
  StarFill();
}

void PlayerFireAbility::StarFill() {
  if (!isFill) return;
  Image* img = ButtonImage();
  if (!img) {
    // Nothing to show the refill on: it is over at once.
    isShoot = true;
    isFill = false;
    return;
  }
  img->fillAmount += Time::deltaTime * 0.5f;
  if (img->fillAmount >= 1.f) {
    isShoot = true;
    isFill = false;
    if (Button* b = btnAbility.get()) b->interactable = true;
  }
}

void PlayerFireAbility::ShootFireball() {
  // A character that is not in play, or an ability without a charge, fires nothing (a stale
  // button listener or a binding in the scene must not drive the count below zero).
  if (!isShoot || totalAttack <= 0 || !isActiveAndEnabled()) return;
  GameObject* shot =
      LaunchProjectile(fireballPrefab.get(), fireballSpawnPoint.get(), transform(), fireballSpeed, fireballLifetime);
  // A failed launch leaves here, before the flags, the button or the count change, so it costs no
  // charge.
  if (!shot) return;
  isShoot = false;
  isFill = true;
  Image* img = ButtonImage();
  if (img) img->fillAmount = 0.f;
  if (Button* b = btnAbility.get()) b->interactable = false;
  totalAttack -= 1;
  if (InBossMode()) {
    Debug::Log(">>>>>>>>>>>>>>>>>>>>>> After Attack Value = " + std::to_string(totalAttack));
    GlobalValues::SetCurrentFireAttackCount(totalAttack);
  } else if (!abilityKey.empty()) {
    Settings::SetInt(abilityKey, totalAttack);
  }
  ShowCount();
  // With the count going from 2 to 1 the method ends here and the refill runs. From 1 to 0 the
  // lines below undo that refill: isFill must be cleared, or StarFill would enable the button
  // again with nothing left to fire.
  if (totalAttack > 0) return;
  Debug::Log("Current ability is zero");
  onEmpty.Invoke();
  if (Button* b = btnAbility.get()) b->interactable = false;
  if (img) img->fillAmount = 1.f;
  isShoot = false;
  isFill = false;
}

void PlayerFireAbility::RegainPowers() {
  totalAttack = 2;
  if (Text* t = txtCount.get()) {
    t->text = " ";
    t->text = "2";
  }
  if (!abilityKey.empty()) Settings::SetInt(abilityKey, 2);
  // After the last charge the image is already full and isFill is off, so enabling the button and
  // setting isShoot is enough to fire again.
  if (Button* b = btnAbility.get()) b->interactable = true;
  isShoot = true;
  onFull.Invoke();
}

ENGINE_DESCRIBE(PlayerFireAbility, engine::Behaviour) {
  using C = PlayerFireAbility;
  d.Field("abilityKey", &C::abilityKey);
  d.Field("fireballPrefab", &C::fireballPrefab);
  d.Field("fireballSpawnPoint", &C::fireballSpawnPoint);
  d.Field("fireballSpeed", &C::fireballSpeed);
  d.Field("fireballLifetime", &C::fireballLifetime);
  d.Field("isShoot", &C::isShoot);
  d.Field("isFill", &C::isFill);
  d.Field("totalAttack", &C::totalAttack);
  d.Field("btnAbility", &C::btnAbility);
  d.Field("txtCount", &C::txtCount);
  d.Field("onEmpty", &C::onEmpty);
  d.Field("onFull", &C::onFull);
  d.Op("ShootFireball", &C::ShootFireball);
  d.Op("RegainPowers", &C::RegainPowers);
}

}  // namespace Venmor

void FireballShooter::Update() {
  // Fires once per key press, on the frame the key goes down, with no charges or refill to wait
  // for.
  if (Input::GetKeyDown(KeyCode::Q))
    LaunchProjectile(fireballPrefab.get(), fireballSpawnPoint.get(), transform(), fireballSpeed, fireballLifetime);
}

ENGINE_DESCRIBE(FireballShooter, engine::Behaviour) {
  using C = FireballShooter;
  d.Field("fireballPrefab", &C::fireballPrefab);
  d.Field("fireballSpawnPoint", &C::fireballSpawnPoint);
  d.Field("fireballSpeed", &C::fireballSpeed);
  d.Field("fireballLifetime", &C::fireballLifetime);
}

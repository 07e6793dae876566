/*
 * Puts the player character into a scene at its start, replaces a caster's pet and applies the
 * saved skin. SpawnPlayerC either places the character already tagged Player or instantiates its
 * template, and both paths write the resulting position to the settings. SpawnPetC finds its
 * caster through the BulletStatusC on its own object, ends the pet held by that caster's
 * AttackTriggerC, records the new one there and then destroys itself. PlayerController picks its
 * skin by the index kept in the settings.
 */
#include "player/spawn_player.h"

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/device/device.h"
#include "platform/fx/camera_shake.h"
#include "platform/kit/bullet_status.h"
#include "platform/kit/enemy_ai.h"
#include "platform/kit/orbit_camera.h"
#include "player/attack_trigger_c.h"
#include "world/status_c.h"
#include "platform/render/model.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"

using namespace engine;

ENGINE_RUN_STATIC(SpawnPlayerC::onLoadGame);

namespace {
void StorePosition(const Vector3& p) {
  Settings::SetFloat(SaveKeys::kPlayerX, p.x);
  Settings::SetFloat(SaveKeys::kPlayerY, p.y);
  Settings::SetFloat(SaveKeys::kPlayerZ, p.z);
}
}  // namespace

void SpawnPlayerC::Start() {
  GameObject* existing = GameObject::FindWithTag("Player");
  if (existing) {
    auto* status = existing->GetComponent<StatusC>();
    // Stays null when the player has no StatusC, the spawn point name is empty or no object of
    // that name is found; the player then keeps its position.
    GameObject* point = status && !status->spawnPointName.empty() ? GameObject::Find(status->spawnPointName) : nullptr;
    // The root is moved rather than the tagged object, so a Player object nested under a parent
    // takes its whole hierarchy along.
    Transform* top = existing->transform()->root();
    if (point && !onLoadGame)
      top->SetPositionAndRotation(point->transform()->position(), point->transform()->rotation());
    // Read after the move, so the settings hold the spawn position and not the one the player
    // arrived with.
    StorePosition(existing->transform()->position());
    // Cleared once used; left set, it would make the next scene start skip the spawn point too.
    onLoadGame = false;
    auto* attack = existing->GetComponent<AttackTriggerC>();
    if (attack && attack->Maincam) {
      GameObject* keep = attack->Maincam->gameObject();
      // The player's own camera is kept and the other MainCamera objects are destroyed; when
      // Maincam is not set, none is removed.
      for (GameObject* cam : GameObject::FindGameObjectsWithTag("MainCamera"))
        if (cam != keep) Object::Destroy(cam);
    }
    return;
  }
  if (!player) {
    Debug::LogError(gameObject()->name + ": SpawnPlayerC has no player template; set \"player\" in the scene");
    return;
  }
  GameObject* made = Instantiate(player.get(), transform()->position(), transform()->rotation());
  GameObject* cam = GameObject::FindWithTag("MainCamera");
  mainCam = cam ? cam->transform() : nullptr;
  if (cam)
    if (auto* orbit = cam->GetComponent<OrbitCameraC>()) orbit->target = made->transform();
  StorePosition(made->transform()->position());
  Cursor::lockState = CursorLockMode::Locked;
  Cursor::visible = false;
}

void SpawnPetC::Start() {
  auto* shot = GetComponent<BulletStatusC>();
  GameObject* caster = shot ? shot->shooter.get() : nullptr;
  AttackTriggerC* attack = caster ? caster->GetComponent<AttackTriggerC>() : nullptr;
  // The old pet is ended before the slot is overwritten below: the slot holds one pet, so the
  // reference to the old one would be lost.
  if (attack && attack->pet)
    if (auto* old = attack->pet->GetComponent<StatusC>()) old->Death();
  if (petPrefab) {
    Vector3 at = transform()->position() + Vector3{0, additionY, 0};
    Quaternion rot = caster ? caster->transform()->rotation() : transform()->rotation();
    GameObject* pet = Instantiate(petPrefab.get(), at, rot);
    if (caster)
      if (auto* ai = pet->GetComponent<CompanionAIC>()) ai->master = caster->transform();
    if (attack) attack->pet = pet;
  }
  Object::Destroy(gameObject());
}

void PlayerController::Start() {
  impulse = GetComponent<CameraImpulseSource>();
  int k = Settings::GetInt(SaveKeys::kSetTexture, 0);
  Debug::Log("Texture = " + std::to_string(k));
  if (!rend) return;
  // With three skins, 0 to 2 select one, while 3 or -1 keeps the current look and logs a warning.
  // An empty list keeps it silently.
  if (k >= 0 && k < int(newSkinMaterial.size())) rend->skin = newSkinMaterial[size_t(k)];
  else if (!newSkinMaterial.empty())
    Debug::LogWarning(gameObject()->name + ": no skin " + std::to_string(k) + " in newSkinMaterial (it has " +
                      std::to_string(newSkinMaterial.size()) + "); keeping the current look");
}

void PlayerController::GenerateImpulse() {
  if (impulse) impulse->GenerateImpulse();
}

ENGINE_DESCRIBE(SpawnPlayerC, engine::Behaviour) {
  d.Field("player", &SpawnPlayerC::player);
  d.Field("mainCam", &SpawnPlayerC::mainCam);
}
ENGINE_DESCRIBE(SpawnPetC, engine::Behaviour) {
  d.Field("petPrefab", &SpawnPetC::petPrefab);
  d.Field("additionY", &SpawnPetC::additionY);
}
ENGINE_DESCRIBE(PlayerController, engine::Behaviour) {
  d.Field("impulse", &PlayerController::impulse);
  d.Field("rend", &PlayerController::rend);
  d.Field("newSkinMaterial", &PlayerController::newSkinMaterial);
  d.Op("GenerateImpulse", &PlayerController::GenerateImpulse);
}
ENGINE_DESCRIBE_STRUCT(TextDialogue) {
  d.Field("textLine1", &TextDialogue::textLine1);
  d.Field("textLine2", &TextDialogue::textLine2);
  d.Field("textLine3", &TextDialogue::textLine3);
  d.Field("textLine4", &TextDialogue::textLine4);
}
ENGINE_DESCRIBE_STRUCT(PlayerData) {
  d.Field("playerName", &PlayerData::playerName);
  d.Field("playerPrefab", &PlayerData::playerPrefab);
  d.Field("characterSelectModel", &PlayerData::characterSelectModel);
  d.Field("description", &PlayerData::description);
  d.Field("guiDescription", &PlayerData::guiDescription);
}
ENGINE_DESCRIBE(CharacterDataC, engine::Behaviour) { d.Field("player", &CharacterDataC::player); }

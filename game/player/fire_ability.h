#pragma once
// The character's charged projectile abilities (fire, and web in the story) and the keyboard
// fireball launcher of the boss arena.
//
// An ability keeps its charges under its own key (`abilityKey`) in the story and under "Current
// Fire Ability" in the scene "Boss Mode". Its button fires while charged; after a shot it refills
// over 2 seconds of game time, and after the last charge it stays empty until RegainPowers (or,
// in Boss mode, the video reward) refills it. Shots fly along the character's facing.

#include <string>

#include "platform/core/describe.h"
#include "platform/core/event_list.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

// Launches a copy of `prefab` at `spawn`, flying along `carrier`'s facing at `speed`, removed after
// `lifetime` seconds. Null (with a log line) when the template has no rigid body to fly with.
engine::GameObject* LaunchProjectile(const engine::GameObject* prefab, const engine::Transform* spawn,
                                     const engine::Transform* carrier, float speed, float lifetime);

namespace Venmor {

class PlayerFireAbility : public engine::Behaviour {
  ENGINE_COMPONENT(PlayerFireAbility)
 public:
  std::string abilityKey;
  engine::Ref<engine::GameObject> fireballPrefab;
  engine::Ref<engine::Transform> fireballSpawnPoint;
  float fireballSpeed = 10.f;
  float fireballLifetime = 3.f;
  bool isShoot = true;
  bool isFill = false;
  int totalAttack = 0;
  engine::Ref<engine::Button> btnAbility;
  engine::Ref<engine::Text> txtCount;
  engine::EventList onEmpty;
  engine::EventList onFull;

  // The active scene is the boss arena.
  static bool InBossMode();

  void ShootFireball();
  void RegainPowers();

  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void AssignAttackPower();
  void StarFill();
  engine::Image* ButtonImage() const;
  void ShowCount();
  uint64_t listener_ = 0;
  engine::Ref<engine::Button> listenedTo_;
};

}  // namespace Venmor

class FireballShooter : public engine::Behaviour {
  ENGINE_COMPONENT(FireballShooter)
 public:
  engine::Ref<engine::GameObject> fireballPrefab;
  engine::Ref<engine::Transform> fireballSpawnPoint;
  float fireballSpeed = 10.f;
  float fireballLifetime = 3.f;

  void Update() override;
};

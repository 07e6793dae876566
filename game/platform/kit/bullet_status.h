#pragma once
// The attack object's status: who shot it and what it does on contact. An attack object flies
// along its forward axis and, when it touches something that can be hurt and is not on the
// shooter's side, deals its damage once, leaves its hit effect and is gone.

#include <functional>
#include <string>

#include "platform/core/describe.h"

namespace engine {

class Collider;

class BulletStatusC : public Behaviour {
  ENGINE_COMPONENT(BulletStatusC)
 public:
  Ref<GameObject> shooter;
  std::string shooterTag = "Player";
  int totalDamage = 10;  // dealt on contact
  int element = 0;
  Ref<GameObject> hitEffect;  // template; may be unset
  Ref<GameObject> webPrefab;  // the web left where a web shot lands; may be unset
  bool webMode = false;       // thrown in web mode, where targets count it themselves
  float speed = 20.f;         // units per second along forward; 0 stays put (area attacks)
  float duration = 2.f;       // seconds before it is removed if it hits nothing

  // Sets the shooter and takes the shooter's tag as the side that is never hurt.
  void Setup(GameObject* by);
  // Whether an attack shot by `shooterTag` spares what carries `tag`: its own tag, and the
  // spider's side as a whole ("Player" and its allies, "Ally").
  static bool SameSide(const std::string& shooterTag, const std::string& tag);

  // Game rules that look at a hit before the damage step (a web shot at a checkpoint). Returning
  // true consumes the hit: no damage is dealt. Set once at start-up by game code.
  static inline std::function<bool(BulletStatusC&, Collider&)> hitHook;
  // Told after the damage of a hit was dealt, with the object that took it (the enemy panel
  // shows the player's target). Set once at start-up by game code.
  static inline std::function<void(BulletStatusC&, GameObject& target)> afterHit;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;

 private:
  bool spent_ = false;
};

}  // namespace engine

#pragma once
// The player's basic attack: the key `attackKey` or the attack button (`Attack`) launches a copy
// of `attackPrefab` from `attackPoint` (or the character) facing the way the character faces, at
// most once per `cooldown` seconds. The copy's attack status is told who shot it.

#include <string>

#include "platform/core/describe.h"

namespace engine {

class BasicAttackC : public Behaviour {
  ENGINE_COMPONENT(BasicAttackC)
 public:
  Ref<GameObject> attackPrefab;  // template carrying a BulletStatusC
  Ref<Transform> attackPoint;    // where shots start; the character's own position when unset
  std::string attackKey = "K";   // a key name as input scripts write it
  float cooldown = 0.35f;

  // Launches one shot, unless still cooling down or there is no template. Returns the shot.
  GameObject* Attack();
  void AttackOp() { Attack(); }
  void Update() override;

 private:
  double nextAllowed_ = -1.0;
  bool warned_ = false;
  std::string keyParsedFor_;
  int keyCode_ = -1;
};

// Launches a copy of `prefab` at `from`, with `rotation`, shot by `shooter`. Null without a prefab.
GameObject* LaunchAttack(const GameObject* prefab, const Vector3& from, const Quaternion& rotation,
                         GameObject* shooter);

}  // namespace engine

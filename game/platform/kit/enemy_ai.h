#pragma once
// The kit's creature AI. An enemy picks up an object tagged "Player" that comes within
// `detectRange`, chases it and bites it every `attackInterval` seconds while within
// `attackRange`. A companion follows its master at `followDistance`. Clearing the follow target
// (the game does it when the player is untagged) stops the chase; since a target is only picked
// up while it is tagged "Player", an untagged player is left alone.

#include "core/describe.h"

namespace engine {

class EnemyAIC : public Behaviour {
  ENGINE_COMPONENT(EnemyAIC)
 public:
  Ref<Transform> followTarget;
  float detectRange = 12.f;
  float speed = 3.5f;
  float attackRange = 1.8f;
  int attackDamage = 10;
  float attackInterval = 1.2f;
  float gravity = 5.f;  // units per second of downward drift, so chasers keep to the ground

  void ClearTarget() { followTarget.Reset(); }
  void Update() override;

 private:
  float cooldown_ = 0.f;
};

class CompanionAIC : public Behaviour {
  ENGINE_COMPONENT(CompanionAIC)
 public:
  Ref<Transform> master;
  float followDistance = 2.5f;
  float speed = 5.f;
  float gravity = 5.f;

  void Update() override;
};

// Moves `self` horizontally toward `target` by up to `step`, through its character controller
// when it has an enabled one, and turns it to face the way it goes.
void StepToward(Transform* self, const Vector3& target, float step, float fall);

}  // namespace engine

#pragma once
// The kit's creature AI. An enemy picks up an object tagged "Player" that comes within
// `detectRange`, chases it and bites it every `attackInterval` seconds while within
// `attackRange`. A companion follows its master at `followDistance`. Clearing the follow target
// (the game does it when the player is untagged) stops the chase; since a target is only picked
// up while it is tagged "Player", an untagged player is left alone.

#include "platform/core/describe.h"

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
  // A chaser that made almost no headway (blocked by the crowd around its target) waits this long
  // before pushing again.
  float blockedWait = 0.3f;

  void ClearTarget() { followTarget.Reset(); }
  void Update() override;
  void LateUpdate() override;

 private:
  float cooldown_ = 0.f;
  float waiting_ = 0.f;
  Quaternion facing_{};
  bool turn_ = false;
};

class CompanionAIC : public Behaviour {
  ENGINE_COMPONENT(CompanionAIC)
 public:
  Ref<Transform> master;
  float followDistance = 2.5f;
  float speed = 5.f;
  float gravity = 5.f;

  void Update() override;
  void LateUpdate() override;

 private:
  Quaternion facing_{};
  bool turn_ = false;
};

// Moves `self` horizontally toward `target` by up to `step`, through its character controller
// when it has an enabled one. Returns the rotation that faces the way it went (or its own when it
// did not move). Callers turn in LateUpdate: a turn between two controllers' moves would make the
// collision world re-read every collider before the next move.
Quaternion StepToward(Transform* self, const Vector3& target, float step, float fall);

}  // namespace engine

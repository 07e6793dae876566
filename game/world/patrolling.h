#pragma once
// Wandering creatures. Both patrollers cycle idle (idleDuration) -> moving -> idle, moving along
// their own forward axis through the character controller on their object. NPCPatrollingC walks
// to waypoints (in order or at random; arrival is within 0.2 horizontally) or, with fewer than
// two, turns to a random heading; MyPatrollingAIScript only wanders. Freezing (their own flag, or
// GlobalConditionC::freezeAll) keeps them idle with the timer held at 0. A web sticks them where
// it touched, for good.

#include <string>
#include <vector>

#include "platform/core/describe.h"

namespace engine {
class Animator;
struct Collision;
}  // namespace engine

class NPCPatrollingC : public engine::Behaviour {
  ENGINE_COMPONENT(NPCPatrollingC)
 public:
  std::vector<engine::Ref<engine::Transform>> waypoints{{}, {}, {}};
  bool randomWaypoints = true;
  float speed = 4.f;
  int state = 0;  // 0 idle, 1 wandering on a random heading, 2 heading to a waypoint
  std::string movingAnimation;
  std::string idleAnimation;
  engine::Ref<engine::GameObject> mainModel;
  float idleDuration = 2.f;
  float moveDuration = 3.f;
  float wait = 0.f;
  bool useMecanim = false;
  int step = 0;
  engine::Ref<engine::Animator> animator;
  bool freeze = false;
  engine::Ref<engine::Transform> headToPoint;
  float distance = 0.f;
  // Downward speed added to every move so walkers keep to the ground (units per second).
  float gravity = 5.f;

  void Start() override;
  void Update() override;
  // The turn toward the waypoint waits for LateUpdate: a turn between two controllers' moves makes
  // the collision world re-read every collider before the next one.
  void LateUpdate() override;
  void OnCollisionEnter(engine::Collision& c) override;
  void OnControllerColliderHit(engine::ControllerColliderHit& hit) override;

 private:
  engine::Vector3 aim_{};
  bool turn_ = false;
  void StartMoving();
  void GoIdle();
  // Shows walking or standing: the controller's bool "run", else the moving or idle clip.
  void ShowMoving(bool moving);
  void Move(float dt);
  void Caught(const engine::Vector3& at);
  int UsableWaypoints() const;
  engine::Transform* UsableWaypoint(int i) const;
};

class MyPatrollingAIScript : public engine::Behaviour {
  ENGINE_COMPONENT(MyPatrollingAIScript)
 public:
  float speed = 4.f;
  int state = 0;  // 0 idle, 1 wandering
  std::string movingAnimation;
  std::string idleAnimation;
  engine::Ref<engine::GameObject> mainModel;
  float idleDuration = 2.f;
  float moveDuration = 3.f;
  float wait = 0.f;
  bool freeze = false;
  float gravity = 5.f;

  void Start() override;
  void Update() override;
  void OnCollisionEnter(engine::Collision& c) override;
  void OnControllerColliderHit(engine::ControllerColliderHit& hit) override;

 private:
  void GoIdle();
  void Caught(const engine::Vector3& at);
};

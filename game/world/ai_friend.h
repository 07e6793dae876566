#pragma once
// A companion: a creature of the spider's kind that keeps close to its master (a point handed out
// by the eating component), turns on the nearest enemy, copies the spider's eating and attacks
// what it pauses at. Its follow machine: FollowMaster -> Idle near the master; an enemy within
// `detectRange` (and within 4 in height) -> Moving; within `approachDistance` -> Pausing, where
// the attack routine fights the creature until it is dead or gone, and then ends by itself. A master farther than 12
// while pausing, or farther than `detectRange` + 5 while moving, calls it back. Escape is never entered. A hit (its
// status losing health) makes it flinch: it reels back for the hurt clip's length (half a second without one), cries
// out and drops its attack, unless it is `stability`-armoured in the middle of an attack.

#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/routine.h"

namespace engine {
class Animator;
struct ControllerColliderHit;
}  // namespace engine

enum class AIStatef { Moving = 0, Pausing = 1, Escape = 2, Idle = 3, FollowMaster = 4 };
enum class AIatkType { Immobile = 0, MeleeDash = 1 };

class AIfriendC : public engine::Behaviour {
  ENGINE_COMPONENT(AIfriendC)
 public:
  engine::Ref<engine::Transform> master;
  engine::Ref<engine::GameObject> mainModel;
  bool useMecanim = false;
  engine::Ref<engine::Animator> animator;
  engine::Ref<engine::Transform> followTarget;
  engine::Ref<engine::Transform> Mate;
  float approachDistance = 30.f;
  float detectRange = 100.f;
  float lostSight = 200.f;
  float speed = 4.f;
  std::string movingAnimation;
  std::string idleAnimation;
  std::string eatAnimation;
  std::vector<std::string> attackAnimation{""};
  std::string hurtAnimation;
  bool stayWithMate = false;
  bool flinch = false;
  bool stability = false;
  bool freeze = false;
  engine::Ref<engine::GameObject> attackPrefab;  // template carrying an attack status
  engine::Ref<engine::Transform> attackPoint;
  float attackCast = 0.5f;
  float attackDelay = 1.f;
  int continueAttack = 1;
  float continueAttackDelay = 0.8f;
  AIStatef followState = AIStatef::FollowMaster;
  float distance = 0.f;
  float masterDistance = 0.f;
  int atk = 0;
  int mag = 0;
  bool cancelAttack = false;
  bool meleefwd = false;
  AIatkType attackType = AIatkType::Immobile;
  std::vector<std::string> attackVoice{"", "", ""};
  std::string hurtVoice;
  engine::Ref<engine::GameObject> castEffect;

  static inline float distanceFromMate = 0.f;
  static inline bool mateIsEating = false;
  static inline bool mateFound = false;

  // How far a hit throws the companion back, and how long it reels without a hurt clip.
  static constexpr float kKnockBack = 0.6f;
  static constexpr float kFlinchSeconds = 0.5f;
  // How far past `approachDistance` a target may step and still be attacked.
  static constexpr float kReachSlack = 1.f;

  bool attacking() const { return attacking_; }
  int attacksLaunched() const { return launched_; }

  void Start() override;
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnControllerColliderHit(engine::ControllerColliderHit& hit) override;

 private:
  engine::Routine AttackRoutine();
  bool CanAttack() const;
  engine::Routine Flinch();
  void OnHit();
  void Say(const std::string& clip);
  void EndCast();
  void StartMoving();
  void StopMoving();
  void PlayClip(const std::string& clip);
  void Face(const engine::Vector3& p);
  void StepForward(float dist);  // through the motion controller when there is one
  float FlatDistance(const engine::Transform* t) const;
  void FindNearestEnemy();
  bool attacking_ = false;
  int launched_ = 0;
  int lastHealth_ = -1;                        // the status's health last frame; -1 before the first look
  int flinchRun_ = 0;                          // bumps with every hit, so only the latest hit's routine ends the flinch
  engine::Ref<engine::GameObject> castShown_;  // the cast effect while an attack is cast
};

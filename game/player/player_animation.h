#pragma once
// The player's animation drivers and aim. A character carries one of the two drivers: the
// clip-based one cross-fades named clips on the main model; the state-machine one sets the
// controller's parameters and also runs the sprint stamina on the status component's mana. Both
// tell the attack component which kind is in use. Clip fields hold clip names; an empty name is
// "not set" and is never played.

#include <string>
#include <vector>

#include "platform/core/describe.h"

class EatingFace;
class StatusC;
class AttackTriggerC;
namespace engine {
class Animation;
class Animator;
class CharacterController;
}  // namespace engine

class PlayerAnimationC : public engine::Behaviour {
  ENGINE_COMPONENT(PlayerAnimationC)
 public:
  float runMaxAnimationSpeed = 1.5f;  // the walk button's speed until a button is pressed
  float backMaxAnimationSpeed = 1.f;
  float sprintAnimationSpeed = 1.5f;  // configured, not applied
  engine::Ref<engine::GameObject> player;
  engine::Ref<engine::GameObject> mainModel;
  engine::Ref<EatingFace> gamePlay;  // the story's eating component (world/story_face.h)
  std::string idle;
  std::string run;
  std::string right;
  std::string left;
  std::string back;
  std::string jump;
  std::string jumpUp;
  std::string hurt;
  std::string doubleJump;
  static inline bool isRunning = false;
  engine::Ref<engine::GameObject> runBtn;
  engine::Ref<engine::GameObject> walkBtn;

  void AnimationSpeedSet();
  void DoubleJumpAnimation();
  void runBtnPressed();
  void walkBtnPressed();

  void Start() override;
  void Update() override;

  // The clip the sticks ask for: horizontal wins over vertical, and the dead zone is +-0.1.
  std::string ChooseClip(float horizontal, float vertical) const;

 private:
  void TakeMainModel();
  engine::Animation* Clips() const;
};

class PlayerMecanimAnimationC : public engine::Behaviour {
  ENGINE_COMPONENT(PlayerMecanimAnimationC)
 public:
  engine::Ref<engine::GameObject> player;
  engine::Ref<engine::GameObject> mainModel;
  engine::Ref<engine::Animator> animator;
  engine::Ref<engine::CharacterController> controller;
  std::string moveHorizontalState = "horizontal";
  std::string moveVerticalState = "vertical";
  std::string jumpState = "jump";
  std::string hurtState = "hurt";
  bool jumping = false;
  bool attacking = false;
  bool flinch = false;
  static inline bool isRunning = false;
  std::string movingSound;  // configured, not played
  engine::Ref<StatusC> Stats;

  void PlayAnim(std::string anim);
  void AttackAnimation(std::string anim);
  // Not callable by name: it takes two arguments.
  void SetWeaponType(int val, const std::string& idle);
  // Toggles sprinting; refused while walking with less than 10 mana.
  void RunOrWalk();

  void Start() override;
  void Update() override;
};

class UpperBodyAnimationMixC : public engine::Behaviour {
  ENGINE_COMPONENT(UpperBodyAnimationMixC)
 public:
  engine::Ref<engine::GameObject> mainModel;
  engine::Ref<engine::Transform> upperBody;
  std::vector<std::string> animationFile{""};

  void Start() override;
};

class SwitchAimModeC : public engine::Behaviour {
  ENGINE_COMPONENT(SwitchAimModeC)
 public:
  float targetHeightNormal = 1.6f;
  float targetHeightRayCast = 1.2f;

  void Update() override;
};

// Clips for riding; a record without behaviour.
class MountLegacyC : public engine::Behaviour {
  ENGINE_COMPONENT(MountLegacyC)
 public:
  std::string idleAnimation;
  std::string movingAnimation;
  std::string getOnAnimation;
  std::string getOffAnimation;
  std::string ridingAnimation;
};

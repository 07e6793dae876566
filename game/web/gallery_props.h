#pragma once
// The gallery's small moving props. ThrowPose makes the character's throw visible: while its
// animation controller plays "attack_2" the body rears up and strikes forward; otherwise it
// breathes. CocoonHoist, on a webbed-up fly, sways on its thread and is drawn up towards the
// canopy, where the catches of a level gather. ScorePopup floats a "+100" up and fades it out.

#include "platform/core/describe.h"

class ThrowPose : public engine::Behaviour {
  ENGINE_COMPONENT(ThrowPose)
 public:
  engine::Ref<engine::Transform> body;  // the model, a child of the character
  float rear = 30.f;                    // degrees the head comes up before the strike
  float lunge = 0.3f;                   // units forward at the strike

  void Start() override;
  void Update() override;

 private:
  engine::Vector3 rest_{};
  float time_ = 0.f;
};

class CocoonHoist : public engine::Behaviour {
  ENGINE_COMPONENT(CocoonHoist)
 public:
  float delay = 0.6f;   // seconds hanging where it was caught
  float speed = 1.6f;   // units per second up
  float height = 8.5f;  // world height it is drawn up to
  float sway = 9.f;     // degrees
  float swayRate = 0.7f;

  void Start() override;
  void Update() override;

 private:
  engine::Quaternion base_{};
  float age_ = 0.f;
};

class ScorePopup : public engine::Behaviour {
  ENGINE_COMPONENT(ScorePopup)
 public:
  float rise = 1.4f;  // units per second
  float life = 1.f;   // seconds, then it is gone

  void Start() override;
  void Update() override;

 private:
  float age_ = 0.f;
};

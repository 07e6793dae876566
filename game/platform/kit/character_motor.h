#pragma once
// The player's movement: the input controller reads the touch axes and the jump button and tells
// the motor where to go, relative to the main camera; the motor moves the character through its
// character controller, turns it to face the way it walks, and applies gravity and jumps.
// Disabling either component stops the character (the eating step does that to caught insects).

#include "platform/core/describe.h"

namespace engine {

class CharacterMotorC : public Behaviour {
  ENGINE_COMPONENT(CharacterMotorC)
 public:
  float walkSpeed = 4.f;  // units per second
  float runSpeed = 8.f;
  float jumpSpeed = 6.f;    // upward speed at take-off
  float gravity = 20.f;     // units per second squared
  float turnSpeed = 720.f;  // degrees per second

  // This frame's wish: a horizontal direction (length up to 1), a jump, and whether to run.
  void SetInput(const Vector3& move, bool jump, bool running);
  float verticalSpeed() const { return verticalSpeed_; }
  bool grounded() const { return grounded_; }

  void Update() override;
  void LateUpdate() override;  // turns after every controller has moved

 private:
  Vector3 move_{};
  Vector3 facing_{};
  bool jump_ = false;
  bool running_ = false;
  float verticalSpeed_ = 0.f;
  bool grounded_ = false;
};

class PlayerInputControllerC : public Behaviour {
  ENGINE_COMPONENT(PlayerInputControllerC)
 public:
  // The running speed is chosen while this is set; the player's animation driver flips it.
  static inline bool isRunning = false;
  // When set, the character does not move (a panel is open, the game froze the player).
  static inline bool frozen = false;

  void Update() override;
};

}  // namespace engine

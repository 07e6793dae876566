#pragma once
// The player's movement: the input controller reads the touch axes and the jump button and tells
// the motor where to go, relative to the main camera (up on the stick is away from it, right is
// screen right); the motor moves the character through its character controller, turns it to
// face the way it walks, and applies gravity and jumps. The turn starts slowly and builds up to
// `turnSpeed`, so a brief nudge of the stick barely turns the character while a held one swings
// it round quickly. Disabling either component stops the character (the eating step does that to
// caught insects).

#include "platform/core/describe.h"

namespace engine {

class CharacterMotorC : public Behaviour {
  ENGINE_COMPONENT(CharacterMotorC)
 public:
  float walkSpeed = 4.f;  // units per second
  float runSpeed = 8.f;
  float jumpSpeed = 7.4f;   // upward speed at take-off: clears about 1.3 units
  float gravity = 20.f;     // units per second squared
  float turnSpeed = 720.f;  // degrees per second, at most
  // How fast the turn builds up, in degrees per second per second, from the moment the stick
  // leaves the centre.
  float turnAcceleration = 1800.f;

  // This frame's wish: a horizontal direction (length up to 1), a jump, and whether to run.
  void SetInput(const Vector3& move, bool jump, bool running);
  float verticalSpeed() const { return verticalSpeed_; }
  bool grounded() const { return grounded_; }
  // Forgets the fall: for a character put back on the ground from below it.
  void StopFalling() { verticalSpeed_ = 0.f; }

  void Update() override;
  void LateUpdate() override;  // turns after every controller has moved

 private:
  Vector3 move_{};
  Vector3 facing_{};
  bool jump_ = false;
  bool running_ = false;
  float verticalSpeed_ = 0.f;
  float turnRate_ = 0.f;  // degrees per second this frame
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

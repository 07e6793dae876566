/*
 * Walks, jumps and turns a character. PlayerInputControllerC turns the movement axes into a
 * direction relative to the camera and passes it to CharacterMotorC through SetInput. The motor
 * moves the controller in Update and leaves the direction in `facing_`, from which LateUpdate
 * turns the body.
 */
#include "platform/kit/character_motor.h"

#include <algorithm>
#include <cmath>

#include "platform/camera/camera.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/kit/world_bounds.h"
#include "platform/physics/character_controller.h"

namespace engine {

ENGINE_RUN_STATIC(PlayerInputControllerC::isRunning);
ENGINE_RUN_STATIC(PlayerInputControllerC::frozen);

void CharacterMotorC::SetInput(const Vector3& move, bool jump, bool running) {
  move_ = move;
  move_.y = 0.f;
  // Only longer vectors are shortened: (1, 0, 1) becomes about (0.71, 0, 0.71), so diagonals are
  // no faster, while a half-pushed stick still gives half speed.
  if (move_.magnitude() > 1.f) move_ = move_.normalized();
  // A jump is kept until the next Update uses it, so a second SetInput call without one does not
  // cancel it.
  jump_ = jump_ || jump;
  running_ = running;
}

void CharacterMotorC::Update() {
  auto* cc = GetComponent<CharacterController>();
  float dt = Time::deltaTime;
  if (!cc || !cc->enabled() || dt <= 0.f) {
    jump_ = false;
    return;
  }
  // `grounded_` comes from the previous move. A jump asked for in the air is dropped by the next
  // line, not saved for landing.
  if (grounded_ && jump_) verticalSpeed_ = jumpSpeed;
  jump_ = false;
  verticalSpeed_ -= gravity * dt;
  float speed = running_ ? runSpeed : walkSpeed;
  Vector3 motion = move_ * (speed * dt);
  motion.y = verticalSpeed_ * dt;
  CollisionFlags f = cc->Move(motion);
  WorldBounds::KeepInside(*transform(), cc->radius);
  grounded_ = Any(f & CollisionFlags::Below);
  // Without this reset gravity would keep adding up while standing, and stepping off a ledge would
  // start at a great falling speed.
  if (grounded_ && verticalSpeed_ < 0.f) verticalSpeed_ = -1.f;  // keeps ground contact
  // Hitting a ceiling ends the rise at once instead of pressing against it until gravity wins.
  if (Any(f & CollisionFlags::Above) && verticalSpeed_ > 0.f) verticalSpeed_ = 0.f;
  facing_ = move_;
}

void CharacterMotorC::LateUpdate() {
  const float dt = Time::deltaTime;
  if (facing_.sqrMagnitude() <= 1e-4f) {
    // Let go of the stick and the turn stops with it: no drifting round after a tap.
    if (dt > 0.f) turnRate_ = 0.f;
    return;
  }
  // With an acceleration of 720 and a frame of 0.02 the rate grows by 14.4 each frame until it
  // reaches `turnSpeed`.
  turnRate_ = std::min(turnSpeed, turnRate_ + turnAcceleration * dt);
  Quaternion want = Quaternion::LookRotation(facing_);
  // Cleared so that a frame in which Update returns early does not go on turning towards an old
  // direction.
  facing_ = {};
  transform()->SetRotation(Quaternion::RotateTowards(transform()->rotation(), want, turnRate_ * dt));
}

void PlayerInputControllerC::Update() {
  auto* motor = GetComponent<CharacterMotorC>();
  if (!motor) return;
  if (frozen) {
    // Zero input has to be sent, since the motor would otherwise keep walking with the last one.
    motor->SetInput({}, false, false);
    return;
  }
  float h = TouchInput::GetAxis("Horizontal");
  float v = TouchInput::GetAxis("Vertical");
  Vector3 fwd = Vector3::forward(), right = Vector3::right();
  if (Camera* cam = Camera::main()) {
    fwd = cam->transform()->forward();
    fwd.y = 0.f;
    // A camera looking straight down has no level forward, so its up vector gives the direction
    // instead.
    if (fwd.sqrMagnitude() < 1e-6f) fwd = cam->transform()->up();
    fwd.y = 0.f;
    fwd = fwd.normalized();
    // Up crossed with forward gives right: (0, 1, 0) and (0, 0, 1) make (1, 0, 0).
    right = Vector3::Cross(Vector3::up(), fwd);
  }
  bool jump = TouchInput::GetButtonDown("Jump") || Input::GetKeyDown(KeyCode::Space);
  motor->SetInput(fwd * v + right * h, jump, isRunning);
}

ENGINE_DESCRIBE(CharacterMotorC, Behaviour) {
  using C = CharacterMotorC;
  d.Field("walkSpeed", &C::walkSpeed);
  d.Field("runSpeed", &C::runSpeed);
  d.Field("jumpSpeed", &C::jumpSpeed);
  d.Field("gravity", &C::gravity);
  d.Field("turnSpeed", &C::turnSpeed);
  d.Field("turnAcceleration", &C::turnAcceleration);
}

ENGINE_DESCRIBE(PlayerInputControllerC, Behaviour) {}

}  // namespace engine

#pragma once
// A rigid body: our own simple motion, not a solver. At each fixed step a non-kinematic body gets
// gravity and its forces, integrates its velocity, and sweeps its collider along the move: on a hit
// it stops at the contact and loses the part of its velocity that points into the surface, then
// slides on with the rest. Bodies block each other only when kinematic; they do not rotate.
//
// A collider on the body's object (or below it) takes part in trigger and collision events. A
// disabled or removed rigid body is no body at all: it stops moving and its colliders turn static.

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace engine {

namespace detail {
class PhysicsWorld;
}

enum class ForceMode {
  Force,           // mass-scaled, over the next fixed step
  Acceleration,    // over the next fixed step, ignoring mass
  Impulse,         // mass-scaled, at once
  VelocityChange,  // at once, ignoring mass
};

class Rigidbody final : public Behaviour {
  ENGINE_COMPONENT(Rigidbody)
 public:
  ~Rigidbody() override;

  float mass = 1.f;
  // Velocity lost per second, as a fraction: v /= 1 + drag × dt.
  float drag = 0.f;
  bool useGravity = true;
  // Moved by code only: no gravity, no integration, and it blocks moving bodies like a wall.
  bool isKinematic = false;
  Vector3 velocity{};

  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class detail::PhysicsWorld;
  Vector3 pendingAcceleration_{};
  // The velocity before the last step's contacts took their share (for collision reports).
  Vector3 impactVelocity_{};
  bool inWorld_ = false;
};

}  // namespace engine

/*
 * Keeps a body registered with the physics world while it is enabled, and turns AddForce calls
 * into motion. Forces and accelerations gather in pendingAcceleration_, while impulses and
 * velocity changes alter velocity at once.
 */
#include "platform/physics/rigidbody.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/physics/physics_world.h"

namespace engine {

// Disabling, destroying and deleting all unregister, so one body can get here several times and
// the repeats must stay harmless.
Rigidbody::~Rigidbody() { detail::PhysicsWorld::Get().UnregisterBody(this); }

void Rigidbody::OnEnable() { detail::PhysicsWorld::Get().RegisterBody(this); }
void Rigidbody::OnDisable() { detail::PhysicsWorld::Get().UnregisterBody(this); }
void Rigidbody::OnDestroy() { detail::PhysicsWorld::Get().UnregisterBody(this); }

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
  if (!std::isfinite(force.x) || !std::isfinite(force.y) || !std::isfinite(force.z)) {
    Debug::LogError("Rigidbody.AddForce on \"" + gameObject()->name + "\": the force " + ToString(force) +
                    " is not finite; nothing was added.");
    return;
  }
  bool scaled = mode == ForceMode::Force || mode == ForceMode::Impulse;
  // Written as a negation so that a NaN mass is refused too. The two modes that ignore mass skip
  // this test.
  if (scaled && !(mass > 0)) {
    Debug::LogError("Rigidbody.AddForce on \"" + gameObject()->name + "\": mass " + std::to_string(mass) +
                    " is not above 0; give the body a positive mass. Nothing was added.");
    return;
  }
  switch (mode) {
    // With mass 2, a force of 10 adds 5 here, and as an Impulse adds 5 to velocity.
    case ForceMode::Force: pendingAcceleration_ += force / mass; break;
    case ForceMode::Acceleration: pendingAcceleration_ += force; break;
    case ForceMode::Impulse: velocity += force / mass; break;
    case ForceMode::VelocityChange: velocity += force; break;
  }
}

ENGINE_DESCRIBE(Rigidbody, Behaviour) {
  d.Field("mass", &Rigidbody::mass);
  d.Field("drag", &Rigidbody::drag);
  d.Field("useGravity", &Rigidbody::useGravity);
  d.Field("isKinematic", &Rigidbody::isKinematic);
  d.Field("velocity", &Rigidbody::velocity);
}

}  // namespace engine

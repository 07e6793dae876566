#pragma once
// Shared by the .cpp files of the collision world (physics_world*.cpp and physics.cpp); nothing
// outside game/platform/physics/ includes it.

#include <btBulletCollisionCommon.h>

#include "platform/physics/physics_world.h"

namespace engine::detail {

// The record behind a Bullet object; null for a query's own probe.
inline ColliderRecord* RecordOf(const btCollisionObject* o) {
  return static_cast<ColliderRecord*>(o->getUserPointer());
}

}  // namespace engine::detail

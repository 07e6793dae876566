#pragma once
// Shared by the .cpp files of the collision world (physics_world*.cpp and physics.cpp); nothing
// outside game/platform/physics/ includes it.

#include <btBulletCollisionCommon.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "platform/physics/physics_world.h"

namespace engine::detail {

// The record behind a Bullet object; null for a query's own probe.
inline ColliderRecord* RecordOf(const btCollisionObject* o) {
  return static_cast<ColliderRecord*>(o->getUserPointer());
}

// The record holding an object of the world's broadphase (every one there is a record's own), found
// from the object's address: a pass over pairs then reads no line of the object but its proxy's.
inline ColliderRecord* RecordHolding(const btCollisionObject* o) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr size_t kAt = offsetof(ColliderRecord, object);
  // Bullet's pose comes 16 bytes into its object, after the table pointer: one cache line.
  static_assert(alignof(ColliderRecord) % 64 == 0 && (kAt + 16) % 64 == 0, "a record's Bullet pose is one line");
#pragma GCC diagnostic pop
  auto* r = reinterpret_cast<ColliderRecord*>(reinterpret_cast<uintptr_t>(o) - kAt);
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
  // Checked builds (the sanitizers' too) hold every use to the user pointer.
  if (r != RecordOf(o)) {
    std::fprintf(stderr, "RecordHolding: a Bullet object that is not a collider record's\n");
    std::abort();
  }
#endif
  return r;
}

}  // namespace engine::detail

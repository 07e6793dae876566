#include "platform/kit/world_bounds.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/kit/character_motor.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"

namespace engine {
namespace {

struct Edge {
  float minX, maxX, minZ, maxZ;
};

bool WorldEdge(Edge& e) {
  TerrainCollider* terrain = TerrainCollider::Active();
  if (!terrain) return false;
  const Vector3 corner = terrain->transform()->position();
  const Vector3 size = terrain->surfaceSize();
  e = {corner.x + WorldBounds::kWallInset, corner.x + size.x - WorldBounds::kWallInset,
       corner.z + WorldBounds::kWallInset, corner.z + size.z - WorldBounds::kWallInset};
  return e.minX < e.maxX && e.minZ < e.maxZ;
}

bool Clamp(Transform& t, const Edge& e, float radius) {
  Vector3 p = t.position();
  if (!std::isfinite(p.x) || !std::isfinite(p.z)) return false;
  // A body wider than the world sits in its middle rather than nowhere.
  const float r = std::clamp(radius, 0.f, std::min(e.maxX - e.minX, e.maxZ - e.minZ) / 2.f);
  const float x = std::clamp(p.x, e.minX + r, e.maxX - r), z = std::clamp(p.z, e.minZ + r, e.maxZ - r);
  if (x == p.x && z == p.z) return false;
  t.SetPosition({x, p.y, z});
  return true;
}

// Carried: something above it in the hierarchy moves it.
bool Carried(const Transform& t) {
  for (Transform* up = t.parent(); up; up = up->parent()) {
    const Physics::ObjectMovers m = Physics::MoversOf(*up->gameObject());
    if (m.controller || m.body) return true;
  }
  return false;
}

struct WorldBoundsSystem final : EngineSystem {
  int steps = 0;
  void FixedStep() override {
    if (++steps < WorldBounds::kStepsBetweenChecks) return;
    steps = 0;
    WorldBounds::Enforce();
  }
  void WorldReset() override { steps = 0; }
};

[[maybe_unused]] const bool kRegistered = [] {
  static WorldBoundsSystem system;
  Engine::AddSystem(&system);
  return true;
}();

}  // namespace

bool WorldBounds::KeepInside(Transform& t, float radius) {
  Edge e;
  return WorldEdge(e) && Clamp(t, e, radius);
}

int WorldBounds::Enforce() {
  Edge e;
  if (!WorldEdge(e)) return 0;
  TerrainCollider* terrain = TerrainCollider::Active();
  int moved = 0;
  // Only objects with a controller or a body in the world can have one to keep in: those enabled
  // on an active object are in it.
  std::vector<Physics::ObjectMovers> movers;
  Physics::ObjectsWithMovers(movers);
  for (const Physics::ObjectMovers& m : movers) {
    GameObject* g = m.object;
    if (!g || g->destroyPending() || !g->activeInHierarchy()) continue;
    CharacterController* cc = m.controller;
    Rigidbody* body = m.body;
    // Bodies moved by code (shots, carried things) go where their code sends them.
    if (body && (!body->enabled() || body->isKinematic)) body = nullptr;
    if ((!cc || !cc->enabled()) && !body) continue;
    Transform& t = *g->transform();
    if (Carried(t)) continue;
    const Vector3 scale = t.lossyScale();
    const float radius = cc ? cc->radius * std::max(std::fabs(scale.x), std::fabs(scale.z)) : 0.f;
    bool fixed = Clamp(t, e, radius);
    const Vector3 p = t.position();
    const float ground = terrain->SampleHeight(p);
    if (!(p.y >= ground - kFallDepth)) {  // NaN heights come back too
      // Back on top, standing: a capsule's middle is half its height above its feet.
      const float lift =
          cc ? std::max<float>(cc->height, 2.f * cc->radius) * std::fabs(scale.y) / 2.f + cc->skinWidth : 0.5f;
      t.SetPosition({p.x, ground + lift, p.z});
      if (body) body->velocity = {};
      if (auto* motor = g->GetComponent<CharacterMotorC>()) motor->StopFalling();
      fixed = true;
    }
    moved += fixed;
  }
  return moved;
}

}  // namespace engine

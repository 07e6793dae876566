/*
 * Answers spatial queries against the Bullet world, switches collisions between two colliders on
 * or off, and lists the objects that carry movers. A ray is checked and normalised, the world is
 * synced with the transforms, the ray is clipped to the world's box, and Bullet then reports hits
 * to a callback that filters by layer and trigger. Sphere casts share the first steps but go
 * through the world's own sweep, and overlaps use a temporary probe object. The sync has to come
 * before bounds, records or shapes are read, or the answer would describe old positions.
 */
#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/core/debug.h"
#include "platform/core/run_statics.h"
#include "platform/physics/bullet_math.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/physics_world_internal.h"

namespace engine {

ENGINE_RUN_STATIC(Physics::gravity);

namespace {

using detail::ColliderRecord;
using detail::FromBt;
using detail::PhysicsWorld;
using detail::RecordOf;
using detail::ToBt;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Bit n of the mask admits layer n, so mask 5 admits layers 0 and 2. The range test keeps the
// shift defined; a layer outside 0 to 31 passes only with AllLayers.
bool LayerPasses(int layer, int mask) {
  if (mask == Physics::AllLayers) return true;
  return layer >= 0 && layer < 32 && ((unsigned(mask) >> unsigned(layer)) & 1u) != 0;
}

// The null test comes first because a Bullet object may have no collider record, and the rest
// reads through it.
bool Passes(const ColliderRecord* r, int layerMask, bool hitTriggers) {
  return r && (hitTriggers || !r->trigger) && LayerPasses(r->collider->gameObject()->layer, layerMask);
}

// The part of a ray (origin, unit dir, up to maxDistance) inside the world's box grown by `pad`.
// Clipping keeps Bullet's hit fractions precise for long or endless rays.
bool ClipToWorld(const Vector3& origin, const Vector3& dir, float maxDistance, float pad, float& t0, float& t1) {
  Vector3 lo, hi;
  // The extra metre keeps surfaces lying on the world's box strictly inside the clipped stretch,
  // so they are not lost at its ends.
  if (!PhysicsWorld::Get().WorldBounds(lo, hi, pad + 1.f)) return false;
  t0 = 0.f;
  t1 = maxDistance;
  const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
  const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
  // Each axis gives the distances at which the ray enters and leaves the box's slab, and the
  // overlap of all three is what remains. From x = -10 along +x, a slab from -1 to 1 gives 9 and
  // 11. Because t0 starts at 0, nothing behind the origin counts.
  for (int i = 0; i < 3; ++i) {
    // Running parallel to this slab, the ray is inside it for its whole length or not at all, and
    // dividing by d would blow up.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < l[i] || o[i] > h[i]) return false;
      continue;
    }
    float a = (l[i] - o[i]) / d[i], b = (h[i] - o[i]) / d[i];
    // A ray heading in the negative direction meets the high side first.
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  return true;
}

// Checks a query's ray; false (and nothing to do) for a degenerate one.
bool PrepareRay(const Vector3& origin, const Vector3& direction, float maxDistance, Vector3& dir) {
  // Written as a negation so that a NaN distance is refused too. An infinite one passes, and
  // ClipToWorld later makes it finite.
  if (!Finite(origin) || !Finite(direction) || !(maxDistance > 0)) return false;
  float len = direction.magnitude();
  if (len < 1e-6f) return false;
  dir = direction / len;
  // Synced only once the ray is known to be usable, and before ClipToWorld asks for the world's
  // bounds.
  PhysicsWorld::Get().SyncForQuery();
  return true;
}

// Collects a ray's hits in one of two modes. For the closest hit, each result shortens the ray, so
// Bullet reports only nearer ones afterwards. With `all`, the closest fraction is left alone so
// that the whole ray is searched.
struct RayCallback final : btCollisionWorld::RayResultCallback {
  int layerMask = Physics::AllLayers;
  bool hitTriggers = false;
  bool all = false;
  struct Hit {
    const ColliderRecord* record;
    float fraction;
    btVector3 normal;
  };
  std::vector<Hit> hits;  // the closest, or (all) the nearest per collider

  RayCallback() {
    m_collisionFilterGroup = detail::kAllGroups;
    m_collisionFilterMask = detail::kAllGroups;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return Passes(RecordOf(static_cast<btCollisionObject*>(proxy->m_clientObject)), layerMask, hitTriggers);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& res, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? res.m_hitNormalLocal
                                     : res.m_collisionObject->getWorldTransform().getBasis() * res.m_hitNormalLocal;
    const ColliderRecord* r = RecordOf(res.m_collisionObject);
    m_collisionObject = res.m_collisionObject;
    if (!all) {
      // Lowering this is what lets the next line overwrite the stored hit without comparing: a
      // later result has to be nearer.
      m_closestHitFraction = res.m_hitFraction;
      hits.assign(1, {r, res.m_hitFraction, n});
      return res.m_hitFraction;
    }
    // One collider can report several hits, for instance from different triangles, so only its
    // nearest is kept.
    for (Hit& h : hits)
      if (h.record == r) {
        if (res.m_hitFraction < h.fraction) h = {r, res.m_hitFraction, n};
        return m_closestHitFraction;
      }
    hits.push_back({r, res.m_hitFraction, n});
    return m_closestHitFraction;
  }
};

// The fraction is of the clipped stretch, so the distance adds back t0: with t0 = 9, length 2 and
// fraction 0.5 it is 10. The point needs no such correction, as `from` already lies t0 along the
// ray. The normal is turned, if need be, to face against the ray.
RaycastHit MakeHit(const RayCallback::Hit& h, const Vector3& from, const Vector3& dir, float t0, float length) {
  RaycastHit hit;
  hit.distance = t0 + h.fraction * length;
  hit.point = from + dir * (h.fraction * length);
  Vector3 n = FromBt(h.normal).normalized();
  hit.normal = Vector3::Dot(n, dir) > 0 ? -n : n;
  hit.collider = h.record->collider;
  return hit;
}

std::vector<RaycastHit> CastRay(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                                bool hitTriggers, bool all) {
  std::vector<RaycastHit> out;
  Vector3 dir;
  if (!PrepareRay(origin, direction, maxDistance, dir)) return out;
  float t0, t1;
  if (!ClipToWorld(origin, dir, maxDistance, 0.f, t0, t1)) return out;
  Vector3 from = origin + dir * t0;
  float length = t1 - t0;
  if (length <= 0) return out;
  RayCallback cb;
  cb.layerMask = layerMask;
  cb.hitTriggers = hitTriggers;
  cb.all = all;
  PhysicsWorld::Get().world().rayTest(ToBt(from), ToBt(from + dir * length), cb);
  for (const auto& h : cb.hits) out.push_back(MakeHit(h, from, dir, t0, length));
  // Bullet reports objects in the order its search meets them, not by distance. Without `all`
  // there is at most one hit to return.
  if (all)
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return out;
}

struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
  int layerMask = Physics::AllLayers;
  bool hitTriggers = false;
  const btCollisionObject* probe = nullptr;
  std::vector<const ColliderRecord*> found;

  OverlapCallback() {
    m_collisionFilterGroup = detail::kAllGroups;
    m_collisionFilterMask = detail::kAllGroups;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return Passes(RecordOf(static_cast<btCollisionObject*>(proxy->m_clientObject)), layerMask, hitTriggers);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    // Bullet also reports pairs that are close but still apart, with a positive distance. Exact
    // touching, at 0, counts as an overlap.
    if (cp.getDistance() > 0) return 0;
    // The probe may arrive as either of the two objects, so the other one is picked by comparing.
    const btCollisionObject* other =
        w0->getCollisionObject() == probe ? w1->getCollisionObject() : w0->getCollisionObject();
    const ColliderRecord* r = RecordOf(other);
    // A collider can touch the probe at several points but is listed once.
    if (r && std::find(found.begin(), found.end(), r) == found.end()) found.push_back(r);
    return 0;
  }
};

}  // namespace

Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }
Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }

// On a miss `hit` keeps whatever the caller had in it.
bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, bool hitTriggers) {
  auto hits = CastRay(origin, direction, maxDistance, layerMask, hitTriggers, false);
  if (hits.empty()) return false;
  hit = hits.front();
  return true;
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask, bool hitTriggers) {
  return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, hitTriggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, bool hitTriggers) {
  return CastRay(origin, direction, maxDistance, layerMask, hitTriggers, true);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask, bool hitTriggers) {
  return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, hitTriggers);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, int layerMask, bool hitTriggers) {
  // The negated comparison catches NaN as well as negatives; the second test catches infinity.
  if (!(radius >= 0) || !std::isfinite(radius)) {
    Debug::LogError("Physics.SphereCast: radius " + std::to_string(radius) + " is not a size; pass 0 or more.");
    return false;
  }
  Vector3 dir;
  if (!PrepareRay(origin, direction, maxDistance, dir)) return false;
  float t0, t1;
  // The box is grown by the radius because the sphere can touch something while its centre is
  // still outside.
  if (!ClipToWorld(origin, dir, maxDistance, radius, t0, t1)) return false;
  // The sweep starts at the origin, not at the clipped entry, so a sphere born overlapping
  // something far from the world still behaves; only the far end is clipped.
  float length = t1;
  if (length <= 0) return false;
  // Radius 0 is allowed and becomes a tiny sphere, so the sweep still has a shape with some size.
  btSphereShape sphere(std::max(radius, 1e-4f));
  detail::SweepFilter filter;
  filter.layerMask = layerMask;
  filter.hitTriggers = hitTriggers;
  detail::SweepHit found;
  if (!PhysicsWorld::Get().Sweep(&sphere, btTransform(btQuaternion::getIdentity(), ToBt(origin)), dir * length, filter,
                                 found))
    return false;
  hit = RaycastHit{};
  // No t0 is added here, unlike in MakeHit, because the sweep began at the origin itself.
  hit.distance = found.fraction * length;
  hit.point = found.point;
  hit.normal = found.normal;
  hit.collider = found.record->collider;
  return true;
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, int layerMask, bool hitTriggers) {
  std::vector<Collider*> out;
  if (!Finite(center) || !(radius >= 0) || !std::isfinite(radius)) {
    Debug::LogError("Physics.OverlapSphere: centre " + ToString(center) + " and radius " + std::to_string(radius) +
                    " must be finite, with a radius of 0 or more.");
    return out;
  }
  auto& world = PhysicsWorld::Get();
  world.SyncForQuery();
  if (world.records().empty()) return out;
  btSphereShape sphere(std::max(radius, 1e-4f));
  // The probe is never added to the world; it and its shape live on the stack just for the contact
  // test.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  OverlapCallback cb;
  cb.layerMask = layerMask;
  cb.hitTriggers = hitTriggers;
  cb.probe = &probe;
  world.world().contactTest(&probe, cb);
  // Ordering by id makes the result independent of the order in which Bullet found the contacts.
  std::sort(cb.found.begin(), cb.found.end(), [](auto* a, auto* b) { return a->id < b->id; });
  for (const ColliderRecord* r : cb.found) out.push_back(r->collider);
  return out;
}

// Bad input gives false, with the error logged by OverlapSphere.
bool Physics::CheckSphere(const Vector3& center, float radius, int layerMask, bool hitTriggers) {
  return !OverlapSphere(center, radius, layerMask, hitTriggers).empty();
}

void Physics::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
  if (!a || !b || a == b) {
    Debug::LogError("Physics.IgnoreCollision: give two different colliders (one is missing or both are the same).");
    return;
  }
  if (!a->record_ || !b->record_) {
    // Names the object whose collider is out of the world; when both are out, it names a's.
    Debug::LogWarning("Physics.IgnoreCollision: \"" + (a->record_ ? b : a)->gameObject()->name +
                      "\" has a collider that is not in the world (disabled or inactive); the setting needs both "
                      "colliders enabled on active objects.");
    return;
  }
  PhysicsWorld::Get().SetIgnored(*a->record_, *b->record_, ignore);
}

// Picks out an object's controller and rigid body in one pass over its components. Comparing
// ClassInfo addresses matches the exact class only, so if either class stopped being final, its
// subclasses would be passed over here. Should an object hold two of a kind, the later one wins.
Physics::ObjectMovers Physics::MoversOf(GameObject& object) {
  // By exact class (both are final): this runs over every mover every few steps, where a cast per
  // component would cost more than the rest.
  static const ClassInfo& controller = CharacterController::StaticInfo();
  static const ClassInfo& rigidbody = Rigidbody::StaticInfo();
  ObjectMovers m;
  m.object = &object;
  for (const auto& c : object.components()) {
    const ClassInfo& info = c->Info();
    if (&info == &controller) m.controller = static_cast<CharacterController*>(c.get());
    else if (&info == &rigidbody) m.body = static_cast<Rigidbody*>(c.get());
  }
  return m;
}

void Physics::ObjectsWithMovers(std::vector<ObjectMovers>& out) {
  // Clearing keeps the vector's capacity, so a caller that passes the same one again avoids most
  // allocations.
  out.clear();
  PhysicsWorld::Get().AppendBodyObjects(out);
  std::sort(out.begin(), out.end(), [](const ObjectMovers& a, const ObjectMovers& b) {
    return a.object->worldOrder() < b.object->worldOrder();
  });
}

// Unlike IgnoreCollision, this stays silent about a null collider or one out of the world and
// answers false.
bool Physics::GetIgnoreCollision(const Collider* a, const Collider* b) {
  if (!a || !b || !a->record_ || !b->record_) return false;
  return PhysicsWorld::Get().IsIgnored(a->record_->id, b->record_->id);
}

}  // namespace engine

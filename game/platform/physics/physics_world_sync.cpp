// The world following the colliders: filter groups, Bullet shapes built from a collider's shape,
// and poses read from the transforms, once per fixed step, before a query when something moved,
// and at once after the layer itself moved something.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/physics/bullet_math.h"
#include "platform/physics/physics_world.h"

namespace engine::detail {
namespace {

int MaskOf(int group) {
  switch (group) {
    case kStaticSolid: return kBodySolid | kBodyTrigger;
    case kStaticTrigger: return kControllerSolid | kBodySolid | kBodyTrigger;
    case kControllerSolid: return kStaticTrigger | kBodySolid | kBodyTrigger;
    default: return kAllGroups;
  }
}

std::string Describe(const Collider* c) { return c->Info().name + " on \"" + c->gameObject()->name + "\""; }

float MaxAbs(const Vector3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }
Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

}  // namespace

// --- filter groups ---------------------------------------------------------------------------

GameObject* PhysicsWorld::OwnerOf(ColliderRecord& r) {
  const Transform* parent = r.transform->parent();
  if (r.ownerEpoch == bodyEpoch_ && r.ownerParent == parent) return r.owner;
  r.owner = nullptr;
  r.ownerHasRigidbody = false;
  for (Transform* t = r.transform; t; t = t->parent()) {
    auto it = bodyCounts_.find(t->gameObject());
    if (it == bodyCounts_.end()) continue;
    r.owner = t->gameObject();
    r.ownerHasRigidbody = it->second.rigidbodies > 0;
    break;
  }
  r.ownerEpoch = bodyEpoch_;
  r.ownerParent = parent;
  return r.owner;
}

int PhysicsWorld::GroupOf(ColliderRecord& r) {
  GameObject* owner = OwnerOf(r);
  if (r.trigger) return owner ? kBodyTrigger : kStaticTrigger;
  if (r.controller) return kControllerSolid;
  if (!owner) return kStaticSolid;
  return r.ownerHasRigidbody ? kBodySolid : kControllerSolid;
}

void PhysicsWorld::UpdateGroup(ColliderRecord& r, bool inWorld) {
  int g = GroupOf(r);
  if (inWorld && g == r.group) return;
  if (inWorld) {
    grid_.Remove(&r, r.gridPlace);
    world_->removeCollisionObject(&r.object);
  }
  r.group = g;
  int flags = r.object.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT;
  if (g == kStaticSolid || g == kStaticTrigger) flags |= btCollisionObject::CF_STATIC_OBJECT;
  r.object.setCollisionFlags(flags);
  world_->addCollisionObject(&r.object, g, MaskOf(g));
  r.stretched = false;
  PlaceInGrid(r);
  Touched(r);
}

// --- shapes and poses ------------------------------------------------------------------------

void PhysicsWorld::BuildShape(ColliderRecord& r, const ShapeDesc& desc, const Vector3& scale) {
  const Collider* c = r.collider;
  std::unique_ptr<btCollisionShape> shape;
  switch (desc.kind) {
    case ShapeKind::Box: {
      if (!(desc.size.x > 0 && desc.size.y > 0 && desc.size.z > 0))
        Debug::LogError(Describe(c) + ": size " + ToString(desc.size) +
                        " has a side that is not above 0; give every side a positive length.");
      Vector3 half = Vector3::Scale(Abs(desc.size), Abs(scale)) * 0.5f;
      half = {std::max(half.x, 1e-4f), std::max(half.y, 1e-4f), std::max(half.z, 1e-4f)};
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      box->setMargin(std::min(0.04f, 0.5f * std::min({half.x, half.y, half.z})));
      shape = std::move(box);
      break;
    }
    case ShapeKind::Sphere: {
      if (!(desc.radius > 0))
        Debug::LogError(Describe(c) + ": radius " + std::to_string(desc.radius) +
                        " is not above 0; set a positive radius.");
      float radius = std::max(std::fabs(desc.radius) * MaxAbs(scale), 1e-4f);
      shape = std::make_unique<btSphereShape>(radius);
      break;
    }
    case ShapeKind::Capsule: {
      int axis = desc.direction;
      if (axis < 0 || axis > 2) {
        Debug::LogError(Describe(c) + ": direction " + std::to_string(axis) +
                        " is not an axis; use 0 (x), 1 (y) or 2 (z). Using 1.");
        axis = 1;
      }
      if (!(desc.radius > 0))
        Debug::LogError(Describe(c) + ": radius " + std::to_string(desc.radius) +
                        " is not above 0; set a positive radius.");
      const float s[3] = {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
      float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
      float radius = std::max(std::fabs(desc.radius) * across, 1e-4f);
      float length = std::fabs(desc.height) * s[axis];
      float between = std::max(0.f, length - 2.f * radius);  // between the caps' centres
      if (axis == 0) shape = std::make_unique<btCapsuleShapeX>(radius, between);
      else if (axis == 2) shape = std::make_unique<btCapsuleShapeZ>(radius, between);
      else shape = std::make_unique<btCapsuleShape>(radius, between);
      break;
    }
    case ShapeKind::Terrain: {
      const TerrainCollider* t = r.terrain;
      int n = desc.samples;
      auto field = std::make_unique<btHeightfieldTerrainShape>(n, n, t->samples_.data(), btScalar(0),
                                                               btScalar(desc.size.y), 1, false);
      field->setLocalScaling(btVector3(desc.size.x / float(n - 1), 1.f, desc.size.z / float(n - 1)));
      field->buildAccelerator();
      shape = std::move(field);
      break;
    }
  }
  std::unique_ptr<btCollisionShape> old = std::move(r.shape);
  r.shape = std::move(shape);
  r.object.setCollisionShape(r.shape.get());
  r.core = r.gridPlace.shape = CoreOf(r.shape.get());
  Touched(r);
  // Pair algorithms were made for the old shape.
  if (btBroadphaseProxy* proxy = r.object.getBroadphaseHandle())
    broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(proxy, dispatcher_.get());
  r.desc = desc;
  r.scale = scale;
}

void PhysicsWorld::PlaceObject(ColliderRecord& r) {
  btTransform tr;
  if (r.terrain) {
    // The heightfield is centred on its box.
    const Vector3& s = r.desc.size;
    tr.setIdentity();
    tr.setOrigin(ToBt(r.position + Vector3(s.x * 0.5f, s.y * 0.5f, s.z * 0.5f)));
  } else {
    Vector3 origin = r.position + r.rotation * Vector3::Scale(r.scale, r.center);
    // A controller stays upright whatever its object's rotation. The basis is worked out again
    // only when the rotation is not the one it came from, bit for bit.
    const Quaternion q = r.controller ? Quaternion::identity() : r.rotation;
    if (r.basisValid && std::memcmp(&q, &r.basisFrom, sizeof q) == 0) {
      tr = btTransform(r.object.getWorldTransform().getBasis(), ToBt(origin));
    } else {
      tr = btTransform(ToBt(q), ToBt(origin));
      r.basisFrom = q;
      r.basisValid = true;
    }
  }
  r.object.setWorldTransform(tr);
  Touched(r);
  if (r.object.getBroadphaseHandle()) {
    PlaceInBroadphase(r);
    PlaceInGrid(r);
  }
}

// A trigger that rides on a body (a creature's reach, a projectile) moves nearly every step, and
// each new box in the broadphase is a remove and an insert in its tree. It stands there by a box
// a little larger than itself instead, reaching further the way it last went, and replaced only
// once the collider leaves it. Pairs are found from the larger box and then tested exactly, so
// what touches is the same.
constexpr float kStretch = 0.05f;  // all round
constexpr float kAhead = 0.3f;     // more on each side it was moving towards
void PhysicsWorld::PlaceInBroadphase(ColliderRecord& r) {
  if (r.group != kBodyTrigger) {
    world_->updateSingleAabb(&r.object);
    return;
  }
  // The box the collision world would give it.
  btVector3 lo, hi;
  r.object.getCollisionShape()->getAabb(r.object.getWorldTransform(), lo, hi);
  const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  lo -= threshold;
  hi += threshold;
  if (!((hi - lo).length2() < btScalar(1e12))) {  // too large or not a number: the world says so
    r.stretched = false;
    world_->updateSingleAabb(&r.object);
    return;
  }
  if (!r.stretched || !(r.stretchLo.x() <= lo.x() && r.stretchLo.y() <= lo.y() && r.stretchLo.z() <= lo.z() &&
                        hi.x() <= r.stretchHi.x() && hi.y() <= r.stretchHi.y() && hi.z() <= r.stretchHi.z())) {
    const btVector3 grow(kStretch, kStretch, kStretch);
    btVector3 l = lo - grow, h = hi + grow;
    if (r.stretched) {
      const btVector3 moved = lo - r.tightLo;
      for (int k = 0; k < 3; ++k) {
        if (moved[k] > 0) h[k] += kAhead;
        else if (moved[k] < 0) l[k] -= kAhead;
      }
    }
    r.stretchLo = l;
    r.stretchHi = h;
    r.stretched = true;
  }
  r.tightLo = lo;
  // Set every time it moves, unchanged or not, so the broadphase keeps it among its moving ones.
  broadphase_->setAabb(r.object.getBroadphaseHandle(), r.stretchLo, r.stretchHi, dispatcher_.get());
}

void PhysicsWorld::PlaceInGrid(ColliderRecord& r) {
  if (r.gridPlace.queued) return;
  r.gridPlace.queued = true;
  unplaced_.push_back(&r);
}

void PhysicsWorld::SyncRecord(ColliderRecord& r) {
  Collider* c = r.collider;
  Transform* t = r.transform;
  // Most reads find a collider at the top of its tree that only moved: its pose is all there is
  // to take in (the shape fields, centre and trigger flag are as the snapshot has them).
  if (SyncSnapshot& snap = snapshots_[r.index];
      snap.settled && !snap.parented && !t->parent() && snap.collider == c && ShapeUnchanged(r.index)) {
    const Vector3 p = t->localPosition();
    const Quaternion q = t->localRotation();
    if (t->localScale() == r.scale) {
      if (!(p == r.position) || !(q == r.rotation)) {
        r.position = p;
        r.rotation = q;
        PlaceObject(r);
      }
      const GameObject* ownerBefore = r.owner;
      if (GroupOf(r) != r.group) UpdateGroup(r, true);
      if (r.owner != ownerBefore) Touched(r);
      snap.settled = r.position == r.position && r.rotation == r.rotation;
      return;
    }
  }
  Vector3 p = t->position();
  Quaternion q = t->rotation();
  Vector3 s = t->lossyScale();
  ShapeDesc desc = c->Shape();
  bool reshaped = !(desc == r.desc) || !(s == r.scale);
  if (reshaped) BuildShape(r, desc, s);
  if (reshaped || !(p == r.position) || !(q == r.rotation) || !(c->center == r.center)) {
    r.position = p;
    r.rotation = q;
    r.center = c->center;
    PlaceObject(r);
  }
  r.trigger = c->isTrigger;
  r.gridPlace.trigger = r.trigger;
  const GameObject* ownerBefore = r.owner;
  if (GroupOf(r) != r.group) UpdateGroup(r, true);
  if (r.owner != ownerBefore) Touched(r);  // owners filter pairs

  SyncSnapshot& snap = snapshots_[r.index];
  snap.collider = c;
  snap.transform = t;
  snap.parented = t->parent() != nullptr;
  snap.center = r.center;
  if (r.type == ColliderType::Box) {
    snap.shape[0] = r.desc.size.x;
    snap.shape[1] = r.desc.size.y;
    snap.shape[2] = r.desc.size.z;
  } else {
    snap.shape[0] = r.desc.radius;
    snap.shape[1] = r.desc.height;
    snap.shape[2] = 0.f;
  }
  // A direction that does not fit is kept as one that matches no capsule's, so it is read again.
  snap.direction = r.desc.direction >= -1 && r.desc.direction <= 2 ? int8_t(r.desc.direction) : int8_t(-2);
  snap.type = r.type;
  snap.trigger = r.trigger;
  snap.settled = r.position == r.position && r.rotation == r.rotation && r.scale == r.scale && r.center == r.center &&
                 r.desc == r.desc;
  r.ancestors.clear();
  for (const Transform* x = t->parent(); x; x = x->parent()) r.ancestors.push_back(x);
  r.gridPlace.root = r.ancestors.empty() ? t : r.ancestors.back();
}

bool PhysicsWorld::ShapeUnchanged(size_t index) const {
  const SyncSnapshot& snap = snapshots_[index];
  if (!snap.settled) return false;
  const Collider* c = snap.collider;
  if (c->isTrigger != snap.trigger || !(c->center == snap.center)) return false;
  const float* s = snap.shape;
  switch (snap.type) {
    case ColliderType::Box: {
      const Vector3& size = static_cast<const BoxCollider*>(c)->size;
      return size.x == s[0] && size.y == s[1] && size.z == s[2];
    }
    case ColliderType::Sphere: return static_cast<const SphereCollider*>(c)->radius == s[0];
    case ColliderType::Capsule: {
      const auto* cap = static_cast<const CapsuleCollider*>(c);
      return cap->radius == s[0] && cap->height == s[1] && cap->direction == snap.direction;
    }
    case ColliderType::Controller: {
      const auto* cc = static_cast<const CharacterController*>(c);
      return cc->radius == s[0] && cc->height == s[1];
    }
    case ColliderType::Terrain:
    case ColliderType::Other: return c->Shape() == records_[index]->desc;
  }
  return false;
}

bool PhysicsWorld::MovedSince(size_t index, uint64_t stamp) const {
  const SyncSnapshot& snap = snapshots_[index];
  if (snap.transform->ChangedAfter(stamp)) return true;
  if (!snap.parented) return false;
  // A change of parent is a change of the child, so the chain read last time still holds up to
  // the first link that changed.
  for (const Transform* x : records_[index]->ancestors)
    if (x->ChangedAfter(stamp)) return true;
  return false;
}

void PhysicsWorld::FullSync(bool refreshTerrains) {
  // A change of bodies may change any collider's owner and group: then every one is read again.
  const bool all = syncedEpoch_ != bodyEpoch_;
  // Shape fields are looked at only when one was assigned since; a terrain's (plain fields) and
  // those of other kinds always.
  const bool shapes = detail::shapeWrites != syncedShapeWrites_;
  const uint64_t since = readStamp_;
  const size_t n = records_.size();
  // In record order, as the tree's updates must come: the tree's shape decides ties.
  for (size_t i = 0; i < n; ++i) {
    // The transforms are read in turn from all over the heap: ask for the next ones early.
    if (i + 8 < n) __builtin_prefetch(snapshots_[i + 8].transform);
    const SyncSnapshot& snap = snapshots_[i];
    const bool plain = snap.type == ColliderType::Terrain || snap.type == ColliderType::Other;
    if (refreshTerrains && snap.type == ColliderType::Terrain) records_[i]->terrain->RefreshSamples();
    if (all || !snap.settled || MovedSince(i, since) || ((shapes || plain) && !ShapeUnchanged(i)))
      SyncRecord(*records_[i]);
  }
  syncedEpoch_ = bodyEpoch_;
  syncedShapeWrites_ = detail::shapeWrites;
  syncedStamp_ = readStamp_ = Transform::changeStamp();
}

void PhysicsWorld::SyncForQuery() {
  if (Transform::changeStamp() != syncedStamp_) FullSync(false);
}

void PhysicsWorld::AfterOwnMove(Transform* t, uint64_t stampBefore, ColliderRecord* own) {
  bool inStep = stampBefore == syncedStamp_;
  std::vector<Transform*>& stack = walk_;
  stack.clear();
  if (own && own->transform == t && collidersOn_.Get(t->gameObject()) == 1) {
    // The mover is the object's only collider: no need to look through its components for it.
    SyncRecord(*own);
    for (Transform* child : t->children()) stack.push_back(child);
  } else {
    stack.push_back(t);
  }
  while (!stack.empty()) {
    Transform* cur = stack.back();
    stack.pop_back();
    if (collidersOn_.Get(cur->gameObject()) > 0)
      for (const auto& comp : cur->gameObject()->components())
        if (comp->Info().IsA(Collider::StaticInfo()))
          if (ColliderRecord* r = static_cast<Collider*>(comp.get())->record_) SyncRecord(*r);
    for (Transform* child : cur->children()) stack.push_back(child);
  }
  // Nothing else has moved since the world was last in step.
  if (inStep) syncedStamp_ = readStamp_ = Transform::changeStamp();
}

void PhysicsWorld::RefreshTerrain(const TerrainCollider* t) {
  if (t->RefreshSamples() && t->record_) SyncRecord(*t->record_);
}

bool PhysicsWorld::WorldBounds(Vector3& lo, Vector3& hi, float pad) const {
  if (records_.empty()) return false;
  btVector3 a, b;
  broadphase_->getBroadphaseAabb(a, b);
  lo = FromBt(a) - Vector3::one() * pad;
  hi = FromBt(b) + Vector3::one() * pad;
  return true;
}

}  // namespace engine::detail

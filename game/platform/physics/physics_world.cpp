#include "platform/physics/physics_world.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/physics/bullet_math.h"

namespace engine::detail {
namespace {

// Solid pairs closer than this touch: a moving body comes to rest just short of what it hits.
constexpr float kContactOffset = 0.01f;
// The gap a moving rigid body keeps to what stopped it.
constexpr float kBodySkin = 0.002f;

int MaskOf(int group) {
  switch (group) {
    case kStaticSolid:
      return kBodySolid | kBodyTrigger;
    case kStaticTrigger:
      return kControllerSolid | kBodySolid | kBodyTrigger;
    case kControllerSolid:
      return kStaticTrigger | kBodySolid | kBodyTrigger;
    default:
      return kAllGroups;
  }
}

ColliderRecord* RecordOf(const btCollisionObject* o) { return static_cast<ColliderRecord*>(o->getUserPointer()); }

std::string Describe(const Collider* c) { return c->Info().name + " on \"" + c->gameObject()->name + "\""; }

float MaxAbs(const Vector3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }
Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Pairs that no event can come from never reach the narrow phase: ignored pairs, and colliders
// under the same body (a character's own trigger against its own controller).
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  auto* a = RecordOf(static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject));
  auto* b = RecordOf(static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject));
  if (!a || !b) return;
  if (a->owner && a->owner == b->owner) return;
  if (PhysicsWorld::Get().IsIgnored(a->id, b->id)) return;
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// --- sweeping a sphere over a heightfield --------------------------------------------------
// Exact and much cheaper than a general convex cast per triangle. An upright capsule meets a
// heightfield with its lower cap first (the surface has no overhangs), so controllers sweep their
// lower cap's sphere here too.

bool LowestRoot(float a, float b, float c, float maxRoot, float& root) {
  if (std::fabs(a) < 1e-12f) return false;
  float det = b * b - 4.f * a * c;
  if (det < 0) return false;
  float sq = std::sqrt(det);
  float r1 = (-b - sq) / (2.f * a), r2 = (-b + sq) / (2.f * a);
  if (r1 > r2) std::swap(r1, r2);
  if (r1 >= 0 && r1 < maxRoot) {
    root = r1;
    return true;
  }
  if (r2 >= 0 && r2 < maxRoot) {
    root = r2;
    return true;
  }
  return false;
}

bool InsideTriangle(const Vector3& q, const Vector3 v[3], const Vector3& n) {
  for (int i = 0; i < 3; ++i)
    if (Vector3::Dot(Vector3::Cross(v[(i + 1) % 3] - v[i], q - v[i]), n) < -1e-7f) return false;
  return true;
}

// The earliest t in [0, tMax) at which a sphere at `c` moving by `m` touches the triangle's upper
// side; `point` is where.
bool SweepSphereTriangle(const Vector3& c, float r, const Vector3& m, const Vector3 v[3], float tMax, float& t,
                         Vector3& point) {
  Vector3 n = Vector3::Cross(v[1] - v[0], v[2] - v[0]);
  float nl = n.magnitude();
  if (nl < 1e-12f) return false;
  n = n / nl;
  if (n.y < 0) n = -n;
  float dist = Vector3::Dot(c - v[0], n);
  if (dist < 0) return false;  // under the surface: let it come out
  float ndm = Vector3::Dot(n, m);
  if (dist <= r) {
    Vector3 q = c - n * dist;
    if (InsideTriangle(q, v, n)) {
      if (ndm >= 0) return false;
      t = 0;
      point = q;
      return true;
    }
  } else {
    if (ndm >= 0) return false;
    float tFace = (r - dist) / ndm;
    if (tFace >= tMax) return false;
    Vector3 q = c + m * tFace - n * r;
    if (InsideTriangle(q, v, n)) {
      t = tFace;
      point = q;
      return true;
    }
  }
  // Not on the face: an edge or a corner comes first.
  bool found = false;
  float best = tMax;
  const float mm = Vector3::Dot(m, m);
  for (int i = 0; i < 3; ++i) {
    Vector3 toC = c - v[i];
    float cc = Vector3::Dot(toC, toC) - r * r;
    float root;
    if (cc <= 0) {
      if (Vector3::Dot(m, toC) < 0) {  // already touching it, and pressing on
        point = v[i];
        t = 0;
        return true;
      }
    } else if (LowestRoot(mm, 2.f * Vector3::Dot(m, toC), cc, best, root)) {
      best = root;
      point = v[i];
      found = true;
    }
  }
  for (int i = 0; i < 3; ++i) {
    const Vector3& p0 = v[i];
    Vector3 e = v[(i + 1) % 3] - p0;
    Vector3 base = p0 - c;
    float ee = Vector3::Dot(e, e), em = Vector3::Dot(e, m), eb = Vector3::Dot(e, base);
    float a = ee * -mm + em * em;
    float b = ee * (2.f * Vector3::Dot(m, base)) - 2.f * em * eb;
    float cc = ee * (r * r - Vector3::Dot(base, base)) + eb * eb;
    float root;
    if (LowestRoot(a, b, cc, best, root)) {
      float f = (em * root - eb) / ee;
      if (f >= 0 && f <= 1) {
        best = root;
        point = p0 + e * f;
        found = true;
      }
    }
  }
  if (found) t = best;
  return found;
}

struct SingleCallback final : btCollisionWorld::ConvexResultCallback {
  btVector3 motion;
  bool hit = false;
  btVector3 point, normal;
  explicit SingleCallback(float maxFraction) { m_closestHitFraction = maxFraction; }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& res, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? res.m_hitNormalLocal
                                     : res.m_hitCollisionObject->getWorldTransform().getBasis() * res.m_hitNormalLocal;
    // A surface the move leaves does not stop it.
    if (n.dot(motion) > 0 || res.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    hit = true;
    m_closestHitFraction = res.m_hitFraction;
    point = res.m_hitPointLocal;
    normal = n;
    return res.m_hitFraction;
  }
};

struct CollectCallback final : btBroadphaseAabbCallback {
  std::vector<ColliderRecord*>* out = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    if (auto* r = RecordOf(static_cast<const btCollisionObject*>(proxy->m_clientObject))) out->push_back(r);
    return true;
  }
};

struct PhysicsSystem final : EngineSystem {
  void FixedStep() override { PhysicsWorld::Get().FixedStep(); }
  void WorldReset() override { PhysicsWorld::Get().Reset(); }
};

[[maybe_unused]] const bool kRegistered = [] {
  static PhysicsSystem system;
  Engine::AddSystem(&system);
  return true;
}();

}  // namespace

PhysicsWorld& PhysicsWorld::Get() {
  // Never destroyed: colliders may outlive static destruction order, and their destructors
  // leave the world.
  static PhysicsWorld* world = new PhysicsWorld();
  return *world;
}

PhysicsWorld::PhysicsWorld() {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  dispatcher_->setNearCallback(&NearCallback);
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  world_ = std::make_unique<btCollisionWorld>(dispatcher_.get(), broadphase_.get(), config_.get());
  // Bounding boxes are refreshed by SyncRecord when something moved, never wholesale.
  world_->setForceUpdateAllAabbs(false);
}

// --- membership ------------------------------------------------------------------------------

void PhysicsWorld::Register(Collider* c) {
  if (c->record_) return;
  auto rec = std::make_unique<ColliderRecord>();
  ColliderRecord& r = *rec;
  r.collider = c;
  r.controller = dynamic_cast<CharacterController*>(c);
  r.terrain = dynamic_cast<TerrainCollider*>(c);
  r.id = ++nextId_;
  r.object.setUserPointer(&r);
  r.object.setActivationState(DISABLE_DEACTIVATION);
  if (r.terrain) r.terrain->RefreshSamples();
  Transform* t = c->transform();
  r.position = t->position();
  r.rotation = t->rotation();
  r.center = c->center;
  r.trigger = c->isTrigger;
  BuildShape(r, c->Shape(), t->lossyScale());
  PlaceObject(r);
  c->record_ = &r;
  r.index = records_.size();
  byId_[r.id] = &r;
  records_.push_back(std::move(rec));
  if (r.controller) {
    bodyCounts_[c->gameObject()].controllers++;
    ++bodyEpoch_;
  }
  if (r.terrain) terrains_.push_back(r.terrain);
  UpdateGroup(r, false);
}

void PhysicsWorld::Unregister(Collider* c, bool silent) {
  ColliderRecord* r = c->record_;
  if (!r) return;
  std::vector<PairState> ended;
  RemoveRecordPairs(r->id, ended);
  for (uint32_t partner : r->ignored) {
    ignoredPairs_.erase(PairKey(r->id, partner));
    if (ColliderRecord* p = ById(partner)) std::erase(p->ignored, r->id);
  }
  for (auto it = sweepContacts_.begin(); it != sweepContacts_.end();)
    it = (it->second.idA == r->id || it->second.idB == r->id) ? sweepContacts_.erase(it) : std::next(it);
  world_->removeCollisionObject(&r->object);
  byId_.erase(r->id);
  if (r->terrain) std::erase(terrains_, r->terrain);
  if (r->controller) {
    auto it = bodyCounts_.find(c->gameObject());
    if (it != bodyCounts_.end() && --it->second.controllers <= 0 && it->second.rigidbodies <= 0) bodyCounts_.erase(it);
    ++bodyEpoch_;
  }
  c->record_ = nullptr;
  size_t i = r->index;
  if (i + 1 != records_.size()) {
    std::swap(records_[i], records_.back());
    records_[i]->index = i;
  }
  records_.pop_back();  // the record (and its shape) goes here

  if (silent) return;
  // The other side hears of it first: this collider may be on its way out with its object.
  Ref<Collider> self(c);
  for (PairState& p : ended) {
    if (!p.trigger || !p.announced) continue;
    Ref<Collider> other = p.a.get() == c ? p.b : p.a;
    if (other) DeliverTrigger(EventKind::Exit, other.get(), c, 0, 0, 0, false);
    if (self && other) DeliverTrigger(EventKind::Exit, c, other.get(), 0, 0, 0, false);
  }
}

void PhysicsWorld::RegisterBody(Rigidbody* rb) {
  if (rb->inWorld_) return;
  rb->inWorld_ = true;
  bodies_.push_back(rb);
  bodyCounts_[rb->gameObject()].rigidbodies++;
  ++bodyEpoch_;
}

void PhysicsWorld::UnregisterBody(Rigidbody* rb) {
  if (!rb->inWorld_) return;
  rb->inWorld_ = false;
  std::erase(bodies_, rb);
  auto it = bodyCounts_.find(rb->gameObject());
  if (it != bodyCounts_.end() && --it->second.rigidbodies <= 0 && it->second.controllers <= 0) bodyCounts_.erase(it);
  ++bodyEpoch_;
}

void PhysicsWorld::Reset() {
  // Every object is gone by now, and each collider left on its way out; whatever is left is
  // still alive, so it can be told.
  for (auto& r : records_) {
    world_->removeCollisionObject(&r->object);
    r->collider->record_ = nullptr;
  }
  records_.clear();
  byId_.clear();
  for (Rigidbody* rb : bodies_) rb->inWorld_ = false;
  bodies_.clear();
  terrains_.clear();
  bodyCounts_.clear();
  ++bodyEpoch_;
  pairs_.clear();
  ignoredPairs_.clear();
  sweepContacts_.clear();
  syncedStamp_ = ~uint64_t(0);
  Physics::gravity = {0.f, -9.81f, 0.f};
}

ColliderRecord* PhysicsWorld::ById(uint32_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

GameObject* PhysicsWorld::OwnerOf(ColliderRecord& r) {
  const Transform* parent = r.collider->transform()->parent();
  if (r.ownerEpoch == bodyEpoch_ && r.ownerParent == parent) return r.owner;
  r.owner = nullptr;
  r.ownerHasRigidbody = false;
  for (Transform* t = r.collider->transform(); t; t = t->parent()) {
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
  if (inWorld) world_->removeCollisionObject(&r.object);
  r.group = g;
  int flags = r.object.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT;
  if (g == kStaticSolid || g == kStaticTrigger) flags |= btCollisionObject::CF_STATIC_OBJECT;
  r.object.setCollisionFlags(flags);
  world_->addCollisionObject(&r.object, g, MaskOf(g));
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
      if (axis == 0)
        shape = std::make_unique<btCapsuleShapeX>(radius, between);
      else if (axis == 2)
        shape = std::make_unique<btCapsuleShapeZ>(radius, between);
      else
        shape = std::make_unique<btCapsuleShape>(radius, between);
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
    // A controller stays upright whatever its object's rotation.
    tr = btTransform(r.controller ? btQuaternion::getIdentity() : ToBt(r.rotation), ToBt(origin));
  }
  r.object.setWorldTransform(tr);
  if (r.object.getBroadphaseHandle()) world_->updateSingleAabb(&r.object);
}

void PhysicsWorld::SyncRecord(ColliderRecord& r) {
  Collider* c = r.collider;
  Transform* t = c->transform();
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
  if (GroupOf(r) != r.group) UpdateGroup(r, true);
}

void PhysicsWorld::FullSync(bool refreshTerrains) {
  for (size_t i = 0; i < records_.size(); ++i) {
    ColliderRecord& r = *records_[i];
    if (refreshTerrains && r.terrain) r.terrain->RefreshSamples();
    SyncRecord(r);
  }
  syncedStamp_ = Transform::changeStamp();
}

void PhysicsWorld::SyncForQuery() {
  if (Transform::changeStamp() != syncedStamp_) FullSync(false);
}

void PhysicsWorld::AfterOwnMove(Transform* t, uint64_t stampBefore) {
  bool inStep = stampBefore == syncedStamp_;
  std::vector<Transform*> stack{t};
  while (!stack.empty()) {
    Transform* cur = stack.back();
    stack.pop_back();
    for (const auto& comp : cur->gameObject()->components())
      if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->record_) SyncRecord(*c->record_);
    for (Transform* child : cur->children()) stack.push_back(child);
  }
  if (inStep) syncedStamp_ = Transform::changeStamp();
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

// --- moves -----------------------------------------------------------------------------------

bool SweepFilter::Accepts(const ColliderRecord& r, const PhysicsWorld& world) const {
  if (r.trigger && !hitTriggers) return false;
  if (layerMask != ~0) {
    int layer = r.collider->gameObject()->layer;
    if (layer < 0 || layer >= 32 || !((unsigned(layerMask) >> unsigned(layer)) & 1u)) return false;
  }
  if (self && r.collider->transform()->IsChildOf(self)) return false;
  if (selfId && world.IsIgnored(selfId, r.id)) return false;
  if (skipMovingBodies && r.group == kBodySolid && r.owner) {
    auto* rb = r.owner->GetComponent<Rigidbody>();
    if (rb && !rb->isKinematic && rb->isActiveAndEnabled()) return false;
  }
  return true;
}

bool PhysicsWorld::Sweep(const btConvexShape* shape, const btTransform& from, const Vector3& motion,
                         const SweepFilter& filter, SweepHit& hit) const {
  if (motion.sqrMagnitude() < 1e-12f) return false;
  const btVector3 m = ToBt(motion);
  btTransform to = from;
  to.setOrigin(from.getOrigin() + m);
  btVector3 lo, hi;
  shape->getAabb(from, lo, hi);
  btVector3 sweptLo = lo, sweptHi = hi;
  sweptLo.setMin(lo + m);
  sweptHi.setMax(hi + m);

  // The sphere that stands in for the shape against terrain: a sphere itself, or an upright
  // capsule's lower cap.
  bool probe = false;
  Vector3 probeCentre;
  float probeRadius = 0;
  if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
    probe = true;
    probeCentre = FromBt(from.getOrigin());
    probeRadius = static_cast<const btSphereShape*>(shape)->getRadius();
  } else if (shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
    const auto* cap = static_cast<const btCapsuleShape*>(shape);
    btVector3 axis = from.getBasis().getColumn(cap->getUpAxis());
    if (axis.y() > 0.9999f) {
      probe = true;
      probeCentre = FromBt(from.getOrigin() - axis * cap->getHalfHeight());
      probeRadius = cap->getRadius();
    }
  }

  std::vector<ColliderRecord*>& candidates = sweepCandidates_;
  candidates.clear();
  CollectCallback collect;
  collect.out = &candidates;
  broadphase_->aabbTest(sweptLo, sweptHi, collect);

  bool found = false;
  float best = 1.f;
  for (ColliderRecord* r : candidates) {
    if (!filter.Accepts(*r, *this)) continue;
    if (r->terrain && probe) {
      Vector3 point;
      float t;
      if (SweepSphereOverTerrain(*r, probeCentre, probeRadius, motion, best, t, point)) {
        Vector3 n = (probeCentre + motion * t - point).normalized();
        if (Vector3::Dot(n, motion) > 0) continue;
        found = true;
        best = t;
        hit.record = r;
        hit.fraction = t;
        hit.point = point;
        hit.normal = n;
      }
      continue;
    }
    SingleCallback cb(best);
    cb.motion = m;
    btCollisionWorld::objectQuerySingle(shape, from, to, &r->object, r->shape.get(), r->object.getWorldTransform(), cb,
                                        0.f);
    if (cb.hit && cb.m_closestHitFraction < best) {
      found = true;
      best = cb.m_closestHitFraction;
      hit.record = r;
      hit.fraction = best;
      hit.point = FromBt(cb.point);
      hit.normal = FromBt(cb.normal).normalized();
    }
  }
  return found;
}

bool PhysicsWorld::SweepSphereOverTerrain(const ColliderRecord& r, const Vector3& c, float radius, const Vector3& m,
                                          float tMax, float& t, Vector3& point) const {
  const TerrainCollider* terrain = r.terrain;
  const int n = r.desc.samples;
  const Vector3 corner = r.position;
  const float dx = r.desc.size.x / float(n - 1), dz = r.desc.size.z / float(n - 1);
  const Vector3 end = c + m;
  const float loX = std::min(c.x, end.x) - radius - corner.x, hiX = std::max(c.x, end.x) + radius - corner.x;
  const float loZ = std::min(c.z, end.z) - radius - corner.z, hiZ = std::max(c.z, end.z) + radius - corner.z;
  const float loY = std::min(c.y, end.y) - radius - corner.y;
  if (hiX < 0 || hiZ < 0 || loX > r.desc.size.x || loZ > r.desc.size.z) return false;
  const int x0 = std::clamp(int(std::floor(loX / dx)), 0, n - 2), x1 = std::clamp(int(std::floor(hiX / dx)), 0, n - 2);
  const int z0 = std::clamp(int(std::floor(loZ / dz)), 0, n - 2), z1 = std::clamp(int(std::floor(hiZ / dz)), 0, n - 2);
  const std::vector<float>& h = terrain->samples_;
  auto vertex = [&](int ix, int iz) {
    return Vector3(corner.x + float(ix) * dx, corner.y + h[size_t(iz) * size_t(n) + size_t(ix)],
                   corner.z + float(iz) * dz);
  };
  bool found = false;
  for (int iz = z0; iz <= z1; ++iz)
    for (int ix = x0; ix <= x1; ++ix) {
      const size_t row = size_t(iz) * size_t(n), next = row + size_t(n);
      float top =
          std::max({h[row + size_t(ix)], h[row + size_t(ix) + 1], h[next + size_t(ix)], h[next + size_t(ix) + 1]});
      if (top < loY) continue;  // the whole sweep passes above this cell
      // The cell's two triangles, split as the collision shape splits them.
      const Vector3 a = vertex(ix, iz), b = vertex(ix + 1, iz), cz = vertex(ix, iz + 1), d = vertex(ix + 1, iz + 1);
      const Vector3 tris[2][3] = {{a, cz, b}, {b, cz, d}};
      for (const auto& tri : tris) {
        float tt;
        Vector3 p;
        if (SweepSphereTriangle(c, radius, m, tri, tMax, tt, p)) {
          tMax = tt;
          t = tt;
          point = p;
          found = true;
        }
      }
    }
  return found;
}

bool PhysicsWorld::IsIgnored(uint32_t a, uint32_t b) const {
  return !ignoredPairs_.empty() && ignoredPairs_.count(PairKey(a, b)) != 0;
}

void PhysicsWorld::SetIgnored(ColliderRecord& a, ColliderRecord& b, bool ignore) {
  uint64_t key = PairKey(a.id, b.id);
  if (ignore) {
    if (!ignoredPairs_.insert(key).second) return;
    a.ignored.push_back(b.id);
    b.ignored.push_back(a.id);
    pairs_.erase(key);
    sweepContacts_.erase(key);
  } else {
    if (!ignoredPairs_.erase(key)) return;
    std::erase(a.ignored, b.id);
    std::erase(b.ignored, a.id);
  }
}

void PhysicsWorld::MoveBodies() {
  const float dt = Time::fixedDeltaTime;
  for (size_t i = 0; i < bodies_.size(); ++i) {
    Rigidbody* rb = bodies_[i];
    if (rb->isKinematic) {
      rb->pendingAcceleration_ = {};
      rb->impactVelocity_ = rb->velocity;
      continue;
    }
    Vector3 accel = rb->pendingAcceleration_ + (rb->useGravity ? Physics::gravity : Vector3{});
    rb->pendingAcceleration_ = {};
    Vector3 v = rb->velocity + accel * dt;
    if (rb->drag > 0) v = v / (1.f + rb->drag * dt);
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
      Debug::LogError("Rigidbody on \"" + rb->gameObject()->name +
                      "\": its velocity is not finite (check the forces and gravity given to it); it stops.");
      v = {};
    }
    rb->impactVelocity_ = v;
    Vector3 motion = v * dt;
    if (motion.sqrMagnitude() < 1e-14f) {
      rb->velocity = v;
      continue;
    }
    // The body sweeps its first solid convex collider; the others ride along.
    ColliderRecord* sweeper = nullptr;
    for (Collider* c : rb->gameObject()->GetComponentsInChildren<Collider>()) {
      ColliderRecord* r = c->record_;
      if (r && !r->trigger && !r->terrain && r->shape->isConvex()) {
        sweeper = r;
        break;
      }
    }
    Transform* t = rb->transform();
    Vector3 moved;
    if (!sweeper) {
      moved = motion;
    } else {
      const auto* shape = static_cast<const btConvexShape*>(sweeper->shape.get());
      const btTransform from = sweeper->object.getWorldTransform();
      SweepFilter filter{t, sweeper->id, true};
      Vector3 remaining = motion;
      for (int iter = 0; iter < 4 && remaining.sqrMagnitude() > 1e-14f; ++iter) {
        btTransform start = from;
        start.setOrigin(from.getOrigin() + ToBt(moved));
        SweepHit hit;
        float len = remaining.magnitude();
        Vector3 dir = remaining / len;
        // Looks a skin further than it goes, so it comes to rest a skin away.
        if (!Sweep(shape, start, dir * (len + kBodySkin), filter, hit)) {
          moved += remaining;
          break;
        }
        float travel = std::clamp(hit.fraction * (len + kBodySkin) - kBodySkin, 0.f, len);
        moved += dir * travel;
        const Vector3 n = hit.normal;
        if (float vn = Vector3::Dot(v, n); vn < 0) v -= n * vn;
        Vector3 rest = remaining - dir * travel;
        if (float rn = Vector3::Dot(rest, n); rn < 0) rest -= n * rn;
        remaining = rest;
        uint32_t other = hit.record->id;
        SweepContact sc;
        sc.idA = std::min(sweeper->id, other);
        sc.idB = std::max(sweeper->id, other);
        sc.contact.point = hit.point;
        sc.contact.normal = sweeper->id == sc.idA ? n : -n;
        sc.contact.separation = 0.f;
        sweepContacts_.emplace(PairKey(sc.idA, sc.idB), sc);
      }
    }
    rb->velocity = v;
    if (moved.sqrMagnitude() > 0) {
      uint64_t before = Transform::changeStamp();
      t->SetPosition(t->position() + moved);
      AfterOwnMove(t, before);
    }
  }
}

// --- contacts and events ---------------------------------------------------------------------

void PhysicsWorld::FixedStep() {
  FullSync(true);
  sweepContacts_.clear();
  MoveBodies();
  std::vector<Touch> touches;
  Detect(touches);
  std::vector<Event> events;
  Diff(touches, events);
  Dispatch(events);
}

void PhysicsWorld::Detect(std::vector<Touch>& touches) {
  broadphase_->calculateOverlappingPairs(dispatcher_.get());
  // Contacts are found afresh each step, so a pair touches exactly when its shapes do now.
  for (int i = 0; i < dispatcher_->getNumManifolds(); ++i) dispatcher_->getManifoldByIndexInternal(i)->clearManifold();
  dispatcher_->dispatchAllCollisionPairs(broadphase_->getOverlappingPairCache(), world_->getDispatchInfo(),
                                         dispatcher_.get());
  std::unordered_map<uint64_t, size_t> byKey;
  for (int i = 0; i < dispatcher_->getNumManifolds(); ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    ColliderRecord* r0 = RecordOf(m->getBody0());
    ColliderRecord* r1 = RecordOf(m->getBody1());
    if (!r0 || !r1 || IsIgnored(r0->id, r1->id)) continue;
    Touch touch;
    touch.trigger = r0->trigger || r1->trigger;
    bool flip = r1->id < r0->id;  // a is the lower id
    touch.a = flip ? r1 : r0;
    touch.b = flip ? r0 : r1;
    touch.key = PairKey(r0->id, r1->id);
    const float limit = touch.trigger ? 0.f : kContactOffset;
    for (int k = 0; k < m->getNumContacts(); ++k) {
      const btManifoldPoint& p = m->getContactPoint(k);
      if (p.getDistance() > limit) continue;
      ContactPoint cp;
      cp.point = (FromBt(p.getPositionWorldOnA()) + FromBt(p.getPositionWorldOnB())) * 0.5f;
      // Bullet's normal points from body 1 towards body 0.
      Vector3 n = FromBt(p.m_normalWorldOnB);
      cp.normal = flip ? -n : n;
      cp.separation = p.getDistance();
      touch.contacts.push_back(cp);
    }
    if (touch.contacts.empty()) continue;
    auto [it, fresh] = byKey.emplace(touch.key, touches.size());
    if (fresh)
      touches.push_back(std::move(touch));
    else
      touches[it->second].contacts.insert(touches[it->second].contacts.end(), touch.contacts.begin(),
                                          touch.contacts.end());
  }
  // A body that was stopped by something this step touches it, whatever the gap it keeps.
  for (auto& [key, sc] : sweepContacts_) {
    if (byKey.count(key)) continue;
    ColliderRecord* a = ById(sc.idA);
    ColliderRecord* b = ById(sc.idB);
    if (!a || !b) continue;
    Touch touch;
    touch.key = key;
    touch.a = a;
    touch.b = b;
    touch.contacts.push_back(sc.contact);
    byKey.emplace(key, touches.size());
    touches.push_back(std::move(touch));
  }
  std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) { return x.key < y.key; });
}

void PhysicsWorld::Diff(std::vector<Touch>& touches, std::vector<Event>& events) {
  auto makeEvent = [](EventKind kind, uint64_t key, const PairState& p) {
    Event e;
    e.kind = kind;
    e.key = key;
    e.a = p.a;
    e.b = p.b;
    e.idA = p.idA;
    e.idB = p.idB;
    return e;
  };
  // Exits first: pairs that no longer touch, or whose kind changed.
  size_t ti = 0;
  for (auto it = pairs_.begin(); it != pairs_.end();) {
    while (ti < touches.size() && touches[ti].key < it->first) ++ti;
    bool still = ti < touches.size() && touches[ti].key == it->first && touches[ti].trigger == it->second.trigger;
    if (still) {
      ++it;
      continue;
    }
    if (it->second.trigger && it->second.announced) events.push_back(makeEvent(EventKind::Exit, it->first, it->second));
    it = pairs_.erase(it);
  }
  for (Touch& t : touches) {
    auto it = pairs_.find(t.key);
    if (it == pairs_.end()) {
      PairState p;
      p.a = t.a->collider;
      p.b = t.b->collider;
      p.idA = t.a->id;
      p.idB = t.b->id;
      p.trigger = t.trigger;
      it = pairs_.emplace(t.key, p).first;
      if (t.trigger) {
        events.push_back(makeEvent(EventKind::Enter, t.key, p));
      } else {
        Event e = makeEvent(EventKind::CollisionEnter, t.key, p);
        e.contacts = std::move(t.contacts);
        events.push_back(std::move(e));
      }
    }
    if (t.trigger) events.push_back(makeEvent(EventKind::Stay, t.key, it->second));
  }
}

bool PhysicsWorld::PairLive(uint64_t key, uint32_t idA, uint32_t idB) const {
  auto it = pairs_.find(key);
  return it != pairs_.end() && it->second.idA == idA && it->second.idB == idB && it->second.a && it->second.b;
}

void PhysicsWorld::Dispatch(std::vector<Event>& events) {
  for (Event& e : events) {
    if (e.kind == EventKind::Exit) {
      if (Collider* a = e.a.get(); a && e.b) DeliverTrigger(e.kind, a, e.b.get(), 0, 0, 0, false);
      if (Collider* b = e.b.get(); b && e.a) DeliverTrigger(e.kind, b, e.a.get(), 0, 0, 0, false);
      continue;
    }
    if (!PairLive(e.key, e.idA, e.idB)) continue;
    pairs_.find(e.key)->second.announced = true;
    if (e.kind == EventKind::CollisionEnter) {
      DeliverCollision(e, true);
      if (PairLive(e.key, e.idA, e.idB)) DeliverCollision(e, false);
      continue;
    }
    DeliverTrigger(e.kind, e.a.get(), e.b.get(), e.key, e.idA, e.idB, true);
    if (PairLive(e.key, e.idA, e.idB)) DeliverTrigger(e.kind, e.b.get(), e.a.get(), e.key, e.idA, e.idB, true);
  }
}

namespace {
std::vector<Ref<Behaviour>> ReceiversOn(GameObject* go) {
  std::vector<Ref<Behaviour>> out;
  for (const auto& c : go->components())
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) out.emplace_back(b);
  return out;
}
}  // namespace

void PhysicsWorld::DeliverTrigger(EventKind kind, Collider* receiver, Collider* other, uint64_t key, uint32_t idA,
                                  uint32_t idB, bool checkPair) {
  GameObject* go = receiver->gameObject();
  if (!go->activeInHierarchy()) return;
  Ref<Collider> otherRef(other);
  for (Ref<Behaviour>& ref : ReceiversOn(go)) {
    Behaviour* b = ref.get();
    if (!b || !b->awoken()) continue;
    if (!go->activeInHierarchy() || !otherRef) return;
    if (checkPair && !PairLive(key, idA, idB)) return;
    switch (kind) {
      case EventKind::Enter:
        b->OnTriggerEnter(*otherRef);
        break;
      case EventKind::Stay:
        b->OnTriggerStay(*otherRef);
        break;
      case EventKind::Exit:
        b->OnTriggerExit(*otherRef);
        break;
      case EventKind::CollisionEnter:
        break;
    }
  }
}

Vector3 PhysicsWorld::VelocityOf(Collider* c) const {
  if (Rigidbody* rb = c->attachedRigidbody(); rb && rb->inWorld_) return rb->impactVelocity_;
  for (Transform* t = c->transform(); t; t = t->parent())
    if (auto* cc = t->gameObject()->GetComponent<CharacterController>(); cc && cc->inWorld()) return cc->velocity();
  return {};
}

void PhysicsWorld::DeliverCollision(const Event& e, bool toA) {
  Collider* receiver = toA ? e.a.get() : e.b.get();
  Collider* other = toA ? e.b.get() : e.a.get();
  if (!receiver || !other) return;
  GameObject* go = receiver->gameObject();
  if (!go->activeInHierarchy()) return;
  Collision col;
  col.collider = other;
  col.gameObject = other->gameObject();
  col.transform = other->transform();
  col.rigidbody = other->attachedRigidbody();
  col.relativeVelocity = VelocityOf(receiver) - VelocityOf(other);
  col.contacts = e.contacts;
  if (!toA)
    for (ContactPoint& cp : col.contacts) cp.normal = -cp.normal;
  for (Ref<Behaviour>& ref : ReceiversOn(go)) {
    Behaviour* b = ref.get();
    if (!b || !b->awoken()) continue;
    if (!go->activeInHierarchy() || !PairLive(e.key, e.idA, e.idB)) return;
    b->OnCollisionEnter(col);
  }
}

void PhysicsWorld::RemoveRecordPairs(uint32_t id, std::vector<PairState>& out) {
  for (auto it = pairs_.begin(); it != pairs_.end();) {
    if (it->second.idA == id || it->second.idB == id) {
      out.push_back(it->second);
      it = pairs_.erase(it);
    } else {
      ++it;
    }
  }
}

void PhysicsWorld::RaiseControllerHits(CharacterController* cc, std::vector<ControllerColliderHit>& hits) {
  Ref<CharacterController> self(cc);
  GameObject* go = cc->gameObject();
  auto receivers = ReceiversOn(go);
  for (ControllerColliderHit& hit : hits) {
    for (Ref<Behaviour>& ref : receivers) {
      if (!self || !self->inWorld() || !go->activeInHierarchy()) return;
      if (!hit.collider) break;
      Behaviour* b = ref.get();
      if (!b || !b->awoken()) continue;
      b->OnControllerColliderHit(hit);
    }
  }
}

}  // namespace engine::detail

// The collision world: its setup, who is in it (colliders, bodies, ignored pairs), and the order
// of a fixed step. The rest of the world lives beside it:
//   physics_world_sync.cpp     shapes, poses and filter groups: the world following the transforms
//   physics_world_queries.cpp  sweeps of a convex shape, and of a sphere over a heightfield
//   physics_world_motion.cpp   rigid bodies moving under velocity and gravity
//   physics_world_events.cpp   contacts, touching pairs, and the trigger, collision and controller
//                              callbacks
//   sweep_grid.h, object_counts.h  small tables the world keeps: colliders by place for sweeps,
//                              colliders per object
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics_world_internal.h"

namespace engine::detail {
namespace {

// Pairs that no event can come from never reach the narrow phase: ignored pairs, and colliders
// under the same body (a character's own trigger against its own controller).
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  auto* a = RecordHolding(static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject));
  auto* b = RecordHolding(static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject));
  if (a->owner && a->owner == b->owner) return;
  if (PhysicsWorld::Get().IsIgnored(a->id, b->id)) return;
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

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
  // Moved boxes update the trees at once (queries read them), but new overlaps are looked for
  // once a step, for everything that moved together.
  broadphase_->m_deferedcollide = true;
  world_ = std::make_unique<btCollisionWorld>(dispatcher_.get(), broadphase_.get(), config_.get());
  // Bounding boxes are refreshed by SyncRecord when something moved, never wholesale.
  world_->setForceUpdateAllAabbs(false);
}

void PhysicsWorld::AppendBodyObjects(std::vector<Physics::ObjectMovers>& out) {
  for (auto& [object, count] : bodyCounts_) {
    auto* g = const_cast<GameObject*>(object);
    if (!count.looked || count.version != g->componentsVersion()) {
      const Physics::ObjectMovers m = Physics::MoversOf(*g);
      count.controller = m.controller;
      count.body = m.body;
      count.looked = true;
      count.version = g->componentsVersion();
    }
    out.push_back({g, count.controller, count.body});
  }
}

// --- membership ------------------------------------------------------------------------------

void PhysicsWorld::Register(Collider* c) {
  if (c->record_) return;
  auto rec = std::make_unique<ColliderRecord>();
  ColliderRecord& r = *rec;
  r.collider = c;
  r.controller = dynamic_cast<CharacterController*>(c);
  r.terrain = dynamic_cast<TerrainCollider*>(c);
  if (r.controller) r.type = ColliderType::Controller;
  else if (r.terrain) r.type = ColliderType::Terrain;
  else if (dynamic_cast<BoxCollider*>(c)) r.type = ColliderType::Box;
  else if (dynamic_cast<SphereCollider*>(c)) r.type = ColliderType::Sphere;
  else if (dynamic_cast<CapsuleCollider*>(c)) r.type = ColliderType::Capsule;
  r.id = ++nextId_;
  r.changedRound = narrowRound_;
  r.object.setUserPointer(&r);
  r.object.setActivationState(DISABLE_DEACTIVATION);
  if (r.terrain) r.terrain->RefreshSamples();
  Transform* t = c->transform();
  r.transform = t;
  r.position = t->position();
  r.rotation = t->rotation();
  r.center = c->center;
  r.trigger = c->isTrigger;
  r.gridPlace.trigger = r.trigger;
  BuildShape(r, c->Shape(), t->lossyScale());
  PlaceObject(r);
  c->record_ = &r;
  r.index = records_.size();
  byId_[r.id] = &r;
  records_.push_back(std::move(rec));
  collidersOn_.Add(c->gameObject(), 1);
  snapshots_.emplace_back().type = r.type;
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
  grid_.Remove(r, r->gridPlace);
  if (r->gridPlace.queued) std::erase(unplaced_, r);
  world_->removeCollisionObject(&r->object);
  byId_.erase(r->id);
  collidersOn_.Add(c->gameObject(), -1);
  if (r->terrain) std::erase(terrains_, r->terrain);
  if (r->controller) {
    auto it = bodyCounts_.find(c->gameObject());
    if (it != bodyCounts_.end() && --it->second.controllers <= 0 && it->second.rigidbodies <= 0) bodyCounts_.erase(it);
    ++bodyEpoch_;
  }
  c->record_ = nullptr;
  // Its own exits below go to the receivers it had.
  Receivers receivers = std::move(r->receivers);
  size_t i = r->index;
  if (i + 1 != records_.size()) {
    std::swap(records_[i], records_.back());
    snapshots_[i] = snapshots_.back();
    records_[i]->index = i;
  }
  records_.pop_back();  // the record (and its shape) goes here
  snapshots_.pop_back();

  if (silent) return;
  // The other side hears of it first: this collider may be on its way out with its object.
  Ref<Collider> self(c);
  for (PairState& p : ended) {
    if (!p.trigger || !p.announced) continue;
    Ref<Collider> other = p.a.get() == c ? p.b : p.a;
    if (other) DeliverTrigger(EventKind::Exit, other.get(), c, kNoPair);
    if (self && other) DeliverTrigger(EventKind::Exit, c, other.get(), kNoPair, &receivers);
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
  snapshots_.clear();
  grid_.Clear();
  unplaced_.clear();
  byId_.clear();
  for (Rigidbody* rb : bodies_) rb->inWorld_ = false;
  bodies_.clear();
  terrains_.clear();
  bodyCounts_.clear();
  collidersOn_.Clear();
  ++bodyEpoch_;
  pairs_.clear();
  nextPairs_.clear();
  ignoredPairs_.clear();
  sweepContacts_.clear();
  syncedStamp_ = ~uint64_t(0);
  syncedEpoch_ = ~uint64_t(0);
  syncedShapeWrites_ = ~uint64_t(0);
  readStamp_ = 0;
  Physics::gravity = {0.f, -9.81f, 0.f};
}

ColliderRecord* PhysicsWorld::ById(uint32_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

// --- ignored pairs -------------------------------------------------------------------------

void PhysicsWorld::SetIgnored(ColliderRecord& a, ColliderRecord& b, bool ignore) {
  uint64_t key = PairKey(a.id, b.id);
  if (ignore) {
    if (!ignoredPairs_.insert(key).second) return;
    a.ignored.push_back(b.id);
    b.ignored.push_back(a.id);
    auto it =
        std::lower_bound(pairs_.begin(), pairs_.end(), key, [](const PairState& p, uint64_t k) { return p.key < k; });
    if (it != pairs_.end() && it->key == key) it->live = false;
    sweepContacts_.erase(key);
  } else {
    if (!ignoredPairs_.erase(key)) return;
    std::erase(a.ignored, b.id);
    std::erase(b.ignored, a.id);
  }
  // Their contacts are looked for again (or no more).
  Touched(a);
  Touched(b);
}

// --- the step --------------------------------------------------------------------------------

void PhysicsWorld::FixedStep() {
  FullSync(true);
  sweepContacts_.clear();
  MoveBodies();
  Detect();
  Diff();
  Dispatch();
}

}  // namespace engine::detail

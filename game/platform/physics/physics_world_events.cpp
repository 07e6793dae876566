// Contacts and events: which pairs touch after the bodies moved, how that differs from the last
// step (enter, stay, exit, collision enter), and delivering the callbacks to the behaviours, which
// may change anything; each delivery re-checks that its pair still stands.
//
// In this file, in order: Touched, Narrowphase, NewTouch, Detect, Diff, Dispatch, ReceiversOf,
// DeliverTrigger, VelocityOf, DeliverCollision, RemoveRecordPairs, RaiseControllerHits.
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "platform/core/describe.h"
#include "platform/physics/bullet_math.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/physics_world_internal.h"

namespace engine::detail {
namespace {

// Solid pairs closer than this touch: a moving body comes to rest just short of what it hits.
constexpr float kContactOffset = 0.01f;

ColliderRecord* RecordOfProxy(const btBroadphaseProxy* proxy) {
  return RecordHolding(static_cast<const btCollisionObject*>(proxy->m_clientObject));
}

enum class Overlap { Apart, Inside, Unsure };

// Whether two spheres overlap, for a pair with a trigger in it (a trigger only needs to know that
// they touch). Bullet's own answer comes from a contact point whose distance is worked out again
// from the two transforms, which can move it by a few units in the last place of the coordinates:
// a pair that close to just touching is left to the collision algorithm, so the answer here is
// always the one the algorithm would give.
Overlap SpheresOverlap(const ColliderRecord& a, const ColliderRecord& b) {
  if (a.core.kind != 1 || b.core.kind != 1) return Overlap::Unsure;
  const btVector3& p = a.object.getWorldTransform().getOrigin();
  const btVector3& q = b.object.getWorldTransform().getOrigin();
  const btScalar reach = a.core.radius + b.core.radius;
  const btScalar len = (p - q).length();
  const btVector3 far = p.absolute() + q.absolute();
  const btScalar scale = std::max({far.x(), far.y(), far.z()}) + reach;
  const btScalar slack = 64.f * std::numeric_limits<btScalar>::epsilon() * scale + 1e-6f;
  if (len > reach + slack) return Overlap::Apart;
  if (len < reach - slack) return Overlap::Inside;
  return Overlap::Unsure;  // NaN lands here too
}

// The same for a sphere and a capsule (a controller's, say). Bullet measures them by GJK: the
// distance from the sphere's centre to the capsule's segment, less the two radii (their margins),
// which it stops refining once a step gains less than a millionth of the squared distance. A pair
// within a ten-thousandth of its size of just touching is left to the algorithm, and so is one
// whose centre lies on or next to the segment, where Bullet turns to its penetration solver.
Overlap SphereCapsuleOverlap(const ColliderRecord& sphere, const ColliderRecord& capsule) {
  const ShapeCore& ball = sphere.core;
  const ShapeCore& cap = capsule.core;
  if (ball.kind != 1 || cap.kind != 2) return Overlap::Unsure;
  const btVector3& p = sphere.object.getWorldTransform().getOrigin();
  const btTransform& at = capsule.object.getWorldTransform();
  const btVector3 axis = at.getBasis().getColumn(cap.axis);
  const btVector3 rel = p - at.getOrigin();
  const btScalar along = std::clamp(rel.dot(axis), -cap.half, cap.half);
  const btScalar len = (rel - axis * along).length();
  const btScalar reach = ball.radius + cap.radius;
  const btVector3 far = p.absolute() + at.getOrigin().absolute();
  const btScalar scale = std::max({far.x(), far.y(), far.z()}) + reach + cap.half;
  const btScalar slack = 1e-4f * scale + 1e-5f;
  if (len > reach + slack) return Overlap::Apart;
  if (len < reach - slack && len > 1e-3f * reach + slack) return Overlap::Inside;
  return Overlap::Unsure;  // NaN lands here too
}

bool CapsuleType(ColliderType t) { return t == ColliderType::Capsule || t == ColliderType::Controller; }

// The answer for a pair with a trigger in it that can be worked out here; Unsure for any other.
Overlap TriggerOverlap(const ColliderRecord& a, const ColliderRecord& b) {
  if (!a.trigger && !b.trigger) return Overlap::Unsure;
  if (a.type == ColliderType::Sphere) {
    if (b.type == ColliderType::Sphere) return SpheresOverlap(a, b);
    if (CapsuleType(b.type)) return SphereCapsuleOverlap(a, b);
  } else if (b.type == ColliderType::Sphere && CapsuleType(a.type)) {
    return SphereCapsuleOverlap(b, a);
  }
  return Overlap::Unsure;
}

}  // namespace

void PhysicsWorld::Touched(ColliderRecord& r) { r.changedRound = narrowRound_; }

// Contacts are found afresh for every pair with a side whose Bullet object changed since the
// last narrow phase (and for every pair once the bodies changed, since owners filter pairs). A
// pair whose two sides are as they were keeps the contacts it had: the algorithms keep nothing
// between runs that changes what they find, and each run starts from a cleared manifold.
void PhysicsWorld::Narrowphase() {
  btBroadphasePairArray& pairs = broadphase_->getOverlappingPairCache()->getOverlappingPairArray();
  const bool all = narrowEpoch_ != bodyEpoch_;
  btNearCallback near = dispatcher_->getNearCallback();
  btDispatcherInfo& info = world_->getDispatchInfo();
  sphereTouches_.clear();
  // Each run of a pair's algorithm starts from cleared manifolds.
  auto clear = [this](btBroadphasePair& pair) {
    manifolds_.resize(0);
    pair.m_algorithm->getAllContactManifolds(manifolds_);
    for (int k = 0; k < manifolds_.size(); ++k) manifolds_[k]->clearManifold();
  };
  for (int i = 0; i < pairs.size(); ++i) {
    btBroadphasePair& pair = pairs[i];
    ColliderRecord* a = RecordOfProxy(pair.m_pProxy0);
    ColliderRecord* b = RecordOfProxy(pair.m_pProxy1);
    if (const Overlap overlap = TriggerOverlap(*a, *b); overlap != Overlap::Unsure) {
      if (pair.m_algorithm) clear(pair);  // from a step that was left to it
      // The same pairs pass as in NearCallback.
      if (overlap == Overlap::Inside && !(a->owner && a->owner == b->owner) && !IsIgnored(a->id, b->id))
        sphereTouches_.push_back({a, b});
      continue;
    }
    if (pair.m_algorithm) {
      if (!all && a->changedRound != narrowRound_ && b->changedRound != narrowRound_) continue;
      clear(pair);
    }
    near(pair, *dispatcher_, info);
  }
  narrowEpoch_ = bodyEpoch_;
  ++narrowRound_;
}

// A touch of r0 and r1 with no contacts yet, its side a the lower id, next in this step's order.
PhysicsWorld::Touch PhysicsWorld::NewTouch(ColliderRecord* r0, ColliderRecord* r1) const {
  Touch touch;
  touch.trigger = r0->trigger || r1->trigger;
  const bool flip = r1->id < r0->id;
  touch.a = flip ? r1 : r0;
  touch.b = flip ? r0 : r1;
  touch.key = PairKey(r0->id, r1->id);
  touch.firstContact = uint32_t(contacts_.size());
  touch.order = uint32_t(touches_.size());
  return touch;
}

void PhysicsWorld::Detect() {
  broadphase_->calculateOverlappingPairs(dispatcher_.get());
  Narrowphase();
  touches_.clear();
  contacts_.clear();
  for (int i = 0; i < dispatcher_->getNumManifolds(); ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    ColliderRecord* r0 = RecordHolding(m->getBody0());
    ColliderRecord* r1 = RecordHolding(m->getBody1());
    if (IsIgnored(r0->id, r1->id)) continue;
    Touch touch = NewTouch(r0, r1);
    const bool flip = touch.a != r0;
    const float limit = touch.trigger ? 0.f : kContactOffset;
    bool touching = false;
    for (int k = 0; k < m->getNumContacts(); ++k) {
      const btManifoldPoint& p = m->getContactPoint(k);
      if (p.getDistance() > limit) continue;
      touching = true;
      if (touch.trigger) break;  // a trigger's contacts are never handed out
      ContactPoint cp;
      cp.point = (FromBt(p.getPositionWorldOnA()) + FromBt(p.getPositionWorldOnB())) * 0.5f;
      // Bullet's normal points from body 1 towards body 0.
      Vector3 n = FromBt(p.m_normalWorldOnB);
      cp.normal = flip ? -n : n;
      cp.separation = p.getDistance();
      contacts_.push_back(cp);
    }
    if (!touching) continue;
    touch.contactCount = uint32_t(contacts_.size()) - touch.firstContact;
    touches_.push_back(touch);
  }
  for (auto [r0, r1] : sphereTouches_) touches_.push_back(NewTouch(r0, r1));
  std::sort(touches_.begin(), touches_.end(),
            [](const Touch& x, const Touch& y) { return x.key != y.key ? x.key < y.key : x.order < y.order; });
  // A pair met in more than one manifold is one touch, with its contacts in the order met.
  bool repeated = false;
  for (size_t i = 1; i < touches_.size() && !repeated; ++i) repeated = touches_[i].key == touches_[i - 1].key;
  if (repeated) {
    mergedContacts_.clear();
    size_t out = 0;
    for (size_t i = 0; i < touches_.size(); ++out) {
      Touch merged = touches_[i];
      merged.firstContact = uint32_t(mergedContacts_.size());
      for (; i < touches_.size() && touches_[i].key == merged.key; ++i)
        mergedContacts_.insert(mergedContacts_.end(), contacts_.begin() + touches_[i].firstContact,
                               contacts_.begin() + touches_[i].firstContact + touches_[i].contactCount);
      merged.contactCount = uint32_t(mergedContacts_.size()) - merged.firstContact;
      touches_[out] = merged;
    }
    touches_.resize(out);
    contacts_.swap(mergedContacts_);
  }
  // A body that was stopped by something this step touches it, whatever the gap it keeps.
  if (!sweepContacts_.empty()) {
    const size_t found = touches_.size();
    auto before = [](const Touch& t, uint64_t key) { return t.key < key; };
    for (auto& [key, sc] : sweepContacts_) {
      auto at = std::lower_bound(touches_.begin(), touches_.begin() + long(found), key, before);
      if (at != touches_.begin() + long(found) && at->key == key) continue;
      ColliderRecord* a = ById(sc.idA);
      ColliderRecord* b = ById(sc.idB);
      if (!a || !b) continue;
      Touch touch;
      touch.key = key;
      touch.a = a;
      touch.b = b;
      touch.firstContact = uint32_t(contacts_.size());
      touch.contactCount = 1;
      contacts_.push_back(sc.contact);
      touches_.push_back(touch);
    }
    if (touches_.size() != found)
      std::sort(touches_.begin(), touches_.end(), [](const Touch& x, const Touch& y) { return x.key < y.key; });
  }
}

void PhysicsWorld::Diff() {
  events_.clear();
  auto event = [this](EventKind kind, uint32_t pair, const PairState& p) -> Event& {
    Event& e = events_.emplace_back();
    e.kind = kind;
    e.pair = pair;
    e.a = p.a;
    e.b = p.b;
    return e;
  };
  // Exits first: pairs that no longer touch, or whose kind changed.
  size_t ti = 0;
  for (PairState& p : pairs_) {
    if (!p.live) continue;
    while (ti < touches_.size() && touches_[ti].key < p.key) ++ti;
    if (ti < touches_.size() && touches_[ti].key == p.key && touches_[ti].trigger == p.trigger) continue;
    if (p.trigger && p.announced) event(EventKind::Exit, kNoPair, p);
    p.live = false;
  }
  // Then every touching pair in key order: its enter if it is new, and its stay.
  nextPairs_.clear();
  size_t pi = 0;
  for (const Touch& t : touches_) {
    while (pi < pairs_.size() && pairs_[pi].key < t.key) ++pi;
    const auto index = uint32_t(nextPairs_.size());
    if (pi < pairs_.size() && pairs_[pi].key == t.key && pairs_[pi].live) {
      nextPairs_.push_back(std::move(pairs_[pi]));
    } else {
      PairState& p = nextPairs_.emplace_back();
      p.key = t.key;
      p.a = t.a->collider;
      p.b = t.b->collider;
      p.idA = t.a->id;
      p.idB = t.b->id;
      p.trigger = t.trigger;
      if (t.trigger) {
        event(EventKind::Enter, index, p);
      } else {
        Event& e = event(EventKind::CollisionEnter, index, p);
        e.contacts.assign(contacts_.begin() + t.firstContact, contacts_.begin() + t.firstContact + t.contactCount);
      }
    }
    if (t.trigger) event(EventKind::Stay, index, nextPairs_[index]);
  }
  pairs_.swap(nextPairs_);
}

void PhysicsWorld::Dispatch() {
  for (size_t i = 0; i < events_.size(); ++i) {
    const Event& e = events_[i];
    if (e.kind == EventKind::Exit) {
      if (Collider* a = e.a.get(); a && e.b) DeliverTrigger(e.kind, a, e.b.get(), kNoPair);
      if (Collider* b = e.b.get(); b && e.a) DeliverTrigger(e.kind, b, e.a.get(), kNoPair);
      continue;
    }
    if (!PairLive(e.pair)) continue;
    pairs_[e.pair].announced = true;
    if (e.kind == EventKind::CollisionEnter) {
      DeliverCollision(e, true);
      if (PairLive(e.pair)) DeliverCollision(e, false);
      continue;
    }
    DeliverTrigger(e.kind, e.a.get(), e.b.get(), e.pair);
    if (PairLive(e.pair)) DeliverTrigger(e.kind, e.b.get(), e.a.get(), e.pair);
  }
}

const Receivers& PhysicsWorld::ReceiversOf(Receivers& list, const GameObject* go) {
  if (list.object == go && list.version == go->componentsVersion()) return list;
  list.object = go;
  list.version = go->componentsVersion();
  list.clear();
  // Only behaviours have callbacks: the layer's own colliders and bodies take none.
  constexpr uint32_t kPhysics = kHasTriggerCallbacks | kHasCollisionEnter | kHasControllerHit;
  for (const auto& c : go->components())
    if (const uint32_t callbacks = c->Info().callbacks & kPhysics)
      list.push_back({Handle(static_cast<Behaviour*>(c.get())), callbacks});
  return list;
}

void PhysicsWorld::DeliverTrigger(EventKind kind, Collider* receiver, Collider* other, uint32_t pair, Receivers* list) {
  GameObject* go = receiver->gameObject();
  if (!go->activeInHierarchy()) return;
  Receivers outside;  // a receiver out of the world keeps no list
  if (!list) list = receiver->record_ ? &receiver->record_->receivers : &outside;
  const ReceiverCopy receivers(ReceiversOf(*list, go), kHasTriggerCallbacks);
  const std::vector<Slot>& slots = ObjectTable::Slots();
  const Handle otherHandle(other);
  for (const Handle& h : receivers) {
    auto* b = static_cast<Behaviour*>(h.Get(slots));
    if (!b || !b->awoken()) continue;
    if (!go->activeInHierarchy()) return;
    // A live pair's sides are alive: a collider leaves its pairs before it goes.
    if (pair != kNoPair ? !PairLive(pair) : !otherHandle.Get(slots)) return;
    switch (kind) {
      case EventKind::Enter: b->OnTriggerEnter(*other); break;
      case EventKind::Stay: b->OnTriggerStay(*other); break;
      case EventKind::Exit: b->OnTriggerExit(*other); break;
      case EventKind::CollisionEnter: break;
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
  Receivers outside;
  const ReceiverCopy receivers(ReceiversOf(receiver->record_ ? receiver->record_->receivers : outside, go),
                               kHasCollisionEnter);
  const std::vector<Slot>& slots = ObjectTable::Slots();
  for (const Handle& h : receivers) {
    auto* b = static_cast<Behaviour*>(h.Get(slots));
    if (!b || !b->awoken()) continue;
    if (!go->activeInHierarchy() || !PairLive(e.pair)) return;
    b->OnCollisionEnter(col);
  }
}

void PhysicsWorld::RemoveRecordPairs(uint32_t id, std::vector<PairState>& out) {
  for (PairState& p : pairs_)
    if (p.live && (p.idA == id || p.idB == id)) {
      out.push_back(p);
      p.live = false;
    }
}

void PhysicsWorld::RaiseControllerHits(CharacterController* cc, std::vector<ControllerColliderHit>& hits) {
  Ref<CharacterController> self(cc);
  GameObject* go = cc->gameObject();
  Receivers outside;
  const ReceiverCopy receivers(ReceiversOf(cc->record_ ? cc->record_->receivers : outside, go), kHasControllerHit);
  if (receivers.begin() == receivers.end()) return;
  const std::vector<Slot>& slots = ObjectTable::Slots();
  for (ControllerColliderHit& hit : hits) {
    for (const Handle& h : receivers) {
      if (!self || !self->inWorld() || !go->activeInHierarchy()) return;
      if (!hit.collider) break;
      auto* b = static_cast<Behaviour*>(h.Get(slots));
      if (!b || !b->awoken()) continue;
      b->OnControllerColliderHit(hit);
    }
  }
}

}  // namespace engine::detail

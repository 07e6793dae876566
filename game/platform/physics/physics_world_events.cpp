// Contacts and events: which pairs touch after the bodies moved, how that differs from the last
// step (enter, stay, exit, collision enter), and delivering the callbacks to the behaviours, which
// may change anything; each delivery re-checks that its pair still stands.
//
// In this file, in order: Detect, Diff, PairLive, Dispatch, ReceiversOf, DeliverTrigger, VelocityOf,
// DeliverCollision, RemoveRecordPairs, RaiseControllerHits.
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/physics/bullet_math.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/physics_world_internal.h"

namespace engine::detail {
namespace {

// Solid pairs closer than this touch: a moving body comes to rest just short of what it hits.
constexpr float kContactOffset = 0.01f;

}  // namespace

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

std::shared_ptr<const Receivers> PhysicsWorld::ReceiversOf(std::shared_ptr<Receivers>& slot, const GameObject* go) {
  const auto& components = go->components();
  if (slot) {
    const std::vector<uint64_t>& ids = slot->components;
    bool same = ids.size() == components.size();
    for (size_t i = 0; same && i < ids.size(); ++i) same = components[i]->GetInstanceID() == ids[i];
    if (same) return slot;
  }
  if (!slot || slot.use_count() > 1) slot = std::make_shared<Receivers>();
  Receivers& list = *slot;
  list.components.clear();
  list.behaviours.clear();
  for (const auto& c : components) {
    list.components.push_back(c->GetInstanceID());
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) list.behaviours.emplace_back(b);
  }
  return slot;
}

void PhysicsWorld::DeliverTrigger(EventKind kind, Collider* receiver, Collider* other, uint64_t key, uint32_t idA,
                                  uint32_t idB, bool checkPair, std::shared_ptr<Receivers>* list) {
  GameObject* go = receiver->gameObject();
  if (!go->activeInHierarchy()) return;
  std::shared_ptr<Receivers> outside;  // a receiver out of the world keeps no list
  if (!list) list = receiver->record_ ? &receiver->record_->receivers : &outside;
  const std::shared_ptr<const Receivers> receivers = ReceiversOf(*list, go);
  Ref<Collider> otherRef(other);
  for (const Ref<Behaviour>& ref : receivers->behaviours) {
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
  std::shared_ptr<Receivers> outside;
  const std::shared_ptr<const Receivers> receivers =
      ReceiversOf(receiver->record_ ? receiver->record_->receivers : outside, go);
  for (const Ref<Behaviour>& ref : receivers->behaviours) {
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
  std::shared_ptr<Receivers> outside;
  const std::shared_ptr<const Receivers> receivers = ReceiversOf(cc->record_ ? cc->record_->receivers : outside, go);
  for (ControllerColliderHit& hit : hits) {
    for (const Ref<Behaviour>& ref : receivers->behaviours) {
      if (!self || !self->inWorld() || !go->activeInHierarchy()) return;
      if (!hit.collider) break;
      Behaviour* b = ref.get();
      if (!b || !b->awoken()) continue;
      b->OnControllerColliderHit(hit);
    }
  }
}

}  // namespace engine::detail

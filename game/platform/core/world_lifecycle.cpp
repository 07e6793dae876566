// The lifecycle's bookkeeping: the dispatch lists a behaviour sits in, Awake and OnEnable, and
// what a change of activation does down a tree. The order of callbacks is the game's contract
// (component.h); keep it exact.

#include <algorithm>

#include "platform/core/describe.h"
#include "platform/core/world_internal.h"

namespace engine {

// Keeps each behaviour's places in the dispatch lists and the start queue, and runs its callbacks
// when it wakes or its activation changes. Register enters it in the lists, Awaken runs Awake and
// OnEnable, and Start is left to the frame, which looks at places marked by MarkStartCandidate.
// PropagateActive settles the flags of a whole tree before it runs a callback. Since callbacks may
// destroy anything, loops hold Refs and test them again after each call.
void World::Register(Component* c) {
  auto* b = c->isBehaviour_ ? static_cast<Behaviour*>(c) : nullptr;
  if (!b) return;
  uint32_t cb = c->Info().callbacks;
  // Must stay in the order of ListKind, as the same index picks the flag and the list.
  const uint32_t flags[kListCount] = {kHasUpdate, kHasFixedUpdate, kHasLateUpdate, kHasOnGUI};
  if (b->slotIndex() >= listPlaces.size()) listPlaces.resize(size_t(b->slotIndex()) + 1);
  ListPlaces& places = listPlaces[b->slotIndex()];
  for (int k = 0; k < kListCount; ++k) {
    if (!(cb & flags[k])) continue;
    places.at[k] = uint32_t(lists[k].size());
    lists[k].push_back(b);
  }
  b->startQueued_ = true;
  places.start = uint32_t(startQueue.size());
  startQueue.push_back(b);
  MarkStartCandidate(b);
  ++startsEpoch;
}

// The startCandidate flag keeps a place from being listed twice. A behaviour that has started is
// no longer queued, so marking it does nothing.
void World::MarkStartCandidate(Behaviour* b) {
  if (!b->startQueued_) return;
  ListPlaces& places = listPlaces[b->slotIndex()];
  if (places.startCandidate) return;
  places.startCandidate = true;
  startCandidates.push_back(places.start);
}

void World::Unregister(Component* c) {
  if (!c->isBehaviour_) return;
  auto* b = static_cast<Behaviour*>(c);
  b->runnable_ = false;
  if (b->slotIndex() < listPlaces.size()) {
    ListPlaces& places = listPlaces[b->slotIndex()];
    for (int k = 0; k < kListCount; ++k) {
      if (places.at[k] == kNoPlace) continue;
      // Nulled rather than erased: a RunList may be walking this list by index, and the places
      // stored for other behaviours stay right.
      lists[k][places.at[k]] = nullptr;
      ++deadInLists[k];
      places.at[k] = kNoPlace;
    }
  }
  if (b->startQueued_) {  // a candidate's place in the queue is left empty: a look passes it by
    ListPlaces& places = listPlaces[b->slotIndex()];
    startQueue[places.start] = nullptr;
    ++startQueueHoles;
    places.start = kNoPlace;
    places.startCandidate = false;
    b->startQueued_ = false;
  }
  StopAllRoutines(b);
  for (DelayedCall& d : delayed)
    if (d.owner == b) d.cancelled = true;
}

void World::Awaken(Component* c) {
  if (c->awoken_ || !c->gameObject_->activeInHierarchy_) return;
  // Set before Awake runs, so an Awake that toggles its own object cannot be entered twice.
  c->awoken_ = true;
  ++startsEpoch;
  if (!c->isBehaviour_) return;
  auto* b = static_cast<Behaviour*>(c);
  MarkStartCandidate(b);
  RefBase alive(b);
  b->Awake();
  // Awake may have disabled, deactivated or destroyed the behaviour, so each condition is read
  // afresh before OnEnable.
  if (alive.GetObject() && b->enabled_ && b->gameObject_->activeInHierarchy_ && !b->destroyQueued_) b->OnEnable();
  if (alive.GetObject()) UpdateRunnable(b);
}

void World::AwakenObject(GameObject* go) {
  std::vector<Ref<Component>> comps;
  comps.reserve(go->components_.size());
  // A snapshot, since callbacks may change components_. Components added meanwhile are woken by
  // AddComponent or by the scope they were added in.
  for (auto& c : go->components_) comps.emplace_back(c.get());
  for (auto& r : comps)
    if (Component* c = r.get()) {
      // An earlier callback may have switched the object off again; the rest then wait for its
      // next activation.
      if (!go->activeInHierarchy_) return;
      if (!c->awoken_) {
        Awaken(c);
      } else if (c->isBehaviour_) {
        auto* b = static_cast<Behaviour*>(c);
        if (b->enabled_ && !b->destroyQueued_) b->OnEnable();
        if (r.get()) UpdateRunnable(b);
      }
    }
}

void World::DisableObject(GameObject* go) {
  std::vector<Ref<Component>> comps;
  for (auto& c : go->components_) comps.emplace_back(c.get());
  for (auto& r : comps) {
    Component* c = r.get();
    if (!c || !c->isBehaviour_) continue;
    auto* b = static_cast<Behaviour*>(c);
    // The flag drops and routines stop before OnDisable, so that callback already sees its own
    // routines stopped.
    UpdateRunnable(b);
    if (b->routineCount_) StopAllRoutines(b);
    if (b->awoken_ && b->enabled_) b->OnDisable();
  }
}

template <class F>
void World::Collect(GameObject* root, F&& fn) {
  // The parent comes before its children, which PropagateActive needs because a child's state is
  // worked out from its parent's new one.
  fn(root);
  for (size_t i = 0; i < root->transform_->children_.size(); ++i)
    Collect(root->transform_->children_[i]->gameObject_, fn);
}

void World::PropagateActive(GameObject* root) {
  std::vector<GameObject*> turnedOn, turnedOff;
  Collect(root, [&](GameObject* go) {
    Transform* p = go->transform_->parent_;
    bool now = go->activeSelf_ && (p ? p->gameObject_->activeInHierarchy_ : true);
    // A child that is off by itself stays false when its parent turns off, so it gets no
    // OnDisable.
    if (now == go->activeInHierarchy_) return;
    go->activeInHierarchy_ = now;
    ++startsEpoch;
    if (now)
      for (auto& c : go->components_)
        if (c->isBehaviour_) MarkStartCandidate(static_cast<Behaviour*>(c.get()));
    (now ? turnedOn : turnedOff).push_back(go);
  });
  // No callbacks during construction: objects turned on are left to the awake queue, but those
  // turned off must still lose runnable_.
  if (constructing > 0) {
    for (GameObject* go : turnedOff)
      for (auto& c : go->components_)
        if (c->isBehaviour_) UpdateRunnable(static_cast<Behaviour*>(c.get()));
    return;
  }
  std::vector<Ref<GameObject>> on(turnedOn.begin(), turnedOn.end());
  std::vector<Ref<GameObject>> off(turnedOff.begin(), turnedOff.end());
  // Everything turned off is handled before anything turned on. The flag is tested again because
  // an earlier callback may have reversed the change.
  for (auto& r : off)
    if (GameObject* go = r.get(); go && !go->activeInHierarchy_) DisableObject(go);
  for (auto& r : on)
    if (GameObject* go = r.get(); go && go->activeInHierarchy_) AwakenObject(go);
}

Component::~Component() = default;
Behaviour::~Behaviour() = default;

void Behaviour::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  World& w = World::Get();
  ++w.startsEpoch;
  if (value) w.MarkStartCandidate(this);
  GameObject* go = gameObject();
  // During construction or before Awake the new value is just stored; Awaken reads it later to
  // decide on OnEnable.
  if (awoken() && go->activeInHierarchy() && !destroyPending() && w.constructing == 0) {
    RefBase alive(this);
    if (value) OnEnable();
    else OnDisable();
    if (!alive.GetObject()) return;
  }
  World::UpdateRunnable(this);
}

}  // namespace engine

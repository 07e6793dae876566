// Removal: Destroy queues an object or a component, which goes at the end of the frame (or once
// its delay has passed) with OnDisable and OnDestroy; until then it is still found and counted.

#include <algorithm>

#include "platform/core/debug.h"
#include "platform/core/time.h"
#include "platform/core/world_internal.h"

namespace engine {

void Object::Destroy(Object* obj, float delay) { World::Get().QueueDestroy(obj, delay); }

// A zero or negative delay queues at once. destroyQueued_ keeps an object or component from
// entering the queue twice, so its callbacks are not run for a second request.
void World::QueueDestroy(Object* obj, float delay) {
  if (!obj) return;
  // The timed entry leaves destroyQueued_ unset, so an immediate Destroy can still overtake it.
  // ProcessDestroyQueue later calls back here with delay 0, which takes the other path and so
  // cannot grow timedDestroys while it is being walked.
  if (delay > 0) {
    timedDestroys.push_back({RefBase(obj), Time::time + double(delay)});
    return;
  }
  if (obj->IsGameObject()) {
    auto* go = static_cast<GameObject*>(obj);
    if (go->destroyQueued_) return;
    go->destroyQueued_ = true;
  } else {
    auto* c = static_cast<Component*>(obj);
    if (c->destroyQueued_) return;
    if (c == c->gameObject_->transform_) {
      Debug::LogError("A Transform cannot be removed from its object; destroy the object instead.");
      return;
    }
    c->destroyQueued_ = true;
  }
  destroyQueue.push_back(RefBase(obj));
}

void World::DestroyComponentNow(Component* c) {
  GameObject* go = c->gameObject_;
  // Either callback may end this very component, so the weak reference is tested after each one
  // before c is touched again.
  RefBase alive(c);
  if (c->isBehaviour_) {
    auto* b = static_cast<Behaviour*>(c);
    bool wasActive = b->awoken_ && b->enabled_ && go->activeInHierarchy_;
    b->runnable_ = false;
    if (wasActive) b->OnDisable();
    if (alive.GetObject() && b->awoken_) b->OnDestroy();
  }
  if (!alive.GetObject()) return;
  Unregister(c);
  auto& comps = go->components_;
  for (auto it = comps.begin(); it != comps.end(); ++it)
    if (it->get() == c) {
      // Ownership is moved out first, so the destructor runs only after the list is whole again
      // and its version has changed.
      std::unique_ptr<Component> doomed = std::move(*it);
      comps.erase(it);
      ++go->componentsVersion_;
      break;
    }
}

void World::DestroyObjectNow(GameObject* root) {
  std::vector<GameObject*> tree;
  Subtree(root, tree);
  // Callbacks can delete members of the tree. From the first callback on, the raw pointers in tree
  // are stale, and only these references are used until the tree is gathered again.
  std::vector<Ref<GameObject>> refs(tree.begin(), tree.end());
  // Deactivate first, so nothing below starts routines or receives updates during the callbacks.
  std::vector<bool> wasActive(tree.size());
  for (size_t i = 0; i < tree.size(); ++i) {
    wasActive[i] = tree[i]->activeInHierarchy_;
    tree[i]->activeInHierarchy_ = false;
    tree[i]->destroyQueued_ = true;
    for (auto& c : tree[i]->components_)
      if (c->isBehaviour_) {
        auto* b = static_cast<Behaviour*>(c.get());
        b->runnable_ = false;
        StopAllRoutines(b);
      }
  }
  for (size_t i = 0; i < refs.size(); ++i) {
    GameObject* go = refs[i].get();
    if (!go || !wasActive[i]) continue;
    // A callback may add or remove components, which would invalidate a loop over components_
    // itself, so the loop runs over a copy of weak references.
    std::vector<Ref<Component>> comps;
    for (auto& c : go->components_) comps.emplace_back(c.get());
    for (auto& r : comps)
      if (Component* c = r.get(); c && c->isBehaviour_) {
        auto* b = static_cast<Behaviour*>(c);
        if (b->awoken_ && b->enabled_) b->OnDisable();
      }
  }
  // OnDestroy starts only after OnDisable has run across the whole tree, and it also reaches
  // awoken behaviours that were inactive or disabled.
  for (auto& ref : refs) {
    GameObject* go = ref.get();
    if (!go) continue;
    std::vector<Ref<Component>> comps;
    for (auto& c : go->components_) comps.emplace_back(c.get());
    for (auto& r : comps)
      if (Component* c = r.get(); c && c->isBehaviour_ && c->awoken_) static_cast<Behaviour*>(c)->OnDestroy();
  }
  GameObject* r0 = refs[0].get();
  if (!r0) return;
  // Whatever a callback moved out of the tree survives; the rest goes now.
  tree.clear();
  Subtree(r0, tree);
  if (Transform* p = r0->transform_->parent_) {
    auto& ch = p->children_;
    ch.erase(std::remove(ch.begin(), ch.end(), r0->transform_), ch.end());
    r0->transform_->parent_ = nullptr;
  }
  for (GameObject* go : tree) {
    for (auto& c : go->components_) Unregister(c.get());
    UnindexTag(go, go->tag_);
    // The slot is emptied, not erased, so the worldIndex_ of other objects stays right and loops
    // over objects keep their place. Compact closes the holes later.
    objects[go->worldIndex_] = nullptr;
    ++nullObjects;
  }
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) delete *it;
}

void World::ProcessDestroyQueue() {
  for (auto& t : timedDestroys)
    if (t.due <= Time::time && t.target.GetObject()) {
      QueueDestroy(t.target.GetObject(), 0);
      t.target.Reset();
    }
  std::erase_if(timedDestroys, [](const TimedDestroy& t) { return !t.target.GetObject(); });
  // Callbacks may queue more work, which is handled in this same call. The guard ends a chain that
  // never dries up.
  int guard = 0;
  while (!destroyQueue.empty() && guard++ < 1000000) {
    RefBase r = destroyQueue.front();
    destroyQueue.pop_front();
    Object* o = r.GetObject();
    if (!o) continue;
    if (o->IsGameObject()) DestroyObjectNow(static_cast<GameObject*>(o));
    else DestroyComponentNow(static_cast<Component*>(o));
  }
}

void World::Compact() {
  // With 65 holes, 65 * 4 = 260, so a list of 200 slots is packed and one of 300 is left alone.
  if (nullObjects > 64 && nullObjects * 4 > objects.size()) {
    size_t j = 0;
    for (GameObject* go : objects)
      if (go) {
        go->worldIndex_ = j;
        objects[j++] = go;
      }
    objects.resize(j);
    nullObjects = 0;
  }
  for (int k = 0; k < kListCount; ++k) {
    if (deadInLists[k] <= 64 || deadInLists[k] * 8 <= lists[k].size()) continue;
    size_t j = 0;
    for (Behaviour* b : lists[k])
      if (b) {
        // Behaviours find their list position through listPlaces, so it must change together with
        // the move. Since j never passes the read position, packing in place loses nothing.
        listPlaces[b->slotIndex()].at[k] = uint32_t(j);
        lists[k][j++] = b;
      }
    lists[k].resize(j);
    deadInLists[k] = 0;
  }
}

}  // namespace engine

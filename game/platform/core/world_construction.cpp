// Construction: scopes that hold Awake back until every object of a load or a copy exists,
// content templates, and Instantiate.

#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/core/world_internal.h"

namespace engine {

// Builds objects in bulk and delays Awake until the whole group exists. While a ConstructionScope
// is open, AddComponent puts new components in awakeQueue, and the close of the outermost scope
// wakes them in the order they were added. InstantiateImpl clones a tree inside such a scope, then
// remaps references, so an Awake in the copy finds every object in place. Templates hang under an
// inactive holder in their own scene, which keeps them from waking.
void World::EndConstruction() {
  if (--constructing > 0) return;
  // The queue is swapped out first because an Awake may instantiate and so fill and drain
  // awakeQueue again during this loop.
  std::vector<Ref<Component>> queue;
  queue.swap(awakeQueue);
  // A component on an inactive object is dropped here; PropagateActive wakes it when its object
  // turns active.
  for (auto& r : queue)
    if (Component* c = r.get(); c && !c->awoken_ && c->gameObject_->activeInHierarchy_) Awaken(c);
}

GameObject* World::MakeTemplateRoot(const std::string& name) {
  if (!templateHolder) {
    templateHolder = NewObject("Templates", &templateScene);
    templateHolder->activeSelf_ = false;
    templateHolder->activeInHierarchy_ = false;
  }
  // The root's activeInHierarchy_ is cleared but its activeSelf_ is not touched. CloneTree copies
  // activeSelf, so a copy does not inherit the holder's inactive state.
  GameObject* go = NewObject(name, &templateScene);
  go->activeInHierarchy_ = false;
  go->transform_->parent_ = templateHolder->transform_;
  templateHolder->transform_->children_.push_back(go->transform_);
  return go;
}

GameObject* Engine::CreateTemplateRoot(const std::string& name) { return World::Get().MakeTemplateRoot(name); }

// Scopes nest by count: two of them take it 1, 2, 1, 0, and the queue runs at 0.
ConstructionScope::ConstructionScope() { ++World::Get().constructing; }
ConstructionScope::~ConstructionScope() { World::Get().EndConstruction(); }

namespace {
GameObject* CloneTree(World& w, const GameObject* src, Transform* parent, Scene* scene, RefRemap& remap,
                      std::vector<Component*>& made) {
  GameObject* dst = w.NewObject(src->name, scene);
  dst->SetTag(src->tag());
  dst->layer = src->layer;
  Transform* st = src->transform();
  Transform* dt = dst->transform();
  dt->SetLocalPosition(st->localPosition());
  dt->SetLocalRotation(st->localRotation());
  dt->SetLocalScale(st->localScale());
  if (parent) dt->SetParent(parent, false);
  dst->SetActive(src->activeSelf());
  remap.Add(src, dst);
  remap.Add(st, dt);
  const auto& comps = src->components();
  // Starts at 1 because NewObject puts the Transform first, and its values were copied above.
  for (size_t i = 1; i < comps.size(); ++i) {
    const Component* c = comps[i].get();
    Component* nc = dst->AddComponent(c->Info());
    if (!nc) continue;
    CopyFields(c->Info(), *nc, *c);
    if (auto* sb = dynamic_cast<const Behaviour*>(c)) static_cast<Behaviour*>(nc)->SetEnabled(sb->enabled());
    remap.Add(c, nc);
    made.push_back(nc);
  }
  for (Transform* child : st->children()) CloneTree(w, child->gameObject(), dt, scene, remap, made);
  return dst;
}

GameObject* InstantiateImpl(const GameObject* original, Transform* parent, const Vector3* position,
                            const Quaternion* rotation) {
  if (!original) {
    Debug::LogError("Instantiate: the original is missing (an unset or destroyed template reference).");
    return nullptr;
  }
  World& w = World::Get();
  GameObject* copy;
  {
    ConstructionScope scope;
    RefRemap remap;
    std::vector<Component*> made;
    Scene* scene = parent ? parent->gameObject()->scene() : &w.activeScene;
    // Cloned without the parent, then attached: if the parent lies inside the original, attaching
    // earlier would add the copy to the children still being walked.
    copy = CloneTree(w, original, nullptr, scene, remap, made);
    copy->name = original->name + "(Clone)";
    if (parent) copy->transform()->SetParent(parent, false);
    if (position) copy->transform()->SetPosition(*position);
    if (rotation) copy->transform()->SetRotation(*rotation);
    remap.Seal();
    // A second pass, since a field may refer to an object cloned later than its owner.
    for (Component* c : made)
      for (const FieldInfo* f : c->Info().AllFields())
        if (f->type->remap) f->type->remap(f->Ptr(static_cast<void*>(c)), remap);
    // The construction scope runs Awake and OnEnable for the active part of the copy as it closes.
  }
  return copy;
}
}  // namespace

GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
  return InstantiateImpl(original, parent, &position, &rotation);
}

GameObject* Instantiate(const GameObject* original) { return InstantiateImpl(original, nullptr, nullptr, nullptr); }

GameObject* Instantiate(const GameObject* original, Transform* parent) {
  return InstantiateImpl(original, parent, nullptr, nullptr);
}

}  // namespace engine

// Objects: creation, tags and their index, finds, and messages by name.

#include <algorithm>

#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/core/world_internal.h"

namespace engine {

// Creates objects and their components, and finds them by name, tag or type. NewObject gives each
// object its Transform and an entry in the world's object list; AddComponent registers a component
// and then wakes it, queues it or leaves it asleep, depending on construction and activity. Tags
// other than "Untagged" are kept in an index that SetTag updates, so tag searches avoid a full
// scan. The finds return objects active in the hierarchy, and messages go to components through a
// snapshot of Refs.
GameObject* World::NewObject(const std::string& name, Scene* scene) {
  auto* go = new GameObject(name);
  go->scene_ = scene;
  go->inWorld_ = true;
  go->worldIndex_ = objects.size();
  objects.push_back(go);
  // Built here rather than by AddComponent, so it is never registered or woken, and it takes the
  // first place in components_, which CloneTree relies on.
  auto* t = new Transform();
  t->gameObject_ = go;
  t->transform_ = t;
  t->awoken_ = true;
  go->transform_ = t;
  go->components_.emplace_back(t);
  ++go->componentsVersion_;
  go->activeInHierarchy_ = true;
  return go;
}

void World::IndexTag(GameObject* go, const std::string& tag) {
  // Untagged objects stay out of the index, which is why searches for that tag scan the whole
  // object list.
  if (tag != "Untagged") tagIndex[tag].push_back(go);
}

void World::UnindexTag(GameObject* go, const std::string& tag) {
  if (tag == "Untagged") return;
  auto it = tagIndex.find(tag);
  if (it == tagIndex.end()) return;
  auto& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), go), v.end());
  // An emptied entry is dropped, so the index does not keep a key for every tag once used.
  if (v.empty()) tagIndex.erase(it);
}

void World::Subtree(GameObject* root, std::vector<GameObject*>& out) {
  out.push_back(root);
  for (Transform* c : root->transform_->children_) Subtree(c->gameObject_, out);
}

void World::SetSceneOfTree(GameObject* root, Scene* scene) {
  std::vector<GameObject*> all;
  Subtree(root, all);
  for (GameObject* go : all) go->scene_ = scene;
}

GameObject::GameObject(std::string n) : name(std::move(n)) {}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(const std::string& name, Transform* parent) {
  World& w = World::Get();
  // A child is created in its parent's scene, so one made under a template belongs to the template
  // scene too.
  GameObject* go = w.NewObject(name, parent ? parent->gameObject()->scene_ : &w.activeScene);
  if (parent) go->transform_->SetParent(parent, false);
  return go;
}

void GameObject::SetTag(const std::string& t) {
  if (t == tag_) return;
  World& w = World::Get();
  // Must run while tag_ still holds the old value, since that is the key the object is filed
  // under. An empty string is stored as "Untagged".
  if (inWorld_) w.UnindexTag(this, tag_);
  tag_ = t.empty() ? "Untagged" : t;
  if (inWorld_) w.IndexTag(this, tag_);
}

void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  // Under an inactive parent this changes no object's activeInHierarchy_, so no callbacks run
  // until the parent is activated.
  World::Get().PropagateActive(this);
}

Component* GameObject::AddComponent(const ClassInfo& info) {
  // An object has one Transform, so asking for another returns the one it has.
  if (&info == &Transform::StaticInfo()) return transform_;
  if (!info.create) {
    Debug::LogError("AddComponent: \"" + info.name + "\" is abstract; add one of its concrete classes.");
    return nullptr;
  }
  World& w = World::Get();
  Component* c = info.create();
  c->gameObject_ = this;
  c->transform_ = transform_;
  components_.emplace_back(c);
  ++componentsVersion_;
  // Registered before waking: Awaken marks the behaviour as a start candidate, which needs its
  // place in the start queue.
  w.Register(c);
  // On an inactive object outside construction neither branch runs, and AwakenObject wakes the
  // component on activation.
  if (w.constructing > 0) w.awakeQueue.emplace_back(c);
  else if (activeInHierarchy_) w.Awaken(c);
  return c;
}

Component* GameObject::GetComponent(const ClassInfo& info) const {
  for (const auto& c : components_)
    if (c->Info().IsA(info)) return c.get();
  return nullptr;
}

Component* GameObject::GetComponent(std::string_view typeName) const {
  const ClassInfo* info = ClassInfo::Find(typeName);
  return info ? GetComponent(*info) : nullptr;
}

void GameObject::SendMessage(std::string_view op) { SendMessage(op, OpArg{}); }

void GameObject::SendMessage(std::string_view op, const OpArg& arg) {
  if (!activeInHierarchy_) return;
  std::vector<Ref<Component>> comps;
  // The operation may add or destroy components, so Refs are walked instead of components_. One
  // added by the message does not receive it.
  for (auto& c : components_) comps.emplace_back(c.get());
  for (auto& r : comps)
    if (Component* c = r.get()) CallOp(*c, op, arg);
}

void GameObject::BroadcastMessage(std::string_view op) { BroadcastMessage(op, OpArg{}); }

void GameObject::BroadcastMessage(std::string_view op, const OpArg& arg) {
  std::vector<GameObject*> tree;
  // The tree is gathered before the first message, so objects parented in by a handler are not
  // reached. Inactive ones are gathered too, but SendMessage turns them away.
  World::Subtree(this, tree);
  std::vector<Ref<GameObject>> refs(tree.begin(), tree.end());
  for (auto& r : refs)
    if (GameObject* go = r.get()) go->SendMessage(op, arg);
}

GameObject* GameObject::Find(std::string_view name) {
  World& w = World::Get();
  size_t slash = name.find('/');
  if (slash == std::string_view::npos) {
    for (GameObject* go : w.objects)
      if (go && go->activeInHierarchy_ && go->name == name) return go;
    return nullptr;
  }
  std::string_view head = name.substr(0, slash), rest = name.substr(slash + 1);
  // For "/Root/Child" the first slash is at 0, so head is empty and rest is "Root/Child"; the
  // split below gives "Root" and "Child". For "/Root" rest ends up empty and the root itself is
  // the answer.
  if (head.empty()) {  // "/Root/Child"
    size_t s2 = rest.find('/');
    head = rest.substr(0, s2);
    rest = s2 == std::string_view::npos ? std::string_view{} : rest.substr(s2 + 1);
  }
  for (GameObject* go : w.objects) {
    // The first part of a path has to name an object without a parent. If several roots share the
    // name, each is tried until one has an active object at the rest of the path.
    if (!go || go->transform_->parent_ || !go->activeInHierarchy_ || go->name != head) continue;
    Transform* t = rest.empty() ? go->transform_ : go->transform_->Find(rest);
    if (t && t->gameObject()->activeInHierarchy_) return t->gameObject();
  }
  return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  World& w = World::Get();
  if (tag == "Untagged") {
    for (GameObject* go : w.objects)
      if (go && go->activeInHierarchy_ && go->tag_ == tag) return go;
    return nullptr;
  }
  auto it = w.tagIndex.find(std::string(tag));
  if (it == w.tagIndex.end()) return nullptr;
  // Entries are used without a null check, so an object must leave the index before it is deleted.
  for (GameObject* go : it->second)
    if (go->activeInHierarchy_) return go;
  return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  World& w = World::Get();
  std::vector<GameObject*> out;
  if (tag == "Untagged") {
    for (GameObject* go : w.objects)
      if (go && go->activeInHierarchy_ && go->tag_ == tag) out.push_back(go);
    return out;
  }
  auto it = w.tagIndex.find(std::string(tag));
  if (it == w.tagIndex.end()) return out;
  for (GameObject* go : it->second)
    if (go->activeInHierarchy_) out.push_back(go);
  return out;
}

Component* FindObjectOfType(const ClassInfo& info) {
  for (GameObject* go : World::Get().objects) {
    // Tests the object's activity, not the component's enabled flag, so disabled behaviours are
    // found as well.
    if (!go || !go->activeInHierarchy()) continue;
    for (const auto& c : go->components())
      if (c->Info().IsA(info)) return c.get();
  }
  return nullptr;
}

std::vector<Component*> FindObjectsOfType(const ClassInfo& info) {
  std::vector<Component*> out;
  for (GameObject* go : World::Get().objects) {
    if (!go || !go->activeInHierarchy()) continue;
    for (const auto& c : go->components())
      if (c->Info().IsA(info)) out.push_back(c.get());
  }
  return out;
}

// Descriptions of the engine's own classes

const ClassInfo& Component::StaticInfo() {
  static const ClassInfo* info = detail::NewClassInfo("Component", nullptr);
  return *info;
}

const ClassInfo& Behaviour::StaticInfo() {
  static const ClassInfo* info = [] {
    // Asking for Component's description here creates it first if needed, so the base exists
    // before the class that names it.
    ClassInfo* i = detail::NewClassInfo("Behaviour", &Component::StaticInfo());
    return i;
  }();
  return *info;
}

const ClassInfo& GameObject::StaticInfo() {
  static const ClassInfo* info = detail::NewClassInfo("GameObject", nullptr);
  return *info;
}

}  // namespace engine

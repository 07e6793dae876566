// Building from a checked tree: every object and component first, then every field value read
// again into the real components (references now point at built objects). Nothing here can fail;
// the checks ran before the builder existed. Templates are built once, under the engine's
// template root, and cached until the world is reset.

#include "platform/content/loader_internal.h"

namespace engine::loading {

std::map<std::string, Ref<GameObject>>& TemplateCache() {
  static std::map<std::string, Ref<GameObject>> cache;
  return cache;
}

namespace {

struct TemplateCacheReset final : EngineSystem {
  void WorldReset() override { TemplateCache().clear(); }
};
[[maybe_unused]] const bool kTemplateCacheRegistered = [] {
  static TemplateCacheReset system;
  Engine::AddSystem(&system);
  return true;
}();

}  // namespace

void Loader::BuildScene() {
  for (Node* n : roots_) CreateObjects(n, nullptr, nullptr);
  for (Node* n : roots_) FillObjects(n);
}

GameObject* Loader::BuildTemplate(const std::string& name) {
  auto& cache = TemplateCache();
  if (auto it = cache.find(name); it != cache.end() && it->second) return it->second.get();
  auto it = templates_.find(name);
  if (it == templates_.end() || it->second.bad || !it->second.tree) return nullptr;
  ConstructionScope scope;
  GameObject* root = Engine::CreateTemplateRoot(name);
  cache[name] = root;  // before filling: the template may refer to itself
  CreateObjects(it->second.tree, nullptr, root);
  FillObjects(it->second.tree);
  return root;
}

GameObject* Loader::Realise(const Target& t) {
  GameObject* go = nullptr;
  if (!t.templ.empty()) {
    go = BuildTemplate(t.templ);
    if (go && !t.sub.empty()) {
      Transform* sub = go->transform()->Find(t.sub);
      go = sub ? sub->gameObject() : nullptr;
    }
  } else if (t.node) {
    go = t.node->built;
  }
  return go;
}

Object* Loader::RealiseObject(const Target& t) {
  GameObject* go = Realise(t);
  if (!go) return nullptr;
  if (t.part == kObject) return go;
  if (t.part == kTransform) return go->transform();
  size_t index = size_t(t.part) + 1;
  return index < go->components().size() ? go->components()[index].get() : nullptr;
}

// `useRoot`: an existing object (a template root) that becomes the tree's root.
void Loader::CreateObjects(Node* n, Transform* parent, GameObject* useRoot) {
  GameObject* go = useRoot ? useRoot : GameObject::Create(n->name, parent);
  go->name = n->name;
  go->SetTag(n->tag);
  go->layer = n->layer;
  Transform* t = go->transform();
  t->SetLocalPosition(n->position);
  t->SetLocalRotation(n->rotation);
  t->SetLocalScale(n->scale);
  go->SetActive(n->active);
  n->built = go;
  for (const Part& part : n->parts) {
    Component* c = go->AddComponent(*part.info);
    if (auto* b = dynamic_cast<Behaviour*>(c)) b->SetEnabled(part.enabled);
  }
  for (Node* child : n->children) CreateObjects(child, t, nullptr);
}

void Loader::FillObjects(Node* n) {
  ReadValues(*n, true);
  for (Node* child : n->children) FillObjects(child);
}

}  // namespace engine::loading

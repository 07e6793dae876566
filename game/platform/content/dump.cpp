/*
 * Turns live game objects into JSON in the form the content loader reads. An object is written
 * recursively: its own keys, then the components after the transform, then its children. Field
 * values go through their type's write function, with a PathWriter at hand to turn references into
 * path strings; a component reference then loses its type suffix where the loader would find the
 * same component without it. The public functions choose the starting objects and the template
 * whose inside counts as local, and numbers are tidied once, after the whole tree is written.
 */
#include "platform/content/dump.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/content/content.h"
#include "platform/core/engine.h"

namespace engine {

namespace {

bool IsTemplateObject(const GameObject* go) { return go && go->scene() && go->scene()->name() == "Templates"; }

// The template root an object belongs to: the ancestor just below the engine's template holder.
const GameObject* TemplateRootOf(const GameObject* go) {
  // Climbs while there is a grandparent, so it stops one step below the top. From Legs in
  // Holder/Enemy/Legs it moves to Enemy and stops there, because Holder has no parent.
  const Transform* t = go->transform();
  while (t->parent() && t->parent()->parent()) t = t->parent();
  return t->gameObject();
}

std::string PathBelow(const Transform* root, const Transform* t) {
  // Built from the leaf upwards by prepending names. The result is empty when t is the root
  // itself, which Write turns into "#." or a bare "@name".
  std::string path;
  for (; t && t != root; t = t->parent())
    path = path.empty() ? t->gameObject()->name : t->gameObject()->name + "/" + path;
  return path;
}

class PathWriter final : public RefWriter {
 public:
  explicit PathWriter(const GameObject* templateRoot) : templateRoot_(templateRoot) {}

  Json Write(const Object* target) override {
    if (!target) return nullptr;
    const GameObject* go = target->IsGameObject() ? static_cast<const GameObject*>(target)
                                                  : static_cast<const Component*>(target)->gameObject();
    std::string text;
    if (IsTemplateObject(go)) {
      const GameObject* root = TemplateRootOf(go);
      std::string below = PathBelow(root->transform(), go->transform());
      // Inside the template being dumped the path is local, such as "#Legs/Left"; the same object
      // seen from elsewhere becomes "@Enemy/Legs/Left".
      if (root == templateRoot_) {
        text = "#" + (below.empty() ? std::string(".") : below);
      } else {
        // The cached name is the one the loader looks up; the root's object name can differ from
        // it, since a template file may set its own "name".
        std::string name = Templates::NameOf(root);
        text = "@" + (name.empty() ? root->name : name) + (below.empty() ? "" : "/" + below);
      }
    } else {
      text = "#" + go->transform()->Path();
    }
    if (!target->IsGameObject()) text += ":" + static_cast<const Component*>(target)->Info().name;
    return text;
  }

 private:
  const GameObject* templateRoot_ = nullptr;
};

// Floats are held as doubles in JSON; write the shortest decimal that reads back as the same float.
void TidyNumbers(Json& j) {
  if (j.is_structured()) {
    for (Json& child : j) TidyNumbers(child);
    return;
  }
  if (!j.is_number_float()) return;
  double d = j.get<double>();
  float f = float(d);
  // Numbers that are not exactly a float, such as the rounded angles from EulerOf, stay as they
  // are.
  if (double(f) != d || !std::isfinite(f)) return;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  double shortest = 0;
  std::from_chars(buf, res.ptr, shortest);
  // 0.1f is held as 0.10000000149011612 and becomes 0.1, while 2.0 becomes the integer 2. Below
  // 1e15 a whole double fits int64_t exactly.
  if (shortest == std::floor(shortest) && std::fabs(shortest) < 1e15) j = int64_t(shortest);
  else j = shortest;
}

Json EulerOf(const Quaternion& q) {
  Vector3 e = q.eulerAngles();
  Json out = Json::array();
  for (float a : {e.x, e.y, e.z}) {
    double r = std::round(double(a) * 1000.0) / 1000.0;
    // An angle of 359.9996 rounds to 360 and is written as 0, the same rotation.
    if (r >= 360.0 || r == 0.0) r = 0.0;  // also turns -0 into 0
    out.push_back(r);
  }
  return out;
}

bool IsIdentity(const Quaternion& q) {
  // The sign of w is ignored because q and -q are the same rotation.
  return std::fabs(std::fabs(q.w) - 1.f) < 1e-6f && std::fabs(q.x) < 1e-6f && std::fabs(q.y) < 1e-6f &&
         std::fabs(q.z) < 1e-6f;
}

class Dumper {
 public:
  explicit Dumper(const GameObject* templateRoot) : writer_(templateRoot) {}

  Json WriteObject(const GameObject* go) {
    Json o = Json::object();
    o["name"] = go->name;
    o["tag"] = go->tag();
    o["active"] = go->activeSelf();
    o["layer"] = go->layer;
    const Transform* t = go->transform();
    o["position"] = detail::WriteVector3(t->localPosition());
    o["rotation"] = IsIdentity(t->localRotation()) ? Json::array({0, 0, 0}) : EulerOf(t->localRotation());
    o["scale"] = detail::WriteVector3(t->localScale());
    Json comps = Json::array();
    const auto& all = go->components();
    // Component 0 is the transform, already written as position, rotation and scale; the loader
    // rejects a transform listed among the components.
    for (size_t i = 1; i < all.size(); ++i) comps.push_back(WriteComponent(*all[i]));
    o["components"] = std::move(comps);
    Json children = Json::array();
    for (const Transform* child : t->children()) children.push_back(WriteObject(child->gameObject()));
    o["children"] = std::move(children);
    return o;
  }

 private:
  Json WriteComponent(const engine::Component& c) {
    const ClassInfo& info = c.Info();
    Json o = Json::object();
    o["type"] = info.name;
    if (auto* b = dynamic_cast<const Behaviour*>(&c)) o["enabled"] = b->enabled();
    for (const FieldInfo* f : info.AllFields()) {
      Json value = f->type->write(f->Ptr(static_cast<const void*>(&c)), writer_);
      // Fields of kind Any keep the ":Type" suffix, because without it the loader would resolve
      // them to the object.
      if (f->type->refKind == RefKind::Component)
        value = ShortRef(value, f->type->refClass ? f->type->refClass() : nullptr, c, *f);
      o[f->name] = std::move(value);
    }
    return o;
  }

  // A component reference is written "#path" when the component is the first of the field's type
  // on its object, as a hand-written file would have it.
  Json ShortRef(const Json& value, const ClassInfo* want, const engine::Component& owner, const FieldInfo& f) {
    if (!want || !value.is_string()) return value;
    const auto* ref = static_cast<const RefBase*>(f.Ptr(static_cast<const void*>(&owner)));
    const engine::Object* target = ref->GetObject();
    if (!target || target->IsGameObject()) return value;
    const auto* comp = static_cast<const engine::Component*>(target);
    if (comp->gameObject()->GetComponent(*want) != comp) return value;
    std::string s = value.get<std::string>();
    // The type was appended last, so the cut is at the last colon: "#HUD/Pause:Button" becomes
    // "#HUD/Pause".
    return s.substr(0, s.rfind(':'));
  }

  PathWriter writer_;
};

Json DumpRoots(const std::vector<GameObject*>& roots) {
  Dumper dumper(nullptr);
  Json list = Json::array();
  for (const GameObject* go : roots) list.push_back(dumper.WriteObject(go));
  TidyNumbers(list);
  return list;
}

}  // namespace

Json DumpObject(const GameObject* go) {
  if (!go) return nullptr;
  // Any object inside a template may be dumped, not just its root; references within that template
  // still come out as "#" paths.
  Dumper dumper(IsTemplateObject(go) ? TemplateRootOf(go) : nullptr);
  Json out = dumper.WriteObject(go);
  TidyNumbers(out);
  return out;
}

Json DumpScene(const Scene& scene) {
  Json out = Json::object();
  out["objects"] = DumpRoots(scene.GetRootGameObjects());
  return out;
}

Json DumpScene() { return DumpScene(SceneManager::GetActiveScene()); }

Json DumpPersistent() {
  std::vector<GameObject*> roots;
  const Scene* active = &SceneManager::GetActiveScene();
  // Chosen by exclusion: objects without a parent whose scene is not the active one.
  for (GameObject* go : Engine::AllObjects())
    if (!go->transform()->parent() && go->scene() != active) roots.push_back(go);
  return DumpRoots(roots);
}

}  // namespace engine

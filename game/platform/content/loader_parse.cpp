// Reading content files: JSON text to a checked tree of nodes. Objects keep their keys (name, tag,
// transform), components their type and their field values as written (read later, when every
// node exists); template instances are expanded in place, with their overrides added to the
// template's own values.
//
//   KeyReader, ReadKey     object-level keys through the same codecs as fields
//   Loader::ParseDoc       text to JSON, with the depth checked
//   Loader::ParseScene     {"objects": [...]}, then every value checked
//   Loader::TemplateDoc    a template's file, read once
//   Loader::ParseObject    an object and its keys
//   Loader::ParseInstance  {"template": "@Name", ...}: the template's tree, then the instance's keys
//   Loader::ParseChildren, ParseComponents, ParseComponent
//   Loader::ParseOverrides, ParseOverride

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/content/loader_internal.h"

namespace engine::loading {

namespace {

// Reads object-level keys (position, tag...) through the same codecs as fields.
class KeyReader final : public FieldReader {
 public:
  // The reader holds references, not copies, so the loader and both strings must outlive it.
  // ReadKey meets this by using a reader for a single call.
  KeyReader(Loader& loader, const std::string& file, const std::string& object)
      : loader_(loader), file_(file), object_(object) {}
  void Error(const std::string& message) override { loader_.Problem(file_, object_, SubPath(), message); }
  // Object-level keys carry no references, so nothing is resolved here and the reference is simply
  // left empty.
  void ReadRef(RefBase& ref, const Json&, const TypeOps&) override { ref.Reset(); }

 private:
  Loader& loader_;
  const std::string& file_;
  const std::string& object_;
};

// Runs the codec for T on a copy that starts from the current value and assigns it back only on
// success. A bad value therefore leaves `out` as it was: the default for a plain object, the
// template's value for an instance. The codec reports its problems through the KeyReader, under
// the pushed key.
template <class T>
bool ReadKey(Loader& loader, T& out, const Json& j, const std::string& key, const std::string& file,
             const std::string& object) {
  KeyReader r(loader, file, object);
  r.Push(key);
  T value = out;
  if (!TypeOf<T>().read(&value, j, r)) return false;
  out = value;
  return true;
}

}  // namespace

std::shared_ptr<const Doc> Loader::ParseDoc(const std::string& label, const std::string& text) {
  auto doc = std::make_shared<Doc>();
  doc->file = label;
  try {
    doc->json = Json::parse(text, nullptr, true, true);
  } catch (const Json::exception& e) {
    Problem(label, "", "", "invalid JSON: " + JsonErrorText(e));
    return nullptr;
  }
  if (JsonDepth(doc->json) > kMaxJsonDepth) {
    Problem(label, "", "", "values nest more than " + std::to_string(kMaxJsonDepth) + " levels deep; flatten the file");
    return nullptr;
  }
  // docs_ keeps each document alive for the loader, because parsed Values hold raw pointers into
  // its JSON and are read long after parsing. A document that failed above is never stored.
  docs_.push_back(doc);
  return doc;
}

void Loader::ParseScene(const Doc& doc) {
  const Json& j = doc.json;
  if (!j.is_object()) {
    Problem(doc.file, "", "", "a scene file is {\"objects\": [ ... ]}, got " + Short(j));
    return;
  }
  // Sites made while parsing point to sceneScope_, and scene references are looked up from its
  // roots, so it is tied to roots_ before any value is read.
  sceneScope_.roots = &roots_;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() != "objects") {
      Problem(doc.file, "", it.key(), "unknown key; a scene file has only \"objects\"");
      continue;
    }
    if (!it->is_array()) {
      Problem(doc.file, "", "objects", "expected a list of objects, got " + Short(*it));
      continue;
    }
    for (size_t i = 0; i < it->size(); ++i)
      if (Node* n =
              ParseObject((*it)[i], nullptr, doc.file, &sceneScope_, "", 0, "", "objects[" + std::to_string(i) + "]")) {
        roots_.push_back(n);
        // Named may have indexed this list by name, keyed by its address. Adding a root makes that
        // index stale, so it is dropped and rebuilt on the next lookup.
        names_.erase(&roots_);
      }
  }
  // Values are checked only once every root is in place, since a reference in the first object may
  // name the last one.
  for (Node* n : roots_) CheckTree(n);
  scratch_.clear();
}

std::shared_ptr<const Doc> Loader::TemplateDoc(const std::string& name) {
  auto it = templateDocs_.find(name);
  if (it != templateDocs_.end()) return it->second.doc;
  // The entry is made before the file is read, so a failed read is remembered too and later calls
  // return the null doc without touching the disk again.
  TemplateDocEntry& e = templateDocs_[name];
  std::string text;
  std::string file = TemplateFile(name);
  if (!ReadFile(file, text)) return nullptr;
  // Set before parsing, so a file that exists but holds invalid JSON still counts as existing.
  // TemplateProblem then says the template has problems instead of saying that there is no file.
  e.exists = true;
  e.doc = ParseDoc(file, text);
  return e.doc;
}

// Sets only the link up to the parent; the caller adds the node to the parent's children or to the
// roots once parsing succeeds. The pointer is kept by scopes, children and other nodes, so nodes_
// must not move its elements as it grows.
Node* Loader::NewNode(Node* parent) {
  Node& n = nodes_.emplace_back();
  n.parent = parent;
  return &n;
}

const Site* Loader::NewSite(const std::string& file, const std::string& object, const Scope* scope) {
  return &sites_.emplace_back(Site{file, object, scope});
}

// Writes `out` only on success, so an instance whose "name" is rejected keeps the name its
// template gave it. A slash is refused because FindBelow splits paths on it and could never match
// such a name.
bool Loader::ReadName(const Json& j, std::string& out, const std::string& file, const std::string& object) {
  if (!j.is_string() || j.get_ref<const std::string&>().empty()) {
    Problem(file, object, "name", "expected a non-empty string, got " + Short(j));
    return false;
  }
  if (j.get_ref<const std::string&>().find('/') != std::string::npos) {
    Problem(file, object, "name", "an object's name cannot contain \"/\", which separates the parts of a path");
    return false;
  }
  out = j.get<std::string>();
  return true;
}

// Reads one of the keys every object has; false when `key` is not one of them.
bool Loader::ReadCommonKey(Node& n, const std::string& key, const Json& v, const std::string& file,
                           const std::string& path) {
  if (key == "tag") {
    std::string tag;
    if (ReadKey(*this, tag, v, key, file, path)) n.tag = tag.empty() ? "Untagged" : tag;
  } else if (key == "active") {
    ReadKey(*this, n.active, v, key, file, path);
  } else if (key == "layer") {
    ReadKey(*this, n.layer, v, key, file, path);
  } else if (key == "position") {
    ReadKey(*this, n.position, v, key, file, path);
  } else if (key == "rotation") {
    ReadKey(*this, n.rotation, v, key, file, path);
  } else if (key == "scale") {
    ReadKey(*this, n.scale, v, key, file, path);
  } else {
    return false;
  }
  // True means the key was recognised, even if its value was bad. ReadKey has then reported the
  // problem, and the caller must not add an "unknown key" message for it.
  return true;
}

// Returns null, with the problem reported, when no node can be made; callers skip such entries.
// Problems inside single keys are reported but still yield a node, so one pass finds as many
// mistakes as possible. `where` is the position in the JSON, used in messages until the object has
// a name.
Node* Loader::ParseObject(const Json& j, Node* parent, const std::string& file, const Scope* scope,
                          const std::string& parentPath, int depth, const std::string& fallbackName,
                          const std::string& where) {
  if (!j.is_object()) {
    Problem(file, parentPath, where, "expected an object {\"name\": ...}, got " + Short(j));
    return nullptr;
  }
  if (depth > kMaxHierarchyDepth) {
    Problem(file, parentPath, where,
            "objects nest more than " + std::to_string(kMaxHierarchyDepth) + " levels deep; flatten the hierarchy");
    return nullptr;
  }
  if (j.contains("template")) return ParseInstance(j, parent, file, scope, parentPath, depth, where);

  Node* n = NewNode(parent);
  auto nameIt = j.find("name");
  if (nameIt == j.end()) {
    if (fallbackName.empty()) Problem(file, parentPath, where, "an object needs a \"name\"");
    // Only a template's root gets a fallback, the template's own name. Any other unnamed object is
    // reported and takes its position as its name, so the third child becomes "(children[2])" and
    // later messages can still point to it.
    n->name = fallbackName.empty() ? "(" + where + ")" : fallbackName;
  } else if (!ReadName(*nameIt, n->name, file, JoinPath(parentPath, where))) {
    n->name = "(" + where + ")";
  }
  std::string path = JoinPath(parentPath, n->name);
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "name" || ReadCommonKey(*n, key, *it, file, path)) continue;
    if (key == "components") {
      ParseComponents(*n, *it, file, scope, path);
    } else if (key == "children") {
      ParseChildren(*n, *it, file, scope, path, depth);
    } else if (key == "overrides") {
      Problem(file, path, key, "overrides apply to template instances; add \"template\": \"@Name\"");
    } else {
      static const std::vector<std::string> kKeys = {"name",     "tag",   "active",     "layer",    "position",
                                                     "rotation", "scale", "components", "children", "template"};
      Problem(file, path, key,
              "unknown key" + Suggest(key, kKeys) +
                  " (an object has name, tag, active, layer, position, rotation, scale, components, "
                  "children, or template and overrides)");
    }
  }
  return n;
}

// Expands the template into fresh nodes, then applies the instance's own keys on top. The caller
// has checked that "template" is present, which indexing the const JSON below requires.
Node* Loader::ParseInstance(const Json& j, Node* parent, const std::string& file, const Scope* scope,
                            const std::string& parentPath, int depth, const std::string& where) {
  const Json& t = j["template"];
  std::string guessName = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : where;
  std::string instPath = JoinPath(parentPath, guessName);
  std::string why;
  // The order of the tests matters: get_ref throws on a value that is not a string, and the size
  // test rejects a bare "@" before the first character is read.
  if (!t.is_string() || t.get_ref<const std::string&>().size() < 2 || t.get_ref<const std::string&>()[0] != '@') {
    Problem(file, instPath, "template", "expected \"@TemplateName\", got " + Short(t));
    return nullptr;
  }
  std::string name = t.get<std::string>().substr(1);
  if (!ValidName(name, why)) {
    Problem(file, instPath, "template", why);
    return nullptr;
  }
  // expanding_ lists the templates being expanded, outermost first. With A containing B and B
  // containing A, it holds A and B when A comes up again, and the message shows "A > B > A".
  // Without this test the recursion would go on until the hierarchy depth limit, or without end if
  // the loop runs through template roots, which do not add depth.
  if (std::find(expanding_.begin(), expanding_.end(), name) != expanding_.end()) {
    std::string chain;
    for (const std::string& e : expanding_) chain += e + " > ";
    Problem(file, instPath, "template",
            "template \"@" + name + "\" would contain itself (" + chain + name + "); break the loop");
    return nullptr;
  }
  std::shared_ptr<const Doc> doc = TemplateDoc(name);
  if (!doc) {
    Problem(file, instPath, "template", TemplateProblem(name));
    return nullptr;
  }
  Scope& inner = scopes_.emplace_back();
  expanding_.push_back(name);
  // The cached document is parsed anew for each instance, so overrides change only this copy. The
  // template's root takes the instance's place in the tree, hence the same parent and depth. The
  // empty parent path makes messages about the template's content start at its own root, with its
  // own file.
  Node* n = ParseObject(doc->json, parent, doc->file, &inner, "", depth, name, "");
  expanding_.pop_back();
  if (!n) return nullptr;
  // Sites made during the parse already point to `inner`. Filling in the root now is early enough
  // because references are resolved only when values are read.
  inner.root = n;

  if (auto it = j.find("name"); it != j.end()) ReadName(*it, n->name, file, instPath);
  std::string path = JoinPath(parentPath, n->name);
  // These keys were written in the file that holds the instance, so they use its `file` and
  // `scope`, not `inner`. A "#Path" here is looked up from the surrounding scene or template, not
  // from the instance's root.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "template" || key == "name" || ReadCommonKey(*n, key, *it, file, path)) continue;
    if (key == "components") {
      ParseComponents(*n, *it, file, scope, path);
    } else if (key == "children") {
      ParseChildren(*n, *it, file, scope, path, depth);
    } else if (key == "overrides") {
      ParseOverrides(*n, *it, file, scope, path);
    } else {
      static const std::vector<std::string> kKeys = {"template",   "name",     "tag",      "active",
                                                     "layer",      "position", "rotation", "scale",
                                                     "components", "children", "overrides"};
      Problem(file, path, key,
              "unknown key" + Suggest(key, kKeys) +
                  " (a template instance has template, name, tag, active, layer, position, rotation, "
                  "scale, components, children and overrides)");
    }
  }
  return n;
}

void Loader::ParseChildren(Node& n, const Json& v, const std::string& file, const Scope* scope, const std::string& path,
                           int depth) {
  if (!v.is_array()) {
    Problem(file, path, "children", "expected a list of objects, got " + Short(v));
    return;
  }
  for (size_t i = 0; i < v.size(); ++i)
    if (Node* c = ParseObject(v[i], &n, file, scope, path, depth + 1, "", "children[" + std::to_string(i) + "]")) {
      // For an instance, the list already holds the template's children, and these follow them.
      // The name index of this node is dropped for the same reason as that of the roots.
      n.children.push_back(c);
      names_.erase(&n);
    }
}

void Loader::ParseComponents(Node& n, const Json& v, const std::string& file, const Scope* scope,
                             const std::string& path) {
  if (!v.is_array()) {
    Problem(file, path, "components",
            "expected a list of components [{\"type\": \"ClassName\", ...}], got " + Short(v));
    return;
  }
  // One site serves the whole list, as every value in it shares the same file, object path and
  // scope.
  const Site* site = NewSite(file, path, scope);
  for (size_t i = 0; i < v.size(); ++i) {
    Part part;
    // Rejected entries are skipped, so an index in `parts` can differ from the one in the JSON.
    // The order must be kept: ReadValues matches part i with built component i + 1.
    if (ParseComponent(part, v[i], "components[" + std::to_string(i) + "]", file, path, site))
      n.parts.push_back(std::move(part));
  }
}

// One entry of "components"; false (with the problem reported) when it names no usable class.
bool Loader::ParseComponent(Part& part, const Json& c, const std::string& where, const std::string& file,
                            const std::string& path, const Site* site) {
  if (!c.is_object()) {
    Problem(file, path, where, "expected a component {\"type\": \"ClassName\", ...}, got " + Short(c));
    return false;
  }
  auto typeIt = c.find("type");
  if (typeIt == c.end() || !typeIt->is_string()) {
    Problem(file, path, where + ".type", "a component needs \"type\": \"ClassName\"");
    return false;
  }
  const std::string& typeName = typeIt->get_ref<const std::string&>();
  const ClassInfo* info = ClassInfo::Find(typeName);
  if (!info) {
    Problem(file, path, where + ".type", UnknownTypeMessage(typeName));
    return false;
  }
  if (info == &Transform::StaticInfo()) {
    Problem(file, path, where + ".type",
            "the transform is not listed as a component: set the object's \"position\", \"rotation\" and \"scale\"");
    return false;
  }
  // TakeScratch calls `create` to get an instance to check values on, so a class without one must
  // not become a part.
  if (!info->create) {
    Problem(file, path, where + ".type", info->name + " is abstract; use one of its concrete classes");
    return false;
  }
  part.info = info;
  for (auto it = c.begin(); it != c.end(); ++it) {
    const std::string& key = it.key();
    if (key == "type") continue;
    const FieldInfo* f = info->FindField(key);
    // A class's own field named "enabled" takes precedence; only without one does the key set the
    // part's flag.
    if (!f && key == "enabled") {
      if (!info->IsA(Behaviour::StaticInfo()))
        Problem(file, path, info->name + ".enabled", info->name + " is not a behaviour, so it is always enabled");
      else ReadKey(*this, part.enabled, *it, info->name + ".enabled", file, path);
    } else if (!f) {
      Problem(file, path, info->name + "." + key, UnknownFieldMessage(*info, key));
    } else {
      // Only fields known to the class are stored, and ReadPart relies on this when it uses the
      // result of FindField without a test. The value stays a pointer into the document's JSON.
      part.values.push_back(Value{key, &*it, site});
    }
  }
  return true;
}

// {"Type.field": value, "Child/Path:Type.field": value}, on the instance's own objects.
void Loader::ParseOverrides(Node& n, const Json& v, const std::string& file, const Scope* scope,
                            const std::string& path) {
  if (!v.is_object()) {
    Problem(file, path, "overrides",
            "expected {\"Type.field\": value, \"Child/Path:Type.field\": value}, got " + Short(v));
    return;
  }
  for (auto it = v.begin(); it != v.end(); ++it) ParseOverride(n, it.key(), *it, file, scope, path);
}

void Loader::ParseOverride(Node& n, const std::string& key, const Json& v, const std::string& file, const Scope* scope,
                           const std::string& path) {
  std::string label = "overrides[" + Quote(key) + "]";
  std::string objectPath;
  std::string rest = key;
  // For "Arm/Hand:Light.color" the path is "Arm/Hand", the type "Light" and the field "color". The
  // split is at the last colon, so object names may contain colons themselves. Without a path the
  // target is the instance's root.
  if (size_t colon = key.rfind(':'); colon != std::string::npos) {
    objectPath = key.substr(0, colon);
    rest = key.substr(colon + 1);
  }
  size_t dot = rest.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == rest.size()) {
    Problem(file, path, label, "an override is named \"Type.field\" or \"Child/Path:Type.field\"");
    return;
  }
  std::string typeName = rest.substr(0, dot);
  std::string field = rest.substr(dot + 1);
  Node* target = &n;
  if (!objectPath.empty()) {
    std::string why;
    target = FindBelow(&n, objectPath, objectPath, why);
    if (!target) {
      Problem(file, path, label, "the instance has no object at " + Quote(objectPath) + " (a path below its root)");
      return;
    }
  }
  std::string targetPath = objectPath.empty() ? path : path + "/" + objectPath;
  const ClassInfo* info = ClassInfo::Find(typeName);
  if (!info) {
    Problem(file, path, label, UnknownTypeMessage(typeName));
    return;
  }
  Part* part = nullptr;
  // The first part that is of the named class or derives from it is taken, so an override may name
  // a base class. The field is then looked up in the part's actual class.
  for (Part& p : target->parts)
    if (p.info->IsA(*info)) {
      part = &p;
      break;
    }
  if (!part) {
    Problem(file, targetPath, label, Quote(target->name) + " has no " + info->name + " to override");
    return;
  }
  const FieldInfo* f = part->info->FindField(field);
  if (!f && field == "enabled" && part->info->IsA(Behaviour::StaticInfo())) {
    ReadKey(*this, part->enabled, v, part->info->name + ".enabled", file, targetPath);
    return;
  }
  if (!f) {
    Problem(file, targetPath, part->info->name + "." + field, UnknownFieldMessage(*part->info, field));
    return;
  }
  // Appended after the template's values, and ReadPart reads them in order, so the override is
  // applied last. It gets a site of its own because its references belong to the scope where the
  // instance is written, unlike the template's values in the same part.
  part->values.push_back(Value{field, &v, NewSite(file, targetPath, scope)});
}

}  // namespace engine::loading

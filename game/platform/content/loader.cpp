// The content loader. Preparing a scene runs in two passes over the parsed files: the first turns
// every object (template instances expanded) into a node, the second reads every field value into
// a scratch instance of its class, which checks the value and resolves its references against the
// nodes. Only when both passes found nothing wrong does the builder exist; it creates the objects
// from the nodes and reads the same values again into the real components, so it cannot fail.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/content/content.h"
#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/core/engine.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Counted from 0 at a root, so depth 100 is still accepted. CreateObjects and FillObjects recurse
// once per level and rely on this bound.
constexpr int kMaxHierarchyDepth = 100;
// One level of objects costs two levels of JSON, the object and its "children" list, so a
// hierarchy at its own limit needs a little over 200 and still leaves room for nested field
// values.
constexpr size_t kMaxJsonDepth = 400;
constexpr size_t kMaxProblems = 200;
constexpr size_t kMaxProblemLength = 600;

// A value as it appears in a message: its JSON, cut short.
std::string Short(const Json& j) {
  // The replace handler keeps invalid UTF-8 in a string from throwing while a message is being
  // built.
  std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (s.size() > 80) s = s.substr(0, 77) + "...";
  return s;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

std::string JoinPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

size_t EditDistance(const std::string& a, const std::string& b) {
  // One row of the usual edit distance table is enough: before step i, row[j] is the distance from
  // the first i-1 letters of a to the first j letters of b. The value diagonally above is saved in
  // diag before it is overwritten.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      // Case is ignored, so "onclick" and "onClick" are at distance 0 and a wrong capital still
      // gets a suggestion.
      bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// "; did you mean "onClick"?" when one candidate is close, else "".
std::string Suggest(const std::string& word, const std::vector<std::string>& candidates) {
  if (word.size() > 64) return {};
  const std::string* best = nullptr;
  // The comparison below is strict, so the + 1 makes the largest accepted distance max(2, length /
  // 3): 2 for a word of 7 letters, 4 for one of 12.
  size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string& c : candidates) {
    size_t d = EditDistance(word, c);
    // A distance as long as either word means nothing really matched: "ab" and "xy" are 2 apart,
    // within the limit, but share no letter. On a tie the earlier candidate stays.
    if (d < bestDistance && d < word.size() && d < c.size()) {
      bestDistance = d;
      best = &c;
    }
  }
  return best ? "; did you mean " + Quote(*best) + "?" : std::string();
}

std::vector<std::string> ClassNames() {
  std::vector<std::string> out;
  for (const ClassInfo* c : ClassInfo::All()) out.push_back(c->name);
  return out;
}

std::vector<std::string> FieldNames(const ClassInfo& info) {
  std::vector<std::string> out;
  for (const FieldInfo* f : info.AllFields()) out.push_back(f->name);
  return out;
}

std::string UnknownTypeMessage(const std::string& type) {
  return "unknown component type " + Quote(type) + Suggest(type, ClassNames());
}

std::string UnknownFieldMessage(const ClassInfo& info, const std::string& field) {
  std::vector<std::string> names = FieldNames(info);
  std::string hint = Suggest(field, names);
  // The list of fields, at most 16 of them, is given only when no name was close enough to
  // suggest.
  if (hint.empty()) {
    if (names.empty()) {
      hint = "; it has no fields";
    } else {
      hint = "; its fields are ";
      for (size_t i = 0; i < names.size() && i < 16; ++i) hint += (i ? ", " : "") + names[i];
      if (names.size() > 16) hint += ", ...";
    }
  }
  return info.name + " has no field " + Quote(field) + hint;
}

// Scene and template names become file names: keep them inside the content folder.
bool ValidName(const std::string& name, std::string& why) {
  if (name.empty()) {
    why = "the name is empty";
    return false;
  }
  // A "/" inside the name is allowed and leads into a subfolder. A colon is refused too; in
  // references it separates the path from the type.
  if (name.find("..") != std::string::npos || name.front() == '/' || name.back() == '/' ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos || name.find(':') != std::string::npos) {
    why = "the name " + Quote(name) + " may not contain \"..\", \"\\\", \":\" or start or end with \"/\"";
    return false;
  }
  return true;
}

bool ReadFile(const std::string& path, std::string& text) {
  // With an error code, a missing or unreadable path gives false and not an exception. On failure
  // text keeps its old value.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

// The root counts as level 1. An explicit stack replaces recursion, so a very deep file cannot
// exhaust the call stack here. The walk stops at the first value past the limit, so the result is
// exact up to kMaxJsonDepth and otherwise just one more than it.
size_t JsonDepth(const Json& root) {
  size_t deepest = 0;
  std::vector<std::pair<const Json*, size_t>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [j, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    if (depth > kMaxJsonDepth) break;
    if (j->is_structured())
      for (const Json& child : *j) stack.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// --- problems ------------------------------------------------------------------------------------

class Problems {
 public:
  void Add(const std::string& file, const std::string& object, const std::string& field, const std::string& message) {
    // Counted before the duplicate check and the limit, because EnsureTemplate compares this count
    // before and after its work and must notice a problem that was already listed.
    ++added_;
    std::string line = file;
    if (!object.empty()) line += ": object " + Quote(object);
    if (!field.empty()) line += std::string(object.empty() ? ": " : ", ") + "field " + Quote(field);
    line += ": " + message;
    // Shortened before the duplicate check, so two messages that differ only past the cut count as
    // one.
    if (line.size() > kMaxProblemLength) line = line.substr(0, kMaxProblemLength - 3) + "...";
    if (!seen_.insert(line).second) return;
    // From here on distinct problems are only counted. The line is already in seen_, so a repeat
    // of a dropped one is not counted again.
    if (lines_.size() >= kMaxProblems) {
      ++dropped_;
      return;
    }
    lines_.push_back(std::move(line));
  }
  // Every report, repeats included: a check that added none found nothing new or old.
  size_t added() const { return added_; }
  // The first report is always stored, so no lines means that nothing was reported at all.
  bool empty() const { return lines_.empty(); }
  std::string Text() const {
    std::string out;
    for (const std::string& l : lines_) out += (out.empty() ? "" : "\n") + l;
    if (dropped_) out += "\n... and " + std::to_string(dropped_) + " more problems";
    return out;
  }

 private:
  std::vector<std::string> lines_;
  std::unordered_set<std::string> seen_;
  size_t dropped_ = 0;
  size_t added_ = 0;
};

// --- the parsed form -----------------------------------------------------------------------------

struct Doc {
  // The path or label that opens the problem lines about this document.
  std::string file;
  // Values keep pointers into this tree, so it must stay unchanged and alive as long as the nodes
  // read from it.
  Json json;
};

struct Node;
// Where "#..." paths start: a template's root, or the scene's root objects.
struct Scope {
  // Set for a template, null for a scene; FindInScope tests it first. It is filled in after the
  // template's tree is parsed, which is early enough because paths are resolved in the check that
  // follows.
  Node* root = nullptr;
  const std::vector<Node*>* roots = nullptr;
};
// Where a value was written, for messages and for resolving its paths.
struct Site {
  // For an override this is the file that holds the instance, not the template's file, so both the
  // message and the "#" paths belong to the place where the value was written.
  std::string file;
  std::string object;
  const Scope* scope = nullptr;
};
// A field value not yet read, with no ownership: json points into a Doc and site into the loader's
// list of sites.
struct Value {
  std::string field;
  const Json* json = nullptr;
  const Site* site = nullptr;
};
// One component to be created. Its position i in Node::parts corresponds to components()[i + 1] on
// the built object, since the transform comes first.
struct Part {
  const ClassInfo* info = nullptr;
  bool enabled = true;
  std::vector<Value> values;  // applied in order: a template's own, then an instance's overrides
};
// One object to be created, with defaults for keys the file leaves out. Expanding a template makes
// new nodes for each instance, so overrides change that instance alone.
struct Node {
  std::string name;
  std::string tag = "Untagged";
  bool active = true;
  int layer = 0;
  Vector3 position{};
  Quaternion rotation{};
  Vector3 scale{1, 1, 1};
  std::vector<Part> parts;  // the components after the transform, in order
  std::vector<Node*> children;
  Node* parent = nullptr;
  // Null until CreateObjects has run; references and field values are then filled in through it.
  GameObject* built = nullptr;
};

// Special values of Target::part. They are negative so that they cannot collide with an index into
// Node::parts.
constexpr int kObject = -2;     // a reference to the object itself
constexpr int kTransform = -1;  // its transform
constexpr int kMissing = -3;

// The result of resolving a reference against nodes. It describes the place without needing a live
// object, so the check can use it before anything is built.
struct Target {
  Node* node = nullptr;  // null: no reference
  int part = kObject;
  std::string templ;  // set for "@name" references
  std::string sub;    // path below the template's root
};

// Built template roots by name, shared by all loaders, so a template is built once and reused by
// later scenes. An entry can hold an empty Ref, so users test it before returning it.
std::map<std::string, Ref<GameObject>>& TemplateCache() {
  static std::map<std::string, Ref<GameObject>> cache;
  return cache;
}

struct TemplateCacheReset final : EngineSystem {
  void WorldReset() override { TemplateCache().clear(); }
};
// Registers the reset as part of static initialisation, so no caller has to do it. The system is a
// function static because the engine is given its address.
[[maybe_unused]] const bool kTemplateCacheRegistered = [] {
  static TemplateCacheReset system;
  Engine::AddSystem(&system);
  return true;
}();

// --- the loader ----------------------------------------------------------------------------------

class Loader {
 public:
  // One loader serves one request and owns everything its nodes point to. Parse and check first,
  // look at problems, and build only if it is empty.
  explicit Loader(std::string dir) : dir_(std::move(dir)) {}

  Problems problems;

  std::string TemplateFile(const std::string& name) const { return (fs::path(dir_) / "templates" / (name + ".json")).string(); }

  void Problem(const std::string& file, const std::string& object, const std::string& field, const std::string& message) {
    problems.Add(file, object, field, message);
  }

  // Parses `text` as the file `label`; null (with the problem reported) when it is not usable JSON.
  std::shared_ptr<const Doc> ParseDoc(const std::string& label, const std::string& text) {
    auto doc = std::make_shared<Doc>();
    doc->file = label;
    try {
      // The last two arguments make errors throw and let content files contain comments.
      doc->json = Json::parse(text, nullptr, true, true);
    } catch (const Json::exception& e) {
      std::string what = e.what();
      // Drops the library's "[json.exception...] " prefix and keeps the readable part.
      if (size_t p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
      Problem(label, "", "", "invalid JSON: " + what);
      return nullptr;
    }
    // Checked before the value is handed to the parsing functions, which recurse into it.
    if (JsonDepth(doc->json) > kMaxJsonDepth) {
      Problem(label, "", "", "values nest more than " + std::to_string(kMaxJsonDepth) + " levels deep; flatten the file");
      return nullptr;
    }
    // Keeps the document alive with the loader, whatever the caller does with its pointer.
    docs_.push_back(doc);
    return doc;
  }

  // --- scenes ---

  void ParseScene(const Doc& doc) {
    const Json& j = doc.json;
    if (!j.is_object()) {
      Problem(doc.file, "", "", "a scene file is {\"objects\": [ ... ]}, got " + Short(j));
      return;
    }
    // Set before parsing because each site keeps a pointer to this scope. The list may still grow;
    // it is searched once it is complete.
    sceneScope_.roots = &roots_;
    for (auto it = j.begin(); it != j.end(); ++it) {
      // Unknown keys are reported, but a missing "objects" key is not: such a scene is simply
      // empty.
      if (it.key() != "objects") {
        Problem(doc.file, "", it.key(), "unknown key; a scene file has only \"objects\"");
        continue;
      }
      if (!it->is_array()) {
        Problem(doc.file, "", "objects", "expected a list of objects, got " + Short(*it));
        continue;
      }
      for (size_t i = 0; i < it->size(); ++i)
        if (Node* n = ParseObject((*it)[i], nullptr, doc.file, &sceneScope_, "", 0, "", "objects[" + std::to_string(i) + "]")) {
          roots_.push_back(n);
          // An index of the root names made earlier would lack the new object.
          names_.erase(&roots_);
        }
    }
    // Checking waits until the last root is parsed, so a "#" path may name an object that comes
    // later in the file.
    for (Node* n : roots_) CheckTree(n);
    // The loader lives on inside the function returned by PrepareText, while building reads into
    // the real components, so the scratch instances can go now.
    scratch_.clear();
  }

  void BuildScene() {
    // Objects and components are created for all roots before a single field is filled, because a
    // field in the first root may refer to an object in the last.
    for (Node* n : roots_) CreateObjects(n, nullptr, nullptr);
    for (Node* n : roots_) FillObjects(n);
  }

  // --- templates ---

  // The template's node tree, checked, or null when it is missing or has problems. A template
  // that is being checked (it refers to itself) counts as fine: its own check reports its problems.
  Node* EnsureTemplate(const std::string& name) {
    auto [it, inserted] = templates_.try_emplace(name);
    // The reference stays valid while the check below adds other templates, since inserting into a
    // std::map does not move its entries.
    TemplateEntry& e = it->second;
    // Covers both a finished template and one whose check is still running. If A refers to B and B
    // back to A, the inner request for A gets A's tree here, and the recursion ends.
    if (!inserted) return e.bad ? nullptr : e.tree;
    std::shared_ptr<const Doc> doc = TemplateDoc(name);
    if (!doc) {
      e.bad = true;
      return nullptr;
    }
    // A template may already have been expanded as an instance and its problems listed. The count
    // grows on repeats as well, so the template is still marked bad.
    size_t before = problems.added();
    Scope& scope = scopes_.emplace_back();
    std::vector<std::string> outer;
    // Starts a new chain of expansions holding this template alone, so an instance of itself
    // anywhere inside is found as a loop. The outer chain is back in place before the check, where
    // circular references are allowed.
    outer.swap(expanding_);
    expanding_.push_back(name);
    Node* tree = ParseObject(doc->json, nullptr, doc->file, &scope, "", 0, name, "");
    expanding_.swap(outer);
    // The scope's root and the entry's tree must both be set before CheckTree, which resolves "#"
    // paths through the one and references back to this template through the other.
    scope.root = tree;
    e.tree = tree;
    if (tree) CheckTree(tree);
    e.bad = !tree || problems.added() != before;
    return e.bad ? nullptr : tree;
  }

  bool TemplateExists(const std::string& name) {
    auto it = templateDocs_.find(name);
    // Once a read was attempted the recorded answer is used. It is true for a file that exists but
    // could not be parsed, which lets TemplateProblem tell the two cases apart.
    if (it != templateDocs_.end()) return it->second.exists;
    std::error_code ec;
    return fs::is_regular_file(TemplateFile(name), ec);
  }

  std::string TemplateProblem(const std::string& name) {
    if (!TemplateExists(name))
      return "no template \"@" + name + "\": there is no file " + TemplateFile(name);
    return "template \"@" + name + "\" has problems (listed with its file)";
  }

  GameObject* BuildTemplate(const std::string& name) {
    auto& cache = TemplateCache();
    if (auto it = cache.find(name); it != cache.end() && it->second) return it->second.get();
    auto it = templates_.find(name);
    // Builds nothing that EnsureTemplate has not accepted in this loader.
    if (it == templates_.end() || it->second.bad || !it->second.tree) return nullptr;
    ConstructionScope scope;
    GameObject* root = Engine::CreateTemplateRoot(name);
    cache[name] = root;  // before filling: the template may refer to itself
    // The root already exists and is passed as useRoot, so the tree's top node takes it over and
    // no second object is made.
    CreateObjects(it->second.tree, nullptr, root);
    FillObjects(it->second.tree);
    return root;
  }

  // --- reading values ---

  GameObject* Realise(const Target& t) {
    GameObject* go = nullptr;
    // Goes by name and path and not through t.node->built: the template may have been built by an
    // earlier loader, in which case this loader's nodes for it have no objects.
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

  Object* RealiseObject(const Target& t) {
    GameObject* go = Realise(t);
    if (!go) return nullptr;
    if (t.part == kObject) return go;
    if (t.part == kTransform) return go->transform();
    // Parts leave out the transform, so part 0 is component 1. An index past the end gives null,
    // which leaves the reference empty if the field's type does not accept it.
    size_t index = size_t(t.part) + 1;
    return index < go->components().size() ? go->components()[index].get() : nullptr;
  }

  // Used in both passes: the check wants the verdict and the message, building wants the target.
  // True with a null node means an intended null reference; false means that why says what is
  // wrong.
  bool Resolve(const Json& v, const TypeOps& type, const Scope& scope, Target& out, std::string& why) {
    out = Target{};
    static const char* kForms = "expected a reference: \"#Path/To/Object\", \"#Path:Type\", \"@template\" or null, got ";
    if (v.is_null()) return true;
    if (!v.is_string() || v.get_ref<const std::string&>().empty() ||
        (v.get_ref<const std::string&>()[0] != '#' && v.get_ref<const std::string&>()[0] != '@')) {
      why = kForms + Short(v);
      return false;
    }
    const std::string& s = v.get_ref<const std::string&>();
    std::string body = s.substr(1);
    const ClassInfo* named = nullptr;
    // "#HUD/Pause:Button" splits into the path "HUD/Pause" and the type Button. The last colon
    // decides, so a name that contains a colon needs a type after it.
    if (size_t colon = body.rfind(':'); colon != std::string::npos) {
      std::string typeName = body.substr(colon + 1);
      body = body.substr(0, colon);
      named = ClassInfo::Find(typeName);
      if (!named) {
        why = UnknownTypeMessage(typeName) + " in " + Quote(s);
        return false;
      }
    }
    Node* node = nullptr;
    if (s[0] == '@') {
      // The template's name ends at the first "/", and the rest is a path below its root:
      // "@Enemy/Legs" is the object Legs in the template Enemy.
      size_t slash = body.find('/');
      std::string name = body.substr(0, slash);
      std::string sub = slash == std::string::npos ? std::string() : body.substr(slash + 1);
      if (!ValidName(name, why)) {
        why = "bad template reference " + Quote(s) + ": " + why;
        return false;
      }
      // During the check this parses and checks the referenced template in full, so its problems
      // are found before building. While building it returns the remembered tree.
      Node* tree = EnsureTemplate(name);
      if (!tree) {
        why = TemplateProblem(name);
        return false;
      }
      node = sub.empty() ? tree : FindBelow(tree, sub, s, why);
      out.templ = name;
      out.sub = sub;
    } else {
      node = FindInScope(body, scope, s, why);
    }
    if (!node) return false;
    out.node = node;
    switch (type.refKind) {
      case RefKind::GameObject:
        if (named) {
          why = "this field takes an object; drop \":" + named->name + "\" from " + Quote(s);
          return false;
        }
        out.part = kObject;
        return true;
      case RefKind::Any:
        // Such a field takes either kind, so a type suffix picks a component and its absence picks
        // the object itself.
        out.part = named ? FindPart(*node, *named) : kObject;
        break;
      case RefKind::Component: {
        // A field without a class of its own accepts any component; with no suffix, FindPart then
        // answers with the transform.
        const ClassInfo* want = type.refClass ? type.refClass() : &Component::StaticInfo();
        // The named type may be narrower than the field's, but not unrelated: a suffix naming a
        // derived class is accepted.
        if (named && !named->IsA(*want)) {
          why = "this field takes a " + want->name + ", and " + named->name + " is not one";
          return false;
        }
        // Without a suffix the field's own class is searched for, so "#HUD/Pause" is enough for a
        // field that takes a Button.
        if (!named) named = want;
        out.part = FindPart(*node, *named);
        break;
      }
      default:
        why = "this field cannot hold a reference";
        return false;
    }
    // Reached only after a search for named, so named is not null here.
    if (out.part == kMissing) {
      why = Quote(std::string(1, s[0]) + body) + " has no " + named->name;
      return false;
    }
    return true;
  }

 private:
  // What EnsureTemplate remembers. The default state, not bad, already applies while the template
  // is being parsed and checked.
  struct TemplateEntry {
    bool bad = false;
    Node* tree = nullptr;
  };
  // What TemplateDoc remembers. A file that exists with a null doc was read but was not usable
  // JSON.
  struct TemplateDocEntry {
    bool exists = false;
    std::shared_ptr<const Doc> doc;
  };

  class ValueReader final : public FieldReader {
   public:
    // Keeps references to the site and the type name, so it must not outlive them; ReadPart makes
    // one for each value.
    ValueReader(Loader& loader, const Site& site, const std::string& typeName, bool building)
        : loader_(loader), site_(site), typeName_(typeName), building_(building) {}
    void Error(const std::string& message) override {
      // Building reads the same values a second time, so an error then would repeat what the check
      // has covered.
      if (!building_) loader_.Problem(site_.file, site_.object, typeName_ + "." + SubPath(), message);
    }
    void ReadRef(RefBase& ref, const Json& value, const TypeOps& type) override {
      Target t;
      std::string why;
      // Emptied first, so a null value and a failed one both leave no reference behind from a
      // template's earlier value.
      ref.Reset();
      if (!loader_.Resolve(value, type, *site_.scope, t, why)) {
        Error(why);
        return;
      }
      // While checking, no objects exist yet and resolving the path was the whole test. While
      // building, the object is stored only if the field's type accepts it.
      if (building_) {
        Object* o = loader_.RealiseObject(t);
        if (type.Accepts(o)) ref.Set(o);
      }
    }

   private:
    Loader& loader_;
    const Site& site_;
    const std::string& typeName_;
    bool building_ = false;
  };

  // Reads object-level keys (position, tag...) through the same codecs as fields.
  class KeyReader final : public FieldReader {
   public:
    KeyReader(Loader& loader, const std::string& file, const std::string& object)
        : loader_(loader), file_(file), object_(object) {}
    void Error(const std::string& message) override { loader_.Problem(file_, object_, SubPath(), message); }
    // The keys of an object hold plain values, so there is no scope to resolve a reference in, and
    // it is left empty.
    void ReadRef(RefBase& ref, const Json&, const TypeOps&) override { ref.Reset(); }

   private:
    Loader& loader_;
    const std::string& file_;
    const std::string& object_;
  };

  template <class T>
  bool ReadKey(T& out, const Json& j, const std::string& key, const std::string& file, const std::string& object) {
    KeyReader r(*this, file, object);
    r.Push(key);
    // Reads into a copy, so a failed read leaves the default or the template's value untouched,
    // even if the codec had already written part of it.
    T value = out;
    if (!TypeOf<T>().read(&value, j, r)) return false;
    out = value;
    return true;
  }

  std::shared_ptr<const Doc> TemplateDoc(const std::string& name) {
    auto it = templateDocs_.find(name);
    if (it != templateDocs_.end()) return it->second.doc;
    // The entry is made before reading, so a missing or broken file is tried once and its JSON
    // error is reported once, however many instances use it.
    TemplateDocEntry& e = templateDocs_[name];
    std::string text;
    std::string file = TemplateFile(name);
    if (!ReadFile(file, text)) return nullptr;
    e.exists = true;
    e.doc = ParseDoc(file, text);
    return e.doc;
  }

  Node* NewNode(Node* parent) {
    // The nodes live in a deque, where adding at the end does not move existing elements; parents,
    // children, scopes and targets all hold plain pointers to them.
    Node& n = nodes_.emplace_back();
    n.parent = parent;
    return &n;
  }

  const Site* NewSite(const std::string& file, const std::string& object, const Scope* scope) {
    return &sites_.emplace_back(Site{file, object, scope});
  }

  bool ReadName(const Json& j, std::string& out, const std::string& file, const std::string& object) {
    if (!j.is_string() || j.get_ref<const std::string&>().empty()) {
      Problem(file, object, "name", "expected a non-empty string, got " + Short(j));
      return false;
    }
    // A name with a slash could not be reached, because FindBelow would split it into two steps.
    if (j.get_ref<const std::string&>().find('/') != std::string::npos) {
      Problem(file, object, "name", "an object's name cannot contain \"/\", which separates the parts of a path");
      return false;
    }
    // Written only after both tests pass; on failure the caller keeps its template name or sets a
    // placeholder.
    out = j.get<std::string>();
    return true;
  }

  // Reads one of the keys every object has; false when `key` is not one of them.
  bool ReadCommonKey(Node& n, const std::string& key, const Json& v, const std::string& file, const std::string& path) {
    // The result tells whether the key was recognised, not whether its value was good: a bad value
    // is reported here and still gives true, so that it is not reported as an unknown key as well.
    if (key == "tag") {
      std::string tag;
      // An empty tag means the default. On an instance it replaces the template's tag with
      // "Untagged".
      if (ReadKey(tag, v, key, file, path)) n.tag = tag.empty() ? "Untagged" : tag;
    } else if (key == "active") {
      ReadKey(n.active, v, key, file, path);
    } else if (key == "layer") {
      ReadKey(n.layer, v, key, file, path);
    } else if (key == "position") {
      ReadKey(n.position, v, key, file, path);
    } else if (key == "rotation") {
      ReadKey(n.rotation, v, key, file, path);
    } else if (key == "scale") {
      ReadKey(n.scale, v, key, file, path);
    } else {
      return false;
    }
    return true;
  }

  // Returns null when nothing usable was there, and the caller then skips this object and goes on
  // with its siblings, so one run can report many problems. `where` is the position in the parent
  // list, such as "children[2]", used in messages and as a placeholder name.
  Node* ParseObject(const Json& j, Node* parent, const std::string& file, const Scope* scope,
                    const std::string& parentPath, int depth, const std::string& fallbackName, const std::string& where) {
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
      // A template's root may leave out its name and then takes the template's. Elsewhere a
      // placeholder such as "(objects[2])" lets parsing go on, so problems further down still have
      // a path.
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
        static const std::vector<std::string> kKeys = {"name",  "tag",   "active",     "layer",   "position",
                                                       "rotation", "scale", "components", "children", "template"};
        Problem(file, path, key, "unknown key" + Suggest(key, kKeys) +
                                     " (an object has name, tag, active, layer, position, rotation, scale, components, "
                                     "children, or template and overrides)");
      }
    }
    return n;
  }

  Node* ParseInstance(const Json& j, Node* parent, const std::string& file, const Scope* scope,
                      const std::string& parentPath, int depth, const std::string& where) {
    const Json& t = j["template"];
    // The final name is known once the template has been parsed; until then messages use the
    // instance's own name or its position.
    std::string guessName = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : where;
    std::string instPath = JoinPath(parentPath, guessName);
    std::string why;
    // A length below 2 rules out a bare "@".
    if (!t.is_string() || t.get_ref<const std::string&>().size() < 2 || t.get_ref<const std::string&>()[0] != '@') {
      Problem(file, instPath, "template", "expected \"@TemplateName\", got " + Short(t));
      return nullptr;
    }
    std::string name = t.get<std::string>().substr(1);
    if (!ValidName(name, why)) {
      Problem(file, instPath, "template", why);
      return nullptr;
    }
    // expanding_ holds the templates currently being opened. If A contains B and B contains A, the
    // second A is caught here and reported as "A > B > A"; without this test the expansion would
    // not end.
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
    // Each instance gets a scope of its own, so "#." in the template's values means the root of
    // this instance and not that of another one.
    Scope& inner = scopes_.emplace_back();
    expanding_.push_back(name);
    // The template's root takes the instance's place, with its parent and its depth, so nesting
    // through templates counts towards the same limit. The file passed on is the template's, to
    // which problems inside it belong.
    Node* n = ParseObject(doc->json, parent, doc->file, &inner, "", depth, name, "");
    expanding_.pop_back();
    if (!n) return nullptr;
    inner.root = n;

    // Done before the caller adds the node to a list, because the name index built for a list
    // refers to the names in place.
    if (auto it = j.find("name"); it != j.end()) ReadName(*it, n->name, file, instPath);
    std::string path = JoinPath(parentPath, n->name);
    // The instance's keys are applied on top of the template's: common keys replace its values,
    // components and children are added after its own. They get the outer scope, so their "#"
    // paths start where the instance was written.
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
        static const std::vector<std::string> kKeys = {"template", "name",  "tag",        "active",   "layer",    "position",
                                                       "rotation", "scale", "components", "children", "overrides"};
        Problem(file, path, key, "unknown key" + Suggest(key, kKeys) +
                                     " (a template instance has template, name, tag, active, layer, position, rotation, "
                                     "scale, components, children and overrides)");
      }
    }
    return n;
  }

  void ParseChildren(Node& n, const Json& v, const std::string& file, const Scope* scope, const std::string& path,
                     int depth) {
    if (!v.is_array()) {
      Problem(file, path, "children", "expected a list of objects, got " + Short(v));
      return;
    }
    for (size_t i = 0; i < v.size(); ++i)
      if (Node* c = ParseObject(v[i], &n, file, scope, path, depth + 1, "", "children[" + std::to_string(i) + "]")) {
        n.children.push_back(c);
        // The children may have been indexed while an override was looked up in a nested template,
        // and that index would not know the new child.
        names_.erase(&n);
      }
  }

  void ParseComponents(Node& n, const Json& v, const std::string& file, const Scope* scope, const std::string& path) {
    if (!v.is_array()) {
      Problem(file, path, "components", "expected a list of components [{\"type\": \"ClassName\", ...}], got " + Short(v));
      return;
    }
    // One site serves the whole list, since all of its values share a file, an object and a scope.
    const Site* site = NewSite(file, path, scope);
    for (size_t i = 0; i < v.size(); ++i) {
      std::string where = "components[" + std::to_string(i) + "]";
      const Json& c = v[i];
      if (!c.is_object()) {
        Problem(file, path, where, "expected a component {\"type\": \"ClassName\", ...}, got " + Short(c));
        continue;
      }
      auto typeIt = c.find("type");
      if (typeIt == c.end() || !typeIt->is_string()) {
        Problem(file, path, where + ".type", "a component needs \"type\": \"ClassName\"");
        continue;
      }
      const std::string& typeName = typeIt->get_ref<const std::string&>();
      const ClassInfo* info = ClassInfo::Find(typeName);
      if (!info) {
        Problem(file, path, where + ".type", UnknownTypeMessage(typeName));
        continue;
      }
      if (info == &Transform::StaticInfo()) {
        Problem(file, path, where + ".type",
                "the transform is not listed as a component: set the object's \"position\", \"rotation\" and \"scale\"");
        continue;
      }
      // TakeScratch calls create to get an instance for the check, so a class without it must stop
      // here.
      if (!info->create) {
        Problem(file, path, where + ".type", info->name + " is abstract; use one of its concrete classes");
        continue;
      }
      Part part;
      part.info = info;
      for (auto it = c.begin(); it != c.end(); ++it) {
        const std::string& key = it.key();
        if (key == "type") continue;
        // Fields are looked up first, so a class that describes a field called "enabled" gets that
        // field and not the behaviour's switch.
        const FieldInfo* f = info->FindField(key);
        if (!f && key == "enabled") {
          if (!info->IsA(Behaviour::StaticInfo()))
            Problem(file, path, info->name + ".enabled", info->name + " is not a behaviour, so it is always enabled");
          else
            ReadKey(part.enabled, *it, info->name + ".enabled", file, path);
        } else if (!f) {
          Problem(file, path, info->name + "." + key, UnknownFieldMessage(*info, key));
        } else {
          // The value is only noted here and read in CheckTree, since it may refer to objects that
          // are not parsed yet. FindField has succeeded, which ReadPart relies on.
          part.values.push_back(Value{key, &*it, site});
        }
      }
      n.parts.push_back(std::move(part));
    }
  }

  // {"Type.field": value, "Child/Path:Type.field": value}, on the instance's own objects.
  void ParseOverrides(Node& n, const Json& v, const std::string& file, const Scope* scope, const std::string& path) {
    if (!v.is_object()) {
      Problem(file, path, "overrides",
              "expected {\"Type.field\": value, \"Child/Path:Type.field\": value}, got " + Short(v));
      return;
    }
    for (auto it = v.begin(); it != v.end(); ++it) {
      std::string key = it.key();
      std::string label = "overrides[" + Quote(key) + "]";
      std::string objectPath;
      std::string rest = key;
      // "Legs/Left:Mover.speed" gives the path "Legs/Left", the type Mover and the field speed.
      // Without a colon the override applies to the instance's root.
      if (size_t colon = key.rfind(':'); colon != std::string::npos) {
        objectPath = key.substr(0, colon);
        rest = key.substr(colon + 1);
      }
      size_t dot = rest.find('.');
      // Refuses a key without a dot and one with an empty side, such as ".speed" or "Mover.".
      if (dot == std::string::npos || dot == 0 || dot + 1 == rest.size()) {
        Problem(file, path, label, "an override is named \"Type.field\" or \"Child/Path:Type.field\"");
        continue;
      }
      std::string typeName = rest.substr(0, dot);
      std::string field = rest.substr(dot + 1);
      Node* target = &n;
      if (!objectPath.empty()) {
        std::string why;
        target = FindBelow(&n, objectPath, objectPath, why);
        if (!target) {
          Problem(file, path, label, "the instance has no object at " + Quote(objectPath) + " (a path below its root)");
          continue;
        }
      }
      std::string targetPath = objectPath.empty() ? path : path + "/" + objectPath;
      const ClassInfo* info = ClassInfo::Find(typeName);
      if (!info) {
        Problem(file, path, label, UnknownTypeMessage(typeName));
        continue;
      }
      Part* part = nullptr;
      // The type may be a base class, and the first component that is one is chosen, by the same
      // rule as in FindPart.
      for (Part& p : target->parts)
        if (p.info->IsA(*info)) {
          part = &p;
          break;
        }
      if (!part) {
        Problem(file, targetPath, label, Quote(target->name) + " has no " + info->name + " to override");
        continue;
      }
      // Looked up in the component's actual class, so a field of a derived class can be set even
      // when the override names its base.
      const FieldInfo* f = part->info->FindField(field);
      if (!f && field == "enabled" && part->info->IsA(Behaviour::StaticInfo())) {
        ReadKey(part->enabled, *it, part->info->name + ".enabled", file, targetPath);
        continue;
      }
      if (!f) {
        Problem(file, targetPath, part->info->name + "." + field, UnknownFieldMessage(*part->info, field));
        continue;
      }
      // Appended after the template's values, so it is read last and wins. With nested templates
      // the inner instance is finished first, and the outermost override therefore has the last
      // word. The site carries the outer scope for "#" paths.
      part->values.push_back(Value{field, &*it, NewSite(file, targetPath, scope)});
    }
  }

  // --- paths ---

  // The object at `rel` below `from`; `full` is the reference as written, for messages.
  Node* FindBelow(Node* from, const std::string& rel, const std::string& full, std::string& why) {
    Node* cur = from;
    size_t start = 0;
    while (true) {
      size_t slash = rel.find('/', start);
      // An empty step, as in "A//B" or after a trailing slash, matches nothing, because nodes do
      // not have empty names.
      std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      int matches = 0;
      Node* next = Named(cur, cur->children, part, matches);
      if (!next) {
        std::vector<std::string> names;
        for (Node* c : cur->children) names.push_back(c->name);
        why = "no object at " + Quote(full) + Suggest(part, names);
        return nullptr;
      }
      // Two siblings with one name are an error only when a path goes through them; picking the
      // first would hide which one was meant.
      if (matches > 1) {
        why = Quote(full) + " is ambiguous: " + std::to_string(matches) + " objects under " + Quote(cur->name) +
              " are named " + Quote(part) + "; give them distinct names";
        return nullptr;
      }
      cur = next;
      if (slash == std::string::npos) return cur;
      start = slash + 1;
    }
  }

  Node* FindInScope(const std::string& body, const Scope& scope, const std::string& full, std::string& why) {
    if (scope.root) {
      if (body == ".") return scope.root;
      // "#./Legs" and "#Legs" mean the same inside a template. The root's own name is not part of
      // the path.
      std::string rel = body.rfind("./", 0) == 0 ? body.substr(2) : body;
      if (rel.empty()) {
        why = "empty path in " + Quote(full) + "; \"#.\" is the template's root";
        return nullptr;
      }
      return FindBelow(scope.root, rel, full, why);
    }
    // A scene has a list of roots and no single one, so a path has to begin with the name of one
    // of them.
    if (body.empty() || body == "." || body.rfind("./", 0) == 0) {
      why = Quote(full) + ": paths in a scene start at a root object, like \"#Player/Camera\" (\"#.\" is only for templates)";
      return nullptr;
    }
    size_t slash = body.find('/');
    std::string first = body.substr(0, slash);
    int matches = 0;
    Node* root = Named(scope.roots, *scope.roots, first, matches);
    if (!root) {
      std::vector<std::string> names;
      for (Node* r : *scope.roots) names.push_back(r->name);
      why = "no object at " + Quote(full) + Suggest(first, names);
      return nullptr;
    }
    if (matches > 1) {
      why = Quote(full) + " is ambiguous: " + std::to_string(matches) + " root objects are named " + Quote(first) +
            "; give them distinct names";
      return nullptr;
    }
    // The first step was matched against the roots; the remaining steps go down through the
    // children.
    return slash == std::string::npos ? root : FindBelow(root, body.substr(slash + 1), full, why);
  }

  // The first object of `list` named `name`, and how many share that name. Long lists are
  // indexed once; adding to a list drops its index.
  Node* Named(const void* owner, const std::vector<Node*>& list, const std::string& name, int& matches) {
    // For short lists a plain scan is enough and needs no index that would have to be dropped
    // later.
    if (list.size() < 16) {
      Node* first = nullptr;
      matches = 0;
      for (Node* c : list)
        if (c->name == name) {
          if (!first) first = c;
          ++matches;
        }
      return first;
    }
    // The key is the address of whatever owns the list, a node or the vector of roots. Code that
    // adds to a list must erase with that same address, or the index goes stale.
    auto [it, fresh] = names_.try_emplace(owner);
    if (fresh)
      for (Node* c : list) {
        // The key is a view of the node's name, not a copy, so a node must keep its name unchanged
        // once it has been indexed.
        auto& entry = it->second[c->name];
        if (!entry.first) entry.first = c;
        ++entry.second;
      }
    auto found = it->second.find(name);
    matches = found == it->second.end() ? 0 : found->second.second;
    return found == it->second.end() ? nullptr : found->second.first;
  }

  static int FindPart(const Node& n, const ClassInfo& info) {
    // The transform is the first component of an object but is not among the parts, so it is
    // tested ahead of them. A search for Component itself ends here.
    if (Transform::StaticInfo().IsA(info)) return kTransform;
    for (size_t i = 0; i < n.parts.size(); ++i)
      if (n.parts[i].info->IsA(info)) return int(i);
    return kMissing;
  }

  // --- checking and building ---

  // A scratch instance is lent to one part at a time: checking a value may check a template
  // whose parts are of the same class, and must not write into the instance being read.
  std::unique_ptr<Component> TakeScratch(const ClassInfo& info) {
    // ReadValues puts the instance back after use. It keeps the values read earlier, which does no
    // harm because the check looks at the reading and not at the result.
    auto& pool = scratch_[&info];
    if (pool.empty()) return std::unique_ptr<Component>(info.create());
    std::unique_ptr<Component> c = std::move(pool.back());
    pool.pop_back();
    return c;
  }

  void ReadValues(Node& n, bool building) {
    for (size_t i = 0; i < n.parts.size(); ++i) {
      const Part& part = n.parts[i];
      std::unique_ptr<Component> scratch;
      Component* c = nullptr;
      if (building) {
        // Part i is component i + 1, after the transform. A part without a built component is
        // skipped.
        if (n.built && i + 1 < n.built->components().size()) c = n.built->components()[i + 1].get();
      } else {
        scratch = TakeScratch(*part.info);
        c = scratch.get();
      }
      if (!c) continue;
      ReadPart(part, c, building);
      if (scratch) scratch_[part.info].push_back(std::move(scratch));
    }
  }

  void ReadPart(const Part& part, Component* c, bool building) {
    for (const Value& v : part.values) {
      // Not tested for null, because values are queued only for fields that FindField has already
      // found in this class.
      const FieldInfo* f = part.info->FindField(v.field);
      ValueReader r(*this, *v.site, part.info->name, building);
      r.Push(v.field);
      // A codec may throw on a value of the wrong JSON type. During the check that becomes a
      // problem at this field, and the remaining values are still read.
      try {
        f->type->read(f->Ptr(static_cast<void*>(c)), *v.json, r);
      } catch (const std::exception& e) {
        std::string what = e.what();
        if (size_t p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
        r.Error("cannot read this value: " + what);
      }
    }
  }


  void CheckTree(Node* root) {
    std::vector<Node*> stack{root};
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      ReadValues(*n, false);
      // Pushed in reverse so that the first child is popped first. Objects are thus visited in
      // file order with parents ahead of children, and problems come out in that order.
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
    }
  }

  // `useRoot`: an existing object (a template root) that becomes the tree's root.
  void CreateObjects(Node* n, Transform* parent, GameObject* useRoot) {
    // Children are created through this same function under the new transform, so a parent exists
    // before its children.
    GameObject* go = useRoot ? useRoot : GameObject::Create(n->name, parent);
    // Needed for a template's root, which was created under the template's name, while its file
    // may give it another one.
    go->name = n->name;
    go->SetTag(n->tag);
    go->layer = n->layer;
    Transform* t = go->transform();
    t->SetLocalPosition(n->position);
    t->SetLocalRotation(n->rotation);
    t->SetLocalScale(n->scale);
    go->SetActive(n->active);
    n->built = go;
    // Added in the order of the parts, which is what makes part i and component i + 1 correspond
    // in ReadValues and RealiseObject.
    for (const Part& part : n->parts) {
      Component* c = go->AddComponent(*part.info);
      if (auto* b = dynamic_cast<Behaviour*>(c)) b->SetEnabled(part.enabled);
    }
    for (Node* child : n->children) CreateObjects(child, t, nullptr);
  }

  void FillObjects(Node* n) {
    // Requires that CreateObjects has finished for the whole tree: a reference to a node without a
    // built object would be left empty.
    ReadValues(*n, true);
    for (Node* child : n->children) FillObjects(child);
  }

  std::string dir_;
  // Owns the JSON that the values point into, for as long as the loader lives.
  std::vector<std::shared_ptr<const Doc>> docs_;
  // Deques and not vectors here and in the next two members, because pointers to the elements are
  // kept while more are added.
  std::deque<Node> nodes_;
  std::deque<Scope> scopes_;
  std::deque<Site> sites_;
  std::vector<Node*> roots_;
  Scope sceneScope_;
  std::vector<std::string> expanding_;  // template instances being expanded, outermost first
  std::map<std::string, TemplateEntry> templates_;
  std::map<std::string, TemplateDocEntry> templateDocs_;
  // Idle scratch instances by class; one that is in use has been moved out of its list.
  std::map<const ClassInfo*, std::vector<std::unique_ptr<Component>>> scratch_;
  // For each list owner, the first node of a name and the number of nodes that share it.
  std::unordered_map<const void*, std::unordered_map<std::string_view, std::pair<Node*, int>>> names_;
};

// Owns the open content source; null until Content::Open has succeeded once. SceneManager is given
// a plain pointer to it.
std::unique_ptr<ContentSource>& OpenSource() {
  static std::unique_ptr<ContentSource> source;
  return source;
}

}  // namespace

// --- ContentSource -------------------------------------------------------------------------------

ContentSource::ContentSource(std::string dir) : dir_(std::move(dir)) {}

std::string ContentSource::SceneFile(const std::string& scene) const {
  return (fs::path(dir_) / "scenes" / (scene + ".json")).string();
}

// Must give the same path as Loader::TemplateFile, so that a missing template is reported under
// the file the loader tried to read.
std::string ContentSource::TemplateFile(const std::string& name) const {
  return (fs::path(dir_) / "templates" / (name + ".json")).string();
}

bool ContentSource::ReadSceneList(std::vector<std::string>& names, std::string& error) const {
  std::string file = (fs::path(dir_) / "scenes.json").string();
  std::string text;
  if (!ReadFile(file, text)) {
    error = file + ": cannot read the scene list; is " + Quote(dir_) + " a content folder?";
    return false;
  }
  // Used here just for its JSON parsing and its collection of problems; no nodes are made.
  Loader loader(dir_);
  std::shared_ptr<const Doc> doc = loader.ParseDoc(file, text);
  std::vector<std::string> out;
  if (doc) {
    const Json& j = doc->json;
    // A document that is not an object has no keys to search, so it gets the end iterator and
    // falls into the same message as a missing list.
    auto it = j.is_object() ? j.find("scenes") : j.end();
    if (it == j.end() || !it->is_array() || it->empty()) {
      loader.Problem(file, "", "scenes", "expected {\"scenes\": [\"StartScene\", ...]} with at least one scene");
    } else {
      for (auto k = j.begin(); k != j.end(); ++k)
        if (k.key() != "scenes") loader.Problem(file, "", k.key(), "unknown key; the scene list has only \"scenes\"");
      for (size_t i = 0; i < it->size(); ++i) {
        const Json& e = (*it)[i];
        std::string field = "scenes[" + std::to_string(i) + "]";
        std::string why;
        if (!e.is_string()) {
          loader.Problem(file, "", field, "expected a scene name, got " + Short(e));
        } else if (!ValidName(e.get<std::string>(), why)) {
          loader.Problem(file, "", field, why);
        } else if (std::find(out.begin(), out.end(), e.get<std::string>()) != out.end()) {
          loader.Problem(file, "", field, Quote(e.get<std::string>()) + " is listed twice");
        } else {
          out.push_back(e.get<std::string>());
        }
      }
    }
  }
  if (!loader.problems.empty()) {
    error = loader.problems.Text();
    return false;
  }
  // The caller's list is replaced only when the whole file was good; on failure it keeps its old
  // contents.
  names = std::move(out);
  return true;
}

std::function<void()> ContentSource::Prepare(const std::string& name, std::string& error) {
  std::string why;
  if (!ValidName(name, why)) {
    error = "bad scene name: " + why;
    // An empty function is the sign of failure, and error then holds the reason.
    return {};
  }
  std::string file = SceneFile(name);
  std::string text;
  if (!ReadFile(file, text)) {
    error = file + ": cannot read the scene file; every scene in scenes.json needs scenes/<name>.json";
    return {};
  }
  return PrepareText(file, text, error);
}

std::function<void()> ContentSource::PrepareText(const std::string& label, const std::string& text, std::string& error) {
  // Shared, because std::function needs a copyable target and the returned function must keep the
  // nodes and their JSON alive until the scene is built.
  auto loader = std::make_shared<Loader>(dir_);
  if (std::shared_ptr<const Doc> doc = loader->ParseDoc(label, text)) loader->ParseScene(*doc);
  if (!loader->problems.empty()) {
    error = loader->problems.Text();
    return {};
  }
  // Creates nothing by itself; the scene's objects appear when the caller runs this function.
  return [loader] { loader->BuildScene(); };
}

bool ContentSource::CheckTemplate(const std::string& name, std::string& error) {
  std::string why;
  if (!ValidName(name, why)) {
    error = "bad template name: " + why;
    return false;
  }
  Loader loader(dir_);
  Node* tree = loader.EnsureTemplate(name);
  // A missing file makes EnsureTemplate return null without a report, since it leaves the message
  // to whoever asked. Here nobody else would give one.
  if (!tree && loader.problems.empty()) loader.Problem(TemplateFile(name), "", "", loader.TemplateProblem(name));
  if (!loader.problems.empty()) {
    error = loader.problems.Text();
    return false;
  }
  return true;
}

GameObject* ContentSource::LoadTemplate(const std::string& name, std::string& error) {
  auto& cache = TemplateCache();
  // A template already built is returned without reading its file again, so a changed file takes
  // effect only after the cache has been cleared.
  if (auto it = cache.find(name); it != cache.end() && it->second) return it->second.get();
  std::string why;
  if (!ValidName(name, why)) {
    error = "bad template name: " + why;
    return nullptr;
  }
  Loader loader(dir_);
  Node* tree = loader.EnsureTemplate(name);
  if (!tree && loader.problems.empty()) loader.Problem(TemplateFile(name), "", "", loader.TemplateProblem(name));
  if (!loader.problems.empty()) {
    error = loader.problems.Text();
    return nullptr;
  }
  // The local loader and its nodes may go after this: the root is held by the cache, and later
  // requests find it there.
  return loader.BuildTemplate(name);
}

// --- Content -------------------------------------------------------------------------------------

bool Content::Open(const std::string& dir, std::string& error) {
  auto source = std::make_unique<ContentSource>(dir);
  std::vector<std::string> names;
  // The new source is tried before the old one is replaced, so a failed open leaves the current
  // content in use.
  if (!source->ReadSceneList(names, error)) return false;
  OpenSource() = std::move(source);
  SceneManager::SetSource(OpenSource().get());
  SceneManager::SetSceneList(std::move(names));
  return true;
}

ContentSource* Content::source() { return OpenSource().get(); }

// Finds the folder from the location of the running program and not from the working directory.
std::string Content::DefaultDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Looks beside the program first and then one folder up, and accepts a folder only if it holds
    // scenes.json.
    for (const fs::path& base : {exe.parent_path(), exe.parent_path().parent_path()}) {
      fs::path candidate = base / "content";
      if (fs::is_regular_file(candidate / "scenes.json", ec)) return candidate.string();
    }
  }
  // Used when the link could not be read or neither place has content: the source tree's path,
  // fixed when the program was compiled.
  return (fs::path(SILKFANG_SOURCE_DIR) / "content").string();
}

// --- Templates -----------------------------------------------------------------------------------

GameObject* Templates::Load(const std::string& name) {
  ContentSource* source = Content::source();
  if (!source) {
    Debug::LogError("Templates::Load(\"" + name + "\"): no content is open; call Content::Open first.");
    return nullptr;
  }
  std::string error;
  GameObject* go = source->LoadTemplate(name, error);
  // Every failure of LoadTemplate is logged here with its collected problems, so callers need only
  // test for null.
  if (!go) Debug::LogError("Template \"" + name + "\" could not be loaded:\n" + error);
  return go;
}

std::string Templates::NameOf(const GameObject* templateRoot) {
  if (!templateRoot) return {};
  // A linear search through the built templates. A root that is not in the cache gives an empty
  // string, for which the dump code falls back to the object's name.
  for (const auto& [name, ref] : TemplateCache())
    if (ref.get() == templateRoot) return name;
  return {};
}

}  // namespace engine

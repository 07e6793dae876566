#pragma once
// The content loader's workings, shared by its files; nothing outside game/platform/content
// includes this.
//
// Preparing a scene runs in two passes over the parsed files: the first turns every object
// (template instances expanded) into a node, the second reads every field value into a scratch
// instance of its class, which checks the value and resolves its references against the nodes.
// Only when both passes found nothing wrong does the builder exist; it creates the objects from the
// nodes and reads the same values again into the real components, so it cannot fail.
//
//   loader_common.cpp   messages (suggestions, the problem list), names, reading files
//   loader_parse.cpp    JSON text to a checked tree of nodes: scenes, objects, instances, overrides
//   loader_resolve.cpp  templates by name, "#path" and "@name" references, reading field values
//   loader_build.cpp    objects and components from the nodes; the cache of built templates
//   content.cpp         the public face (content.h): ContentSource, Content, Templates

#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/engine.h"

namespace engine::loading {

constexpr int kMaxHierarchyDepth = 100;
constexpr size_t kMaxJsonDepth = 400;
constexpr size_t kMaxProblems = 200;
constexpr size_t kMaxProblemLength = 600;

// --- loader_common.cpp ---------------------------------------------------------------------------

// A value as it appears in a message: its JSON, cut short.
std::string Short(const Json& j);
std::string Quote(const std::string& s);
std::string JoinPath(const std::string& parent, const std::string& name);
// "; did you mean "onClick"?" when one candidate is close, else "".
std::string Suggest(const std::string& word, const std::vector<std::string>& candidates);
std::string UnknownTypeMessage(const std::string& type);
std::string UnknownFieldMessage(const ClassInfo& info, const std::string& field);
// The message of a JSON library exception without its "[json.exception...] " prefix.
std::string JsonErrorText(const std::exception& e);
// Scene and template names become file names: keep them inside the content folder.
bool ValidName(const std::string& name, std::string& why);
bool ReadFile(const std::string& path, std::string& text);
size_t JsonDepth(const Json& root);

// Every problem found, one line each, repeats dropped, at most kMaxProblems.
class Problems {
 public:
  void Add(const std::string& file, const std::string& object, const std::string& field, const std::string& message);
  // Every report, repeats included: a check that added none found nothing new or old.
  size_t added() const { return added_; }
  bool empty() const { return lines_.empty(); }
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
  std::unordered_set<std::string> seen_;
  size_t dropped_ = 0;
  size_t added_ = 0;
};

// --- the parsed form -----------------------------------------------------------------------------

struct Doc {
  std::string file;
  Json json;
};

struct Node;
// Where "#..." paths start: a template's root, or the scene's root objects.
struct Scope {
  Node* root = nullptr;
  const std::vector<Node*>* roots = nullptr;
};
// Where a value was written, for messages and for resolving its paths.
struct Site {
  std::string file;
  std::string object;
  const Scope* scope = nullptr;
};
struct Value {
  std::string field;
  const Json* json = nullptr;
  const Site* site = nullptr;
};
struct Part {
  const ClassInfo* info = nullptr;
  bool enabled = true;
  std::vector<Value> values;  // applied in order: a template's own, then an instance's overrides
};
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
  GameObject* built = nullptr;
};

constexpr int kObject = -2;     // a reference to the object itself
constexpr int kTransform = -1;  // its transform
constexpr int kMissing = -3;

struct Target {
  Node* node = nullptr;  // null: no reference
  int part = kObject;
  std::string templ;  // set for "@name" references
  std::string sub;    // path below the template's root
};

// Built templates by name, until the world is reset (loader_build.cpp).
std::map<std::string, Ref<GameObject>>& TemplateCache();

// --- the loader ----------------------------------------------------------------------------------

// One preparation: a scene (and the templates it uses), a template, or the scene list. Keeps the
// parsed files and nodes alive for the builder it hands out.
class Loader {
 public:
  explicit Loader(std::string dir) : dir_(std::move(dir)) {}

  Problems problems;

  std::string TemplateFile(const std::string& name) const;
  void Problem(const std::string& file, const std::string& object, const std::string& field,
               const std::string& message) {
    problems.Add(file, object, field, message);
  }

  // loader_parse.cpp
  // Parses `text` as the file `label`; null (with the problem reported) when it is not usable JSON.
  std::shared_ptr<const Doc> ParseDoc(const std::string& label, const std::string& text);
  void ParseScene(const Doc& doc);

  // loader_resolve.cpp
  // The template's node tree, checked, or null when it is missing or has problems. A template
  // that is being checked (it refers to itself) counts as fine: its own check reports its problems.
  Node* EnsureTemplate(const std::string& name);
  bool TemplateExists(const std::string& name);
  std::string TemplateProblem(const std::string& name);
  // A reference as written, resolved against the nodes; false with `why` when it does not resolve.
  bool Resolve(const Json& v, const TypeOps& type, const Scope& scope, Target& out, std::string& why);
  // Reads every part's values: into scratch instances when checking, into the built components
  // when building.
  void ReadValues(Node& n, bool building);

  // loader_build.cpp
  void BuildScene();
  GameObject* BuildTemplate(const std::string& name);
  // The built object or component a resolved target names; null when it is not there.
  Object* RealiseObject(const Target& t);

 private:
  struct TemplateEntry {
    bool bad = false;
    Node* tree = nullptr;
  };
  struct TemplateDocEntry {
    bool exists = false;
    std::shared_ptr<const Doc> doc;
  };

  // loader_parse.cpp
  std::shared_ptr<const Doc> TemplateDoc(const std::string& name);
  Node* NewNode(Node* parent);
  const Site* NewSite(const std::string& file, const std::string& object, const Scope* scope);
  bool ReadName(const Json& j, std::string& out, const std::string& file, const std::string& object);
  bool ReadCommonKey(Node& n, const std::string& key, const Json& v, const std::string& file, const std::string& path);
  Node* ParseObject(const Json& j, Node* parent, const std::string& file, const Scope* scope,
                    const std::string& parentPath, int depth, const std::string& fallbackName,
                    const std::string& where);
  Node* ParseInstance(const Json& j, Node* parent, const std::string& file, const Scope* scope,
                      const std::string& parentPath, int depth, const std::string& where);
  void ParseChildren(Node& n, const Json& v, const std::string& file, const Scope* scope, const std::string& path,
                     int depth);
  void ParseComponents(Node& n, const Json& v, const std::string& file, const Scope* scope, const std::string& path);
  bool ParseComponent(Part& part, const Json& c, const std::string& where, const std::string& file,
                      const std::string& path, const Site* site);
  void ParseOverrides(Node& n, const Json& v, const std::string& file, const Scope* scope, const std::string& path);
  void ParseOverride(Node& n, const std::string& key, const Json& v, const std::string& file, const Scope* scope,
                     const std::string& path);

  // loader_resolve.cpp
  bool ResolveTemplateRef(const std::string& s, const std::string& body, Target& out, Node*& node, std::string& why);
  bool ResolvePart(const std::string& s, const std::string& body, const ClassInfo* named, const TypeOps& type,
                   Target& out, std::string& why);
  Node* FindBelow(Node* from, const std::string& rel, const std::string& full, std::string& why);
  Node* FindInScope(const std::string& body, const Scope& scope, const std::string& full, std::string& why);
  Node* Named(const void* owner, const std::vector<Node*>& list, const std::string& name, int& matches);
  static int FindPart(const Node& n, const ClassInfo& info);
  std::unique_ptr<Component> TakeScratch(const ClassInfo& info);
  void ReadPart(const Part& part, Component* c, bool building);
  void CheckTree(Node* root);

  // loader_build.cpp
  GameObject* Realise(const Target& t);
  void CreateObjects(Node* n, Transform* parent, GameObject* useRoot);
  void FillObjects(Node* n);

  std::string dir_;
  std::vector<std::shared_ptr<const Doc>> docs_;
  std::deque<Node> nodes_;
  std::deque<Scope> scopes_;
  std::deque<Site> sites_;
  std::vector<Node*> roots_;
  Scope sceneScope_;
  std::vector<std::string> expanding_;  // template instances being expanded, outermost first
  std::map<std::string, TemplateEntry> templates_;
  std::map<std::string, TemplateDocEntry> templateDocs_;
  std::map<const ClassInfo*, std::vector<std::unique_ptr<Component>>> scratch_;
  std::unordered_map<const void*, std::unordered_map<std::string_view, std::pair<Node*, int>>> names_;
};

}  // namespace engine::loading

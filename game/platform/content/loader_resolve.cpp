// Resolving what the parsed tree names: templates by name ("@Name", checked once per loader),
// paths to objects ("#Root/Child", "#." in a template) and to their components ("#Path:Type"),
// and reading field values, which checks them and resolves their references.
//
//   ValueReader                 reads field values for a check or a build
//   Loader::EnsureTemplate      a template's checked tree; TemplateExists, TemplateProblem
//   Loader::Resolve             a reference as written to a target; ResolveTemplateRef, ResolvePart
//   Loader::FindBelow, FindInScope, Named, FindPart
//   Loader::ReadValues, ReadPart, CheckTree

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/content/loader_internal.h"

namespace engine::loading {

namespace fs = std::filesystem;

namespace {

// Checking reports every problem and sets nothing; building (after a clean check) sets the
// references to the built objects and reports nothing.
class ValueReader final : public FieldReader {
 public:
  ValueReader(Loader& loader, const Site& site, const std::string& typeName, bool building)
      : loader_(loader), site_(site), typeName_(typeName), building_(building) {}
  void Error(const std::string& message) override {
    if (!building_) loader_.Problem(site_.file, site_.object, typeName_ + "." + SubPath(), message);
  }
  void ReadRef(RefBase& ref, const Json& value, const TypeOps& type) override {
    Target t;
    std::string why;
    ref.Reset();
    if (!loader_.Resolve(value, type, *site_.scope, t, why)) {
      Error(why);
      return;
    }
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

}  // namespace

Node* Loader::EnsureTemplate(const std::string& name) {
  auto [it, inserted] = templates_.try_emplace(name);
  TemplateEntry& e = it->second;
  if (!inserted) return e.bad ? nullptr : e.tree;
  std::shared_ptr<const Doc> doc = TemplateDoc(name);
  if (!doc) {
    e.bad = true;
    return nullptr;
  }
  size_t before = problems.added();
  Scope& scope = scopes_.emplace_back();
  std::vector<std::string> outer;
  outer.swap(expanding_);
  expanding_.push_back(name);
  Node* tree = ParseObject(doc->json, nullptr, doc->file, &scope, "", 0, name, "");
  expanding_.swap(outer);
  scope.root = tree;
  e.tree = tree;
  if (tree) CheckTree(tree);
  e.bad = !tree || problems.added() != before;
  return e.bad ? nullptr : tree;
}

bool Loader::TemplateExists(const std::string& name) {
  auto it = templateDocs_.find(name);
  if (it != templateDocs_.end()) return it->second.exists;
  std::error_code ec;
  return fs::is_regular_file(TemplateFile(name), ec);
}

std::string Loader::TemplateProblem(const std::string& name) {
  if (!TemplateExists(name)) return "no template \"@" + name + "\": there is no file " + TemplateFile(name);
  return "template \"@" + name + "\" has problems (listed with its file)";
}

bool Loader::Resolve(const Json& v, const TypeOps& type, const Scope& scope, Target& out, std::string& why) {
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
    if (!ResolveTemplateRef(s, body, out, node, why)) return false;
  } else {
    node = FindInScope(body, scope, s, why);
  }
  if (!node) return false;
  out.node = node;
  return ResolvePart(s, body, named, type, out, why);
}

// "@Name" or "@Name/Path/Below": the template's tree (checked) and the node in it.
bool Loader::ResolveTemplateRef(const std::string& s, const std::string& body, Target& out, Node*& node,
                                std::string& why) {
  size_t slash = body.find('/');
  std::string name = body.substr(0, slash);
  std::string sub = slash == std::string::npos ? std::string() : body.substr(slash + 1);
  if (!ValidName(name, why)) {
    why = "bad template reference " + Quote(s) + ": " + why;
    return false;
  }
  Node* tree = EnsureTemplate(name);
  if (!tree) {
    why = TemplateProblem(name);
    return false;
  }
  node = sub.empty() ? tree : FindBelow(tree, sub, s, why);
  out.templ = name;
  out.sub = sub;
  return true;
}

// Which part of `out.node` the field takes: the object, its transform, or a component of the
// field's class (or of the class named after ":").
bool Loader::ResolvePart(const std::string& s, const std::string& body, const ClassInfo* named, const TypeOps& type,
                         Target& out, std::string& why) {
  const Node& node = *out.node;
  switch (type.refKind) {
    case RefKind::GameObject:
      if (named) {
        why = "this field takes an object; drop \":" + named->name + "\" from " + Quote(s);
        return false;
      }
      out.part = kObject;
      return true;
    case RefKind::Any: out.part = named ? FindPart(node, *named) : kObject; break;
    case RefKind::Component: {
      const ClassInfo* want = type.refClass ? type.refClass() : &Component::StaticInfo();
      if (named && !named->IsA(*want)) {
        why = "this field takes a " + want->name + ", and " + named->name + " is not one";
        return false;
      }
      if (!named) named = want;
      out.part = FindPart(node, *named);
      break;
    }
    default: why = "this field cannot hold a reference"; return false;
  }
  if (out.part == kMissing) {
    why = Quote(std::string(1, s[0]) + body) + " has no " + named->name;
    return false;
  }
  return true;
}

// The object at `rel` below `from`; `full` is the reference as written, for messages.
Node* Loader::FindBelow(Node* from, const std::string& rel, const std::string& full, std::string& why) {
  Node* cur = from;
  size_t start = 0;
  while (true) {
    size_t slash = rel.find('/', start);
    std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    int matches = 0;
    Node* next = Named(cur, cur->children, part, matches);
    if (!next) {
      std::vector<std::string> names;
      for (Node* c : cur->children) names.push_back(c->name);
      why = "no object at " + Quote(full) + Suggest(part, names);
      return nullptr;
    }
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

Node* Loader::FindInScope(const std::string& body, const Scope& scope, const std::string& full, std::string& why) {
  if (scope.root) {
    if (body == ".") return scope.root;
    std::string rel = body.rfind("./", 0) == 0 ? body.substr(2) : body;
    if (rel.empty()) {
      why = "empty path in " + Quote(full) + "; \"#.\" is the template's root";
      return nullptr;
    }
    return FindBelow(scope.root, rel, full, why);
  }
  if (body.empty() || body == "." || body.rfind("./", 0) == 0) {
    why = Quote(full) +
          ": paths in a scene start at a root object, like \"#Player/Camera\" (\"#.\" is only for templates)";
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
  return slash == std::string::npos ? root : FindBelow(root, body.substr(slash + 1), full, why);
}

// The first object of `list` named `name`, and how many share that name. Long lists are
// indexed once; adding to a list drops its index.
Node* Loader::Named(const void* owner, const std::vector<Node*>& list, const std::string& name, int& matches) {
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
  auto [it, fresh] = names_.try_emplace(owner);
  if (fresh)
    for (Node* c : list) {
      auto& entry = it->second[c->name];
      if (!entry.first) entry.first = c;
      ++entry.second;
    }
  auto found = it->second.find(name);
  matches = found == it->second.end() ? 0 : found->second.second;
  return found == it->second.end() ? nullptr : found->second.first;
}

int Loader::FindPart(const Node& n, const ClassInfo& info) {
  if (Transform::StaticInfo().IsA(info)) return kTransform;
  for (size_t i = 0; i < n.parts.size(); ++i)
    if (n.parts[i].info->IsA(info)) return int(i);
  return kMissing;
}

// A scratch instance is lent to one part at a time: checking a value may check a template
// whose parts are of the same class, and must not write into the instance being read.
std::unique_ptr<Component> Loader::TakeScratch(const ClassInfo& info) {
  auto& pool = scratch_[&info];
  if (pool.empty()) return std::unique_ptr<Component>(info.create());
  std::unique_ptr<Component> c = std::move(pool.back());
  pool.pop_back();
  return c;
}

void Loader::ReadValues(Node& n, bool building) {
  for (size_t i = 0; i < n.parts.size(); ++i) {
    const Part& part = n.parts[i];
    std::unique_ptr<Component> scratch;
    Component* c = nullptr;
    if (building) {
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

void Loader::ReadPart(const Part& part, Component* c, bool building) {
  for (const Value& v : part.values) {
    const FieldInfo* f = part.info->FindField(v.field);
    ValueReader r(*this, *v.site, part.info->name, building);
    r.Push(v.field);
    try {
      f->type->read(f->Ptr(static_cast<void*>(c)), *v.json, r);
    } catch (const std::exception& e) {
      r.Error("cannot read this value: " + JsonErrorText(e));
    }
  }
}

void Loader::CheckTree(Node* root) {
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    ReadValues(*n, false);
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace engine::loading

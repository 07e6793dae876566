/*
 * Holds the run-time half of class descriptions: operation arguments that convert between types,
 * the registry of classes by name, and the walks that find, copy and write described fields.
 * BuildClassInfo gets a blank record from NewClassInfo, fills in its own fields and operations,
 * then hands it to Register. Lookups follow the base pointers from the most derived class upwards,
 * while AllFields caches a flat list with base fields first. CallOp ties the parts together by
 * finding an operation by name and passing it an OpArg to convert.
 */
#include "platform/core/describe.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/core/debug.h"

namespace engine {

// --- OpArg ---------------------------------------------------------------------------------------

int OpArg::AsInt() const {
  if (auto* i = std::get_if<int>(&value)) return *i;
  if (auto* f = std::get_if<float>(&value)) {
    // Beyond int's range (or not a number) the conversion is undefined: clamp it.
    if (std::isnan(*f)) return 0;
    // The clamp is done in double because float cannot hold 2147483647 and would round it up to
    // 2147483648, which no longer fits an int. With double, 3e9 becomes exactly 2147483647.
    return int(
        std::clamp(double(*f), double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
  }
  if (auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (auto* s = std::get_if<std::string>(&value)) {
    try {
      // Reads a leading number and ignores the rest, so "12abc" gives 12. Text without a number,
      // or one out of range, throws and gives 0.
      return std::stoi(*s);
    } catch (...) {
      return 0;
    }
  }
  return 0;
}
float OpArg::AsFloat() const {
  if (auto* f = std::get_if<float>(&value)) return *f;
  if (auto* i = std::get_if<int>(&value)) return float(*i);
  if (auto* b = std::get_if<bool>(&value)) return *b ? 1.f : 0.f;
  if (auto* s = std::get_if<std::string>(&value)) {
    try {
      return std::stof(*s);
    } catch (...) {
      return 0.f;
    }
  }
  return 0.f;
}
bool OpArg::AsBool() const {
  if (auto* b = std::get_if<bool>(&value)) return *b;
  if (auto* i = std::get_if<int>(&value)) return *i != 0;
  if (auto* f = std::get_if<float>(&value)) return *f != 0.f;
  // Only these exact spellings count as true; "True" and "2" are false.
  if (auto* s = std::get_if<std::string>(&value)) return *s == "true" || *s == "1";
  if (auto* o = std::get_if<Object*>(&value)) return *o != nullptr;
  return false;
}
std::string OpArg::AsString() const {
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  if (auto* i = std::get_if<int>(&value)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&value)) return Json(*f).dump();
  if (auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  return {};
}
Object* OpArg::AsObject() const {
  if (auto* o = std::get_if<Object*>(&value)) return *o;
  return nullptr;
}
Json OpArg::ToJson() const {
  // The cases are positions in the variant's type list, so reordering that list means renumbering
  // them. An empty argument and an object both become null, which FromJson reads back as empty.
  switch (value.index()) {
    case 1: return std::get<int>(value);
    case 2: return std::get<float>(value);
    case 3: return std::get<std::string>(value);
    case 4: return std::get<bool>(value);
    default: return nullptr;
  }
}
OpArg OpArg::FromJson(const Json& j) {
  if (j.is_boolean()) return OpArg(j.get<bool>());
  // Must come before is_number, which also accepts integers: 3 stays an int, while 3.0 becomes a
  // float.
  if (j.is_number_integer()) return OpArg(j.get<int>());
  if (j.is_number()) return OpArg(j.get<float>());
  if (j.is_string()) return OpArg(j.get<std::string>());
  return {};
}

// --- descriptions ------------------------------------------------------------------------------

namespace detail {

namespace {
// "Venmor::BossGameManager" is "Venmor.BossGameManager" in content files.
std::string DisplayName(std::string_view cppName) {
  std::string s;
  s.reserve(cppName.size());
  for (size_t i = 0; i < cppName.size(); ++i) {
    if (cppName.substr(i, 2) == "::") {
      s += '.';
      ++i;
    } else {
      s += cppName[i];
    }
  }
  return s;
}
}  // namespace

ClassInfo* NewClassInfo(std::string_view cppName, const ClassInfo* base) {
  auto* info = new ClassInfo();  // lives for the whole run, like the class itself
  info->name = DisplayName(cppName);
  info->base = base;
  // BuildClassInfo only adds bits to these, so a callback flagged for the base stays flagged in
  // classes derived from it.
  if (base) info->callbacks = base->callbacks;
  return info;
}

StructInfo* NewStructInfo(std::string_view cppName) {
  auto* info = new StructInfo();
  info->name = DisplayName(cppName);
  return info;
}

}  // namespace detail

// --- class registry ------------------------------------------------------------------------------

namespace {
// Classes register from static initialisers in several source files, whose order is not fixed, so
// the map is created on first use. The transparent comparator lets Find search by string_view
// without building a string.
std::map<std::string, const ClassInfo*, std::less<>>& Registry() {
  static std::map<std::string, const ClassInfo*, std::less<>> r;
  return r;
}
}  // namespace

bool ClassInfo::IsA(const ClassInfo& other) const {
  // Compares addresses, not names, which works because each class has a single description. A
  // class counts as being itself.
  for (const ClassInfo* c = this; c; c = c->base)
    if (c == &other) return true;
  return false;
}

bool detail::DescribedAs(const ClassInfo& info, const ClassInfo& of) { return info.IsA(of); }

const std::vector<const FieldInfo*>& ClassInfo::AllFields() const {
  // Descriptions are complete once registered, so the list is built once.
  if (!allFieldsReady_) {
    allFields_.clear();
    // The recursion fills the base's cache too. Calling this before a description is complete
    // would freeze a list that lacks the later fields.
    if (base) allFields_ = base->AllFields();
    for (const auto& f : fields) allFields_.push_back(f.get());
    allFieldsReady_ = true;
  }
  return allFields_;
}

const FieldInfo* ClassInfo::FindField(std::string_view n) const {
  // Starts at the most derived class, so its field hides a base field of the same name.
  for (const ClassInfo* c = this; c; c = c->base)
    for (const auto& f : c->fields)
      if (f->name == n) return f.get();
  return nullptr;
}

const OpInfo* ClassInfo::FindOp(std::string_view n) const {
  for (const ClassInfo* c = this; c; c = c->base)
    for (const OpInfo& op : c->ops)
      if (op.name == n) return &op;
  return nullptr;
}

const ClassInfo* ClassInfo::Find(std::string_view name) {
  auto& r = Registry();
  auto it = r.find(name);
  return it == r.end() ? nullptr : it->second;
}

std::vector<const ClassInfo*> ClassInfo::All() {
  std::vector<const ClassInfo*> out;
  for (auto& [_, info] : Registry()) out.push_back(info);
  return out;
}

void ClassInfo::Register(const ClassInfo* info) {
  // emplace keeps the first entry, so a second class with a taken name is reported and stays out
  // of Find and All. Registering the same description again is silent.
  auto [it, inserted] = Registry().emplace(info->name, info);
  if (!inserted && it->second != info)
    Debug::LogError("Two component classes are both named \"" + info->name +
                    "\"; rename one, as content files find classes by name.");
}

// --- field and operation helpers -----------------------------------------------------------------

void CopyFields(const ClassInfo& info, Component& dst, const Component& src) {
  // Both components must be of the described class or derived from it, as Ptr casts without
  // checking.
  for (const ClassInfo* c = &info; c; c = c->base)
    for (const auto& f : c->fields) f->type->copy(f->Ptr(&dst), f->Ptr(static_cast<const void*>(&src)));
}

Json WriteFields(const Component& comp, RefWriter& w) {
  Json out = Json::object();
  // If a derived field shares a base field's name, the derived value is written later and replaces
  // it.
  for (const FieldInfo* f : comp.Info().AllFields())
    out[f->name] = f->type->write(f->Ptr(static_cast<const void*>(&comp)), w);
  return out;
}

bool CallOp(Component& c, std::string_view op, const OpArg& arg) {
  const OpInfo* info = c.Info().FindOp(op);
  if (!info) return false;
  // The argument is converted, not checked: "abc" sent to an int operation arrives as 0, and the
  // result is still true.
  info->call(c, arg);
  return true;
}

namespace detail {
void StartRoutineFromOp(Component& self, Routine r) {
  // Operations can be described on any component, but coroutines are started through Behaviour,
  // hence the checked cast.
  if (auto* b = dynamic_cast<Behaviour*>(&self)) b->StartCoroutine(std::move(r));
}
}  // namespace detail

}  // namespace engine

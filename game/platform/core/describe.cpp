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
    return int(std::clamp(double(*f), double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
  }
  if (auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (auto* s = std::get_if<std::string>(&value)) {
    try {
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
  if (j.is_number_integer()) return OpArg(j.get<int>());
  if (j.is_number()) return OpArg(j.get<float>());
  if (j.is_string()) return OpArg(j.get<std::string>());
  return {};
}

// --- readers and writers -------------------------------------------------------------------------

std::string FieldReader::SubPath() const {
  std::string out;
  for (const std::string& p : path_) {
    if (!out.empty() && p.front() != '[') out += '.';
    out += p;
  }
  return out;
}

bool TypeOps::Accepts(const Object* o) const {
  if (!o) return true;
  switch (refKind) {
    case RefKind::GameObject: return o->IsGameObject();
    case RefKind::Component: {
      if (o->IsGameObject()) return false;
      const ClassInfo* want = refClass ? refClass() : nullptr;
      return !want || static_cast<const Component*>(o)->Info().IsA(*want);
    }
    case RefKind::Any: return true;
    default: return false;
  }
}

namespace detail {

bool ReadNumber(const Json& j, double& out) {
  if (!j.is_number()) return false;
  out = j.get<double>();
  return std::isfinite(out);
}

Json WriteVector3(const Vector3& v) { return Json::array({v.x, v.y, v.z}); }

bool ReadFloats(const Json& j, float* out, size_t n, FieldReader& r, const char* what) {
  if (!j.is_array() || j.size() != n) {
    r.Error(std::string("expected ") + what + ", got " + j.dump());
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    double d;
    if (!ReadNumber(j[i], d)) {
      r.Error(std::string("expected ") + what + " of numbers, got " + j.dump());
      return false;
    }
    out[i] = float(d);
  }
  return true;
}

void ReadStructFields(const StructInfo& info, void* obj, const Json& j, FieldReader& r) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    const FieldInfo* f = info.FindField(it.key());
    r.Push(it.key());
    if (!f)
      r.Error("unknown field of " + info.name);
    else
      f->type->read(f->Ptr(obj), it.value(), r);
    r.Pop();
  }
}

void WriteStructFields(const StructInfo& info, const void* obj, Json& out, RefWriter& w) {
  out = Json::object();
  for (const auto& f : info.fields) f->type->writeInto(f->Ptr(obj), out[f->name], w);
}

void WriteRef(const Object* target, Json& out, RefWriter& w) { out = w.Write(target); }

void RemapStructFields(const StructInfo& info, void* obj, const RefRemap& m) {
  for (const auto& f : info.fields)
    if (f->type->remap) f->type->remap(f->Ptr(obj), m);
}

bool StructHasRefs(const StructInfo& info) {
  return std::any_of(info.fields.begin(), info.fields.end(),
                     [](const auto& f) { return f->type->remap != nullptr; });
}

namespace {
std::string DisplayName(std::string_view cppName) {
  std::string s(cppName);
  for (size_t p; (p = s.find("::")) != std::string::npos;) s.replace(p, 2, ".");
  return s;
}
}  // namespace

ClassInfo* NewClassInfo(std::string_view cppName, const ClassInfo* base) {
  auto* info = new ClassInfo();  // lives for the whole run, like the class itself
  info->name = DisplayName(cppName);
  info->base = base;
  if (base) info->callbacks = base->callbacks;
  return info;
}

StructInfo* NewStructInfo(std::string_view cppName) {
  auto* info = new StructInfo();
  info->name = DisplayName(cppName);
  return info;
}

}  // namespace detail

// --- the built-in codecs -----------------------------------------------------------------------

void Codec<bool>::Write(const bool& v, Json& out, RefWriter&) { out = v; }
bool Codec<bool>::Read(bool& v, const Json& j, FieldReader& r) {
  if (!j.is_boolean()) {
    r.Error("expected true or false, got " + j.dump());
    return false;
  }
  v = j.get<bool>();
  return true;
}

void Codec<std::string>::Write(const std::string& v, Json& out, RefWriter&) { out = v; }
bool Codec<std::string>::Read(std::string& v, const Json& j, FieldReader& r) {
  if (!j.is_string()) {
    r.Error("expected a string, got " + j.dump());
    return false;
  }
  v = j.get<std::string>();
  return true;
}

void Codec<Vector3>::Write(const Vector3& v, Json& out, RefWriter&) { out = detail::WriteVector3(v); }
bool Codec<Vector3>::Read(Vector3& v, const Json& j, FieldReader& r) {
  return detail::ReadFloats(j, &v.x, 3, r, "[x, y, z]");
}

void Codec<Vector2>::Write(const Vector2& v, Json& out, RefWriter&) { out = Json::array({v.x, v.y}); }
bool Codec<Vector2>::Read(Vector2& v, const Json& j, FieldReader& r) {
  return detail::ReadFloats(j, &v.x, 2, r, "[x, y]");
}

void Codec<Quaternion>::Write(const Quaternion& v, Json& out, RefWriter&) {
  out = detail::WriteVector3(v.eulerAngles());
}
bool Codec<Quaternion>::Read(Quaternion& v, const Json& j, FieldReader& r) {
  if (j.is_array() && j.size() == 4) {
    float q[4];
    if (!detail::ReadFloats(j, q, 4, r, "[x, y, z, w]")) return false;
    v = Quaternion{q[0], q[1], q[2], q[3]}.normalized();
    return true;
  }
  Vector3 e;
  if (!detail::ReadFloats(j, &e.x, 3, r, "Euler angles [x, y, z] in degrees")) return false;
  v = Quaternion::Euler(e);
  return true;
}

void Codec<Color>::Write(const Color& v, Json& out, RefWriter&) { out = Json::array({v.r, v.g, v.b, v.a}); }
bool Codec<Color>::Read(Color& v, const Json& j, FieldReader& r) {
  if (j.is_string()) {
    // "#rrggbb" or "#rrggbbaa"
    std::string s = j.get<std::string>();
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      float ch[4] = {1, 1, 1, 1};
      bool ok = true;
      for (size_t i = 0; i + 1 < s.size(); i += 2) {
        int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
        if (hi < 0 || lo < 0) ok = false;
        ch[i / 2] = float(hi * 16 + lo) / 255.f;
      }
      if (ok) {
        v = {ch[0], ch[1], ch[2], ch[3]};
        return true;
      }
    }
    r.Error("expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a], got " + j.dump());
    return false;
  }
  if (j.is_array() && j.size() == 3) {
    if (!detail::ReadFloats(j, &v.r, 3, r, "[r, g, b]")) return false;
    v.a = 1;
    return true;
  }
  return detail::ReadFloats(j, &v.r, 4, r, "[r, g, b, a]");
}

void Codec<Rect>::Write(const Rect& v, Json& out, RefWriter&) { out = Json::array({v.x, v.y, v.width, v.height}); }
bool Codec<Rect>::Read(Rect& v, const Json& j, FieldReader& r) {
  return detail::ReadFloats(j, &v.x, 4, r, "[x, y, width, height]");
}

// --- JSON values for codecs ----------------------------------------------------------------------

namespace jsonio {
void SetNull(Json& out) { out = nullptr; }
void SetBool(Json& out, bool v) { out = v; }
void SetInt(Json& out, int64_t v) { out = v; }
void SetUInt(Json& out, uint64_t v) { out = v; }
void SetFloat(Json& out, double v) { out = v; }
void SetString(Json& out, std::string_view v) { out = std::string(v); }
void SetFloats(Json& out, const float* v, size_t n) {
  out = Json::array();
  for (size_t i = 0; i < n; ++i) out.push_back(v[i]);
}
void SetArray(Json& out) { out = Json::array(); }
Json& Append(Json& array) {
  array.push_back(nullptr);
  return array.back();
}
void SetObject(Json& out) { out = Json::object(); }
Json& Member(Json& object, std::string_view key) { return object[std::string(key)]; }

bool IsNull(const Json& j) { return j.is_null(); }
bool IsBool(const Json& j) { return j.is_boolean(); }
bool IsNumber(const Json& j) { return j.is_number(); }
bool IsInteger(const Json& j) { return j.is_number_integer(); }
bool IsString(const Json& j) { return j.is_string(); }
bool IsArray(const Json& j) { return j.is_array(); }
bool IsObject(const Json& j) { return j.is_object(); }
bool GetBool(const Json& j) { return j.get<bool>(); }
int GetInt(const Json& j) { return j.get<int>(); }
std::string GetString(const Json& j) { return j.get<std::string>(); }
size_t Size(const Json& j) { return j.size(); }
const Json& At(const Json& array, size_t i) { return array[i]; }
std::string Dump(const Json& j) { return j.dump(); }
}  // namespace jsonio

Json TypeOps::write(const void* v, RefWriter& w) const {
  Json out;
  writeInto(v, out, w);
  return out;
}

// --- class registry ------------------------------------------------------------------------------

namespace {
std::map<std::string, const ClassInfo*, std::less<>>& Registry() {
  static std::map<std::string, const ClassInfo*, std::less<>> r;
  return r;
}
}  // namespace

bool ClassInfo::IsA(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->base)
    if (c == &other) return true;
  return false;
}

const std::vector<const FieldInfo*>& ClassInfo::AllFields() const {
  // Descriptions are complete once registered, so the list is built once.
  if (!allFieldsReady_) {
    allFields_.clear();
    if (base) allFields_ = base->AllFields();
    for (const auto& f : fields) allFields_.push_back(f.get());
    allFieldsReady_ = true;
  }
  return allFields_;
}

void RefRemap::Seal() { std::sort(pairs_.begin(), pairs_.end()); }

Object* RefRemap::Map(Object* o) const {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), o,
                             [](const std::pair<const Object*, Object*>& p, const Object* v) { return p.first < v; });
  return it != pairs_.end() && it->first == o ? it->second : o;
}

const FieldInfo* ClassInfo::FindField(std::string_view n) const {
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
  auto [it, inserted] = Registry().emplace(info->name, info);
  if (!inserted && it->second != info)
    Debug::LogError("Two component classes are both named \"" + info->name +
                    "\"; rename one, as content files find classes by name.");
}

const FieldInfo* StructInfo::FindField(std::string_view n) const {
  for (const auto& f : fields)
    if (f->name == n) return f.get();
  return nullptr;
}

// --- field and operation helpers -----------------------------------------------------------------

void CopyFields(const ClassInfo& info, Component& dst, const Component& src) {
  for (const ClassInfo* c = &info; c; c = c->base)
    for (const auto& f : c->fields) f->type->copy(f->Ptr(&dst), f->Ptr(static_cast<const void*>(&src)));
}

Json WriteFields(const Component& comp, RefWriter& w) {
  Json out = Json::object();
  for (const FieldInfo* f : comp.Info().AllFields())
    out[f->name] = f->type->write(f->Ptr(static_cast<const void*>(&comp)), w);
  return out;
}

bool CallOp(Component& c, std::string_view op, const OpArg& arg) {
  const OpInfo* info = c.Info().FindOp(op);
  if (!info) return false;
  info->call(c, arg);
  return true;
}

namespace detail {
void StartRoutineFromOp(Component& self, Routine r) {
  if (auto* b = dynamic_cast<Behaviour*>(&self)) b->StartCoroutine(std::move(r));
}
}  // namespace detail

}  // namespace engine

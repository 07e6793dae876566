// Field codecs: the built-in codecs, the jsonio functions and the helpers the codec templates
// call (codec.h).

#include "platform/core/codec.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/core/component.h"
#include "platform/core/describe.h"

namespace engine {

// --- readers and writers -------------------------------------------------------------------------

std::string FieldReader::SubPath() const {
  // Parts are joined with a dot, except that an index part such as "[2]" attaches straight to what
  // precedes it. "Quests", "[2]", "name" gives "Quests[2].name": no dot before the bracket, one
  // after it.
  std::string out;
  for (const std::string& p : path_) {
    if (!out.empty() && p.front() != '[') out += '.';
    out += p;
  }
  return out;
}

void FieldReader::PushIndex(size_t i) {
  std::string part = "[";
  part += std::to_string(i);
  part += ']';
  path_.push_back(std::move(part));
}

// Null passes for every kind, so a reference may be empty. RefKind::None refuses every object that
// is not null.
bool TypeOps::Accepts(const Object* o) const {
  if (!o) return true;
  switch (refKind) {
    case RefKind::GameObject: return o->IsGameObject();
    case RefKind::Component: {
      // This test guards the static_cast below: what is not a GameObject is taken to be a
      // Component. Without a refClass, any component will do.
      if (o->IsGameObject()) return false;
      const ClassInfo* want = refClass ? refClass() : nullptr;
      return !want || static_cast<const Component*>(o)->Info().IsA(*want);
    }
    case RefKind::Any: return true;
    default: return false;
  }
}

// Map searches by binary search on the source pointer, so the pairs must be in that order first. A
// pair added after this call may break the order and be missed.
void RefRemap::Seal() { std::sort(pairs_.begin(), pairs_.end()); }

Object* RefRemap::Map(Object* o) const {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), o,
                             [](const std::pair<const Object*, Object*>& p, const Object* v) { return p.first < v; });
  // An object with no pair maps to itself, so a reference that points outside the copied tree
  // keeps its target.
  return it != pairs_.end() && it->first == o ? it->second : o;
}

const FieldInfo* StructInfo::FindField(std::string_view n) const {
  for (const auto& f : fields)
    if (f->name == n) return f.get();
  return nullptr;
}

namespace detail {

// A value that is not a number leaves `out` alone, while a non-finite one is stored before false
// is returned. Use `out` only on success.
bool ReadNumber(const Json& j, double& out) {
  if (!j.is_number()) return false;
  out = j.get<double>();
  return std::isfinite(out);
}

Json WriteVector3(const Vector3& v) { return Json::array({v.x, v.y, v.z}); }

// Fills n consecutive floats. Callers pass the address of a first member such as &v.x, so the
// members must lie next to each other in the order of the JSON array.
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
    // Elements are stored as they are read: [1, "a", 3] sets out[0] to 1 and then fails. A caller
    // that must keep its old value on failure reads into a local array.
    out[i] = float(d);
  }
  return true;
}

// Walks the keys of the JSON, not the fields of the record, so a field the JSON leaves out keeps
// its current value. An unknown key is reported and the remaining ones are still read.
void ReadStructFields(const StructInfo& info, void* obj, const Json& j, FieldReader& r) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    const FieldInfo* f = info.FindField(it.key());
    // Pushed before the lookup so that errors about an unknown field carry its key too. Each Push
    // needs its Pop, or later paths would be wrong.
    r.Push(it.key());
    if (!f) r.Error("unknown field of " + info.name);
    else f->type->read(f->Ptr(obj), it.value(), r);
    r.Pop();
  }
}

void WriteStructFields(const StructInfo& info, const void* obj, Json& out, RefWriter& w) {
  out = Json::object();
  // Indexing creates the member as null and writeInto then fills it. The members come out in the
  // order of info.fields, as Json keeps insertion order.
  for (const auto& f : info.fields) f->type->writeInto(f->Ptr(obj), out[f->name], w);
}

// Kept out of line because the Ref codec in the header sees Json only as a declaration and can't
// assign one there.
void WriteRef(const Object* target, Json& out, RefWriter& w) { out = w.Write(target); }

void RemapStructFields(const StructInfo& info, void* obj, const RefRemap& m) {
  for (const auto& f : info.fields)
    if (f->type->remap) f->type->remap(f->Ptr(obj), m);
}

// Lets TypeOf leave `remap` null for a record without references. Nested records and lists are
// covered, since their own TypeOps have settled the same question.
bool StructHasRefs(const StructInfo& info) {
  return std::any_of(info.fields.begin(), info.fields.end(), [](const auto& f) { return f->type->remap != nullptr; });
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
  // Four numbers are the raw quaternion, normalized so that a rounded one still gives a unit
  // rotation. Anything else goes on to the Euler form, whose error message then names that form.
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
      // Alpha starts at 1 and stays so for "#rrggbb", which fills only the first three channels.
      float ch[4] = {1, 1, 1, 1};
      bool ok = true;
      // Each step takes the two digits after position i, so i / 2 is the channel. "#ff8000" gives
      // 255, 128 and 0, stored as 1, about 0.5 and 0.
      for (size_t i = 0; i + 1 < s.size(); i += 2) {
        int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
        // A bad digit only clears the flag. The channel computed from it is never used, because
        // `v` is assigned only when every digit was good.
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
  // Three numbers make an opaque colour. Other sizes, and values that are not arrays, reach the
  // four-number read below, which reports them.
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
// The reference lasts only until the array grows again, so fill the element before the next
// Append, as the list codec does.
Json& Append(Json& array) {
  array.push_back(nullptr);
  return array.back();
}
void SetObject(Json& out) { out = Json::object(); }
// Adding another member may move the existing ones, so don't hold the reference across a later
// Member call that creates a key.
Json& Member(Json& object, std::string_view key) { return object[std::string(key)]; }

bool IsNull(const Json& j) { return j.is_null(); }
bool IsBool(const Json& j) { return j.is_boolean(); }
bool IsNumber(const Json& j) { return j.is_number(); }
// Goes by how the number is stored: 2 is an integer, 2.0 is not. The arithmetic codec checks the
// value instead and takes both.
bool IsInteger(const Json& j) { return j.is_number_integer(); }
bool IsString(const Json& j) { return j.is_string(); }
bool IsArray(const Json& j) { return j.is_array(); }
bool IsObject(const Json& j) { return j.is_object(); }
bool GetBool(const Json& j) { return j.get<bool>(); }
// Converts without a range check and cuts a fraction off, so 2.7 gives 2. A value that can't
// convert, such as a string, makes the library throw, so test the type first.
int GetInt(const Json& j) { return j.get<int>(); }
std::string GetString(const Json& j) { return j.get<std::string>(); }
size_t Size(const Json& j) { return j.size(); }
// The index is not checked: `i` must be below Size(array).
const Json& At(const Json& array, size_t i) { return array[i]; }
std::string Dump(const Json& j) { return j.dump(); }
}  // namespace jsonio

Json TypeOps::write(const void* v, RefWriter& w) const {
  Json out;
  writeInto(v, out, w);
  return out;
}

}  // namespace engine

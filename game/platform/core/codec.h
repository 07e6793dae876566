#pragma once
// Field codecs: how a described field's value is written to JSON and read back, one codec per
// C++ type. The scene loader, the copier, the state dump and the tests reach them through
// TypeOf<T>(), which erases them into a TypeOps. Built in: numbers, bool, string, enums, Vector2,
// Vector3, Quaternion, Color, Rect, Ref<T>, std::vector<T> and described records. A codec of
// your own, for a field type of your own:
//
//   template <>
//   struct Codec<Clamped01> {
//     static const char* Name() { return "fraction"; }
//     static void Write(const Clamped01& v, Json& out, RefWriter&) { jsonio::SetFloat(out, v.value()); }
//     static bool Read(Clamped01& v, const Json& j, FieldReader& r);  // false (and r.Error) when refused
//   };
//
// Optional: Remap (for a type that holds references) and NameOf (a name built at run time, in
// place of Name). Json is only declared here (<nlohmann/json_fwd.hpp>), so a codec in a header
// goes through the jsonio functions; one defined in a .cpp may include <nlohmann/json.hpp> and
// use Json directly.
//
// In this file, in order:
//   Json                    the JSON value type, only declared
//   RefWriter, FieldReader  how references are written and read
//   RefRemap                objects of a copied tree to their copies
//   TypeOps, FieldInfo      a type's operations, erased; a described field
//   StructInfo              the fields of a described record
//   jsonio                  reading and writing JSON values without the library's full header
//   Codec<T>                the built-in codecs
//   TypeOf<T>()             the erased operations of one type

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

// Only declared here, to keep the JSON library out of every component's build. Code that builds
// or reads values (the loader, the dump, tests) includes <nlohmann/json.hpp>.
using Json = nlohmann::ordered_json;

struct TypeOps;
struct ClassInfo;

// Writes references as text: "#Root/Child" for an object, "#Root/Child:Type" for a component,
// "@name" for a template.
class RefWriter {
 public:
  virtual ~RefWriter() = default;
  virtual Json Write(const Object* target) = 0;
};

// Reads field values. References are handed to the reader, which may resolve them at once or
// after every object exists. Errors carry the path of the value inside the field.
class FieldReader {
 public:
  virtual ~FieldReader() = default;
  virtual void ReadRef(RefBase& ref, const Json& value, const TypeOps& type) = 0;
  virtual void Error(const std::string& message) = 0;
  void Push(std::string part) { path_.push_back(std::move(part)); }
  void PushIndex(size_t i);  // "[i]"
  void Pop() { path_.pop_back(); }
  // "Quests[2].name"
  std::string SubPath() const;

 private:
  std::vector<std::string> path_;
};

// Maps the objects of a copied tree to their copies.
class RefRemap {
 public:
  void Add(const Object* from, Object* to) { pairs_.emplace_back(from, to); }
  // Call once every pair is added, before Map.
  void Seal();
  Object* Map(Object* o) const;

 private:
  std::vector<std::pair<const Object*, Object*>> pairs_;
};

enum class RefKind { None, GameObject, Component, Any };

// What the engine can do with a value of one C++ type, erased.
struct TypeOps {
  std::string name;
  void (*copy)(void* dst, const void* src) = nullptr;
  void (*writeInto)(const void* v, Json& out, RefWriter& w) = nullptr;
  bool (*read)(void* v, const Json& j, FieldReader& r) = nullptr;
  void (*remap)(void* v, const RefRemap& m) = nullptr;  // null: holds no references
  RefKind refKind = RefKind::None;
  const ClassInfo* (*refClass)() = nullptr;  // the component class a reference wants
  bool Accepts(const Object* o) const;
  // The value as JSON (the caller needs <nlohmann/json.hpp>).
  Json write(const void* v, RefWriter& w) const;
};

struct FieldInfo {
  std::string name;
  const TypeOps* type = nullptr;
  virtual ~FieldInfo() = default;
  // `owner` is the Component* for component fields, or the record itself for struct fields.
  virtual void* Ptr(void* owner) const = 0;
  const void* Ptr(const void* owner) const { return Ptr(const_cast<void*>(owner)); }
};

struct StructInfo {
  std::string name;
  std::vector<std::unique_ptr<FieldInfo>> fields;
  const FieldInfo* FindField(std::string_view n) const;
};

// Reading and writing JSON values without the library's full header.
namespace jsonio {
void SetNull(Json& out);
void SetBool(Json& out, bool v);
void SetInt(Json& out, int64_t v);
void SetUInt(Json& out, uint64_t v);
void SetFloat(Json& out, double v);
void SetString(Json& out, std::string_view v);
void SetFloats(Json& out, const float* v, size_t n);  // an array of n numbers
void SetArray(Json& out);                             // an empty array
Json& Append(Json& array);                            // a new null element at the end
void SetObject(Json& out);                            // an empty object
Json& Member(Json& object, std::string_view key);     // a new member is null

bool IsNull(const Json& j);
bool IsBool(const Json& j);
bool IsNumber(const Json& j);
bool IsInteger(const Json& j);
bool IsString(const Json& j);
bool IsArray(const Json& j);
bool IsObject(const Json& j);
bool GetBool(const Json& j);
int GetInt(const Json& j);
std::string GetString(const Json& j);
size_t Size(const Json& j);  // elements of an array, members of an object
const Json& At(const Json& array, size_t i);
std::string Dump(const Json& j);  // compact JSON text, for error messages
}  // namespace jsonio

// --- the built-in codecs ---------------------------------------------------------------------

template <class T, class = void>
struct Codec;

template <class T>
const TypeOps& TypeOf();

namespace detail {
template <class T>
concept DescribedStruct = requires {
  T::StaticStructInfo();
};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};

bool ReadNumber(const Json& j, double& out);
Json WriteVector3(const Vector3& v);
bool ReadFloats(const Json& j, float* out, size_t n, FieldReader& r, const char* what);
void ReadStructFields(const StructInfo& info, void* obj, const Json& j, FieldReader& r);
void WriteStructFields(const StructInfo& info, const void* obj, Json& out, RefWriter& w);
void RemapStructFields(const StructInfo& info, void* obj, const RefRemap& m);
bool StructHasRefs(const StructInfo& info);
void WriteRef(const Object* target, Json& out, RefWriter& w);
}  // namespace detail

template <class T>
struct Codec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static const char* Name() { return std::is_integral_v<T> ? "int" : "float"; }
  static void Write(const T& v, Json& out, RefWriter&) {
    if constexpr (std::is_floating_point_v<T>) jsonio::SetFloat(out, double(v));
    else if constexpr (std::is_signed_v<T>) jsonio::SetInt(out, int64_t(v));
    else jsonio::SetUInt(out, uint64_t(v));
  }
  static bool Read(T& v, const Json& j, FieldReader& r) {
    double d;
    if (!detail::ReadNumber(j, d)) {
      r.Error(std::string("expected a number, got ") + jsonio::Dump(j));
      return false;
    }
    if constexpr (std::is_integral_v<T>) {
      // The range first: converting a double beyond it is undefined. The upper bound is max + 1,
      // which a double holds exactly where max itself may round up.
      constexpr double lo = double(std::numeric_limits<T>::min());
      constexpr double hi = std::is_signed_v<T> ? -lo : double(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
      if (!(d >= lo && d < hi) || d != std::trunc(d)) {
        r.Error("expected a whole number in range, got " + jsonio::Dump(j));
        return false;
      }
    } else if (d < double(std::numeric_limits<T>::lowest()) || d > double(std::numeric_limits<T>::max())) {
      r.Error("expected a number in range, got " + jsonio::Dump(j));  // it would read as infinity
      return false;
    }
    v = T(d);
    return true;
  }
};

template <>
struct Codec<bool> {
  static const char* Name() { return "bool"; }
  static void Write(const bool& v, Json& out, RefWriter&);
  static bool Read(bool& v, const Json& j, FieldReader& r);
};

template <>
struct Codec<std::string> {
  static const char* Name() { return "string"; }
  static void Write(const std::string& v, Json& out, RefWriter&);
  static bool Read(std::string& v, const Json& j, FieldReader& r);
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static const char* Name() { return "enum"; }
  static void Write(const T& v, Json& out, RefWriter&) { jsonio::SetInt(out, int(v)); }
  static bool Read(T& v, const Json& j, FieldReader& r) {
    int i = 0;
    if (!Codec<int>::Read(i, j, r)) return false;
    v = T(i);
    return true;
  }
};

template <>
struct Codec<Vector3> {
  static const char* Name() { return "Vector3"; }
  static void Write(const Vector3& v, Json& out, RefWriter&);
  static bool Read(Vector3& v, const Json& j, FieldReader& r);
};
template <>
struct Codec<Vector2> {
  static const char* Name() { return "Vector2"; }
  static void Write(const Vector2& v, Json& out, RefWriter&);
  static bool Read(Vector2& v, const Json& j, FieldReader& r);
};
template <>
struct Codec<Quaternion> {
  static const char* Name() { return "Quaternion"; }
  // Written as Euler angles in degrees; four numbers are taken as x, y, z, w.
  static void Write(const Quaternion& v, Json& out, RefWriter&);
  static bool Read(Quaternion& v, const Json& j, FieldReader& r);
};
template <>
struct Codec<Color> {
  static const char* Name() { return "Color"; }
  static void Write(const Color& v, Json& out, RefWriter&);
  static bool Read(Color& v, const Json& j, FieldReader& r);
};
template <>
struct Codec<Rect> {
  static const char* Name() { return "Rect"; }
  static void Write(const Rect& v, Json& out, RefWriter&);
  static bool Read(Rect& v, const Json& j, FieldReader& r);
};

template <class T>
struct Codec<Ref<T>> {
  static constexpr bool kHasRefs = true;
  static const char* Name() { return "reference"; }
  static void Write(const Ref<T>& v, Json& out, RefWriter& w) { detail::WriteRef(v.get(), out, w); }
  static bool Read(Ref<T>& v, const Json& j, FieldReader& r) {
    r.ReadRef(v, j, TypeOf<Ref<T>>());
    return true;
  }
  static void Remap(Ref<T>& v, const RefRemap& m) {
    if (Object* o = v.GetObject()) v.Set(m.Map(o));
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static constexpr bool kHasRefs = true;  // decided per element type at run time
  static std::string NameOf() { return "list of " + TypeOf<T>().name; }
  static void Write(const std::vector<T>& v, Json& out, RefWriter& w) {
    jsonio::SetArray(out);
    for (const T& e : v) TypeOf<T>().writeInto(&e, jsonio::Append(out), w);
  }
  static bool Read(std::vector<T>& v, const Json& j, FieldReader& r) {
    if (!jsonio::IsArray(j)) {
      r.Error("expected a list, got " + jsonio::Dump(j));
      return false;
    }
    const size_t n = jsonio::Size(j);
    std::vector<T> out(n);
    bool ok = true;
    for (size_t i = 0; i < n; ++i) {
      r.PushIndex(i);
      ok = TypeOf<T>().read(&out[i], jsonio::At(j, i), r) && ok;
      r.Pop();
    }
    v = std::move(out);
    return ok;
  }
  static void Remap(std::vector<T>& v, const RefRemap& m) {
    auto fn = TypeOf<T>().remap;
    if (!fn) return;
    for (T& e : v) fn(&e, m);
  }
};

template <detail::DescribedStruct T>
struct Codec<T> {
  static constexpr bool kHasRefs = true;
  static const char* Name() { return T::StaticStructInfo().name.c_str(); }
  static void Write(const T& v, Json& out, RefWriter& w) {
    detail::WriteStructFields(T::StaticStructInfo(), &v, out, w);
  }
  static bool Read(T& v, const Json& j, FieldReader& r) {
    if (!jsonio::IsObject(j)) {
      r.Error("expected an object, got " + jsonio::Dump(j));
      return false;
    }
    detail::ReadStructFields(T::StaticStructInfo(), &v, j, r);
    return true;
  }
  static void Remap(T& v, const RefRemap& m) { detail::RemapStructFields(T::StaticStructInfo(), &v, m); }
};

namespace detail {
template <class T>
concept HasRemap = requires(T& v, const RefRemap& m) {
  Codec<T>::Remap(v, m);
};
template <class T>
concept HasNameOf = requires {
  Codec<T>::NameOf();
};
template <class T>
concept WritesInto = requires(const T& v, Json& out, RefWriter& w) {
  Codec<T>::Write(v, out, w);
};
template <class T>
bool TypeHasRefs() {
  if constexpr (IsRef<T>::value) {
    return true;
  } else if constexpr (DescribedStruct<T>) {
    return StructHasRefs(T::StaticStructInfo());
  } else if constexpr (HasRemap<T>) {
    if constexpr (requires { typename T::value_type; }) {
      if constexpr (std::is_same_v<T, std::vector<typename T::value_type>>)
        return TypeOf<typename T::value_type>().remap != nullptr;
    }
    return true;
  } else {
    return false;
  }
}
}  // namespace detail

// --- erasure ---------------------------------------------------------------------------------

template <class T>
const TypeOps& TypeOf() {
  static_assert(detail::WritesInto<T>,
                "Codec<T>::Write takes (const T&, Json& out, RefWriter&) and fills `out` (see the jsonio functions)");
  static const TypeOps ops = [] {
    TypeOps o;
    if constexpr (detail::HasNameOf<T>) o.name = Codec<T>::NameOf();
    else o.name = Codec<T>::Name();
    o.copy = [](void* d, const void* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); };
    o.writeInto = [](const void* v, Json& out, RefWriter& w) { Codec<T>::Write(*static_cast<const T*>(v), out, w); };
    o.read = [](void* v, const Json& j, FieldReader& r) { return Codec<T>::Read(*static_cast<T*>(v), j, r); };
    if constexpr (detail::HasRemap<T>) {
      if (detail::TypeHasRefs<T>())
        o.remap = [](void* v, const RefRemap& m) { Codec<T>::Remap(*static_cast<T*>(v), m); };
    }
    if constexpr (detail::IsRef<T>::value) {
      using E = typename T::element_type;
      if constexpr (std::is_same_v<E, GameObject>) {
        o.refKind = RefKind::GameObject;
      } else if constexpr (std::is_same_v<E, Object>) {
        o.refKind = RefKind::Any;
      } else {
        o.refKind = RefKind::Component;
        o.refClass = []() -> const ClassInfo* { return &E::StaticInfo(); };
      }
    }
    return o;
  }();
  return ops;
}

}  // namespace engine

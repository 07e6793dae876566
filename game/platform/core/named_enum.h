#pragma once
// Enum fields that scenes write by name ("Loop", "ScreenSpaceOverlay") instead of by number.
// A number is still read when it is one of the listed values; the state dump writes the name.
//
//   enum class WrapMode { Default = 0, Once = 1, Loop = 2 };
//   ENGINE_NAMED_ENUM(WrapMode, {WrapMode::Default, "Default"}, {WrapMode::Once, "Once"},
//                     {WrapMode::Loop, "Loop"})
//
// Use it inside namespace engine, in the header that declares the enum, before any class
// description names a field of that type.

#include <span>
#include <string>

#include "platform/core/describe.h"

namespace engine {

template <class E>
struct EnumEntry {
  E value;
  const char* name;
};

namespace detail {
template <class E>
std::string EnumNameList(std::span<const EnumEntry<E>> entries) {
  std::string out;
  for (const auto& e : entries) {
    if (!out.empty()) out += ", ";
    out += e.name;
  }
  return out;
}

template <class E>
void WriteEnumName(std::span<const EnumEntry<E>> entries, E v, Json& out) {
  for (const auto& e : entries)
    if (e.value == v) {
      jsonio::SetString(out, e.name);
      return;
    }
  jsonio::SetInt(out, int(v));  // a value outside the list still round-trips
}

template <class E>
bool ReadEnumName(std::span<const EnumEntry<E>> entries, E& v, const Json& j, FieldReader& r, const char* type) {
  if (jsonio::IsString(j)) {
    const std::string s = jsonio::GetString(j);
    for (const auto& e : entries)
      if (s == e.name) {
        v = e.value;
        return true;
      }
    r.Error(std::string("unknown ") + type + " \"" + s + "\": use one of " + EnumNameList(entries));
    return false;
  }
  if (jsonio::IsInteger(j)) {
    const int i = jsonio::GetInt(j);
    for (const auto& e : entries)
      if (int(e.value) == i) {
        v = e.value;
        return true;
      }
  }
  r.Error(std::string("expected a ") + type + " (one of " + EnumNameList(entries) + "), got " + jsonio::Dump(j));
  return false;
}

template <class E>
const char* EnumNameOf(std::span<const EnumEntry<E>> entries, E v) {
  for (const auto& e : entries)
    if (e.value == v) return e.name;
  return "?";
}
}  // namespace detail

// The name of an enum value declared with ENGINE_NAMED_ENUM, for log lines.
template <class E>
const char* EnumName(E v) {
  return detail::EnumNameOf<E>(Codec<E>::Entries(), v);
}

#define ENGINE_NAMED_ENUM(E, ...)                                                                                     \
  template <>                                                                                                         \
  struct Codec<E> {                                                                                                   \
    static const char* Name() { return #E; }                                                                          \
    static std::span<const EnumEntry<E>> Entries() {                                                                  \
      static const EnumEntry<E> entries[] = {__VA_ARGS__};                                                            \
      return entries;                                                                                                 \
    }                                                                                                                 \
    static void Write(const E& v, Json& out, RefWriter&) { detail::WriteEnumName<E>(Entries(), v, out); }             \
    static bool Read(E& v, const Json& j, FieldReader& r) { return detail::ReadEnumName<E>(Entries(), v, j, r, #E); } \
  };

}  // namespace engine

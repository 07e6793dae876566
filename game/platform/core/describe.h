#pragma once
// Class descriptions. Each component class has exactly one: its name, its fields in their
// documented order, and its operations callable by name. The scene loader, the copier
// (Instantiate), the state dump, messages, delayed calls and event lists all go through it; none
// of them keeps a list of fields of its own.
//
//   // quest_manager.h
//   class QuestManager : public engine::Behaviour {
//     ENGINE_COMPONENT(QuestManager)
//    public:
//     int currentQuest = 0;
//     void NextQuest();
//   };
//   // quest_manager.cpp
//   ENGINE_DESCRIBE(QuestManager, engine::Behaviour) {
//     d.Field("currentQuest", &QuestManager::currentQuest);
//     d.Op("NextQuest", &QuestManager::NextQuest);
//   }
//
// Records that are not components (a quest record, a spawn entry) describe their fields the
// same way with ENGINE_STRUCT / ENGINE_DESCRIBE_STRUCT, and may then be used as field types.
// How each field type is written and read is in codec.h.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/core/codec.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace engine {

// The argument of a named operation: none, int, float, string, bool, or an object.
struct OpArg {
  std::variant<std::monostate, int, float, std::string, bool, Object*> value;
  OpArg() = default;
  OpArg(int v) : value(v) {}
  OpArg(float v) : value(v) {}
  OpArg(double v) : value(float(v)) {}
  OpArg(bool v) : value(v) {}
  OpArg(const char* v) : value(std::string(v)) {}
  OpArg(std::string v) : value(std::move(v)) {}
  OpArg(Object* v) : value(v) {}
  bool empty() const { return value.index() == 0; }
  int AsInt() const;
  float AsFloat() const;
  bool AsBool() const;
  std::string AsString() const;
  Object* AsObject() const;
  Json ToJson() const;
  static OpArg FromJson(const Json& j);
};

struct OpInfo {
  std::string name;
  std::string argType;  // "", "int", "float", "string", "bool", "object"
  std::function<void(Component&, const OpArg&)> call;
};

enum CallbackFlags : uint32_t {
  kHasUpdate = 1,
  kHasFixedUpdate = 2,
  kHasLateUpdate = 4,
  kHasOnGUI = 8,
  // The physics callbacks: any of OnTriggerEnter, OnTriggerStay and OnTriggerExit; OnCollisionEnter;
  // OnControllerColliderHit. A behaviour without one is passed by when its collider's events go out.
  kHasTriggerCallbacks = 16,
  kHasCollisionEnter = 32,
  kHasControllerHit = 64,
};

struct ClassInfo {
  std::string name;
  const ClassInfo* base = nullptr;
  Component* (*create)() = nullptr;                // null for abstract classes
  std::vector<std::unique_ptr<FieldInfo>> fields;  // this class's own, in order
  std::vector<OpInfo> ops;
  uint32_t callbacks = 0;
  mutable std::vector<const FieldInfo*> allFields_;
  mutable bool allFieldsReady_ = false;

  bool IsA(const ClassInfo& other) const;
  // Base classes' fields first, then this class's.
  const std::vector<const FieldInfo*>& AllFields() const;
  const FieldInfo* FindField(std::string_view n) const;
  const OpInfo* FindOp(std::string_view n) const;
  // The registry of every described class, by name.
  static const ClassInfo* Find(std::string_view name);
  static std::vector<const ClassInfo*> All();
  static void Register(const ClassInfo* info);
};
// --- describing classes ----------------------------------------------------------------------

namespace detail {
template <class C, class M, class Root>
struct FieldInfoT final : FieldInfo {
  M C::*member;
  FieldInfoT(std::string n, M C::*m) : member(m) {
    name = std::move(n);
    type = &TypeOf<M>();
  }
  void* Ptr(void* owner) const override { return &(static_cast<C*>(static_cast<Root*>(owner))->*member); }
};

template <class F>
struct MemberFn;
template <class R, class C>
struct MemberFn<R (C::*)()> {
  using Arg = void;
  using Ret = R;
};
template <class R, class C, class A>
struct MemberFn<R (C::*)(A)> {
  using Arg = std::remove_cvref_t<A>;
  using Ret = R;
};

template <class A>
const char* ArgName() {
  if constexpr (std::is_same_v<A, void>) return "";
  else if constexpr (std::is_same_v<A, bool>) return "bool";
  else if constexpr (std::is_integral_v<A> || std::is_enum_v<A>) return "int";
  else if constexpr (std::is_floating_point_v<A>) return "float";
  else if constexpr (std::is_same_v<A, std::string> || std::is_same_v<A, std::string_view>) return "string";
  else return "object";
}

template <class A>
A ConvertArg(const OpArg& a) {
  if constexpr (std::is_same_v<A, bool>) return a.AsBool();
  else if constexpr (std::is_enum_v<A>) return A(a.AsInt());
  else if constexpr (std::is_integral_v<A>) return A(a.AsInt());
  else if constexpr (std::is_floating_point_v<A>) return A(a.AsFloat());
  else if constexpr (std::is_same_v<A, std::string> || std::is_same_v<A, std::string_view>) return a.AsString();
  else if constexpr (std::is_pointer_v<A>) return dynamic_cast<A>(a.AsObject());
  else
    static_assert(sizeof(A) == 0,
                  "operations take none or one argument: int, float, string, bool or an object pointer");
}

void StartRoutineFromOp(Component& self, Routine r);
ClassInfo* NewClassInfo(std::string_view cppName, const ClassInfo* base);
StructInfo* NewStructInfo(std::string_view cppName);
}  // namespace detail

template <class T>
class Describer {
 public:
  explicit Describer(ClassInfo& info) : info_(info) {}

  template <class M, class C>
  Describer& Field(const char* name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>, "describe a field in its own class");
    info_.fields.push_back(std::make_unique<detail::FieldInfoT<C, M, Component>>(name, member));
    return *this;
  }

  // A public operation: a member function with no argument or one (int, float, string, bool, or
  // an object pointer). An operation that returns a Routine starts it on the receiver.
  template <class F>
  Describer& Op(const char* name, F fn) {
    using Traits = detail::MemberFn<F>;
    using A = typename Traits::Arg;
    OpInfo op;
    op.name = name;
    op.argType = detail::ArgName<A>();
    op.call = [fn](Component& c, const OpArg& arg) {
      T& self = static_cast<T&>(c);
      if constexpr (std::is_same_v<A, void>) {
        if constexpr (std::is_same_v<typename Traits::Ret, Routine>) detail::StartRoutineFromOp(c, (self.*fn)());
        else (self.*fn)();
      } else {
        if constexpr (std::is_same_v<typename Traits::Ret, Routine>)
          detail::StartRoutineFromOp(c, (self.*fn)(detail::ConvertArg<A>(arg)));
        else (self.*fn)(detail::ConvertArg<A>(arg));
      }
    };
    info_.ops.push_back(std::move(op));
    return *this;
  }

 private:
  ClassInfo& info_;
};

template <class T>
class StructDescriber {
 public:
  explicit StructDescriber(StructInfo& info) : info_(info) {}
  template <class M, class C>
  StructDescriber& Field(const char* name, M C::*member) {
    info_.fields.push_back(std::make_unique<detail::FieldInfoT<C, M, C>>(name, member));
    return *this;
  }

 private:
  StructInfo& info_;
};

namespace detail {
template <class T, class Base>
const ClassInfo& BuildClassInfo(std::string_view cppName, void (*describe)(Describer<T>&)) {
  static_assert(std::is_base_of_v<Base, T>, "ENGINE_DESCRIBE: the second argument is the base class");
  ClassInfo* info = NewClassInfo(cppName, &Base::StaticInfo());
  if constexpr (!std::is_abstract_v<T>) info->create = []() -> Component* { return new T(); };
  if constexpr (std::is_base_of_v<Behaviour, T>) {
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>) info->callbacks |= kHasUpdate;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Behaviour::*)()>) info->callbacks |= kHasFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Behaviour::*)()>) info->callbacks |= kHasLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnGUI), void (Behaviour::*)()>) info->callbacks |= kHasOnGUI;
    using OnCollider = void (Behaviour::*)(Collider&);
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter), OnCollider> ||
                  !std::is_same_v<decltype(&T::OnTriggerStay), OnCollider> ||
                  !std::is_same_v<decltype(&T::OnTriggerExit), OnCollider>)
      info->callbacks |= kHasTriggerCallbacks;
    if constexpr (!std::is_same_v<decltype(&T::OnCollisionEnter), void (Behaviour::*)(Collision&)>)
      info->callbacks |= kHasCollisionEnter;
    if constexpr (!std::is_same_v<decltype(&T::OnControllerColliderHit), void (Behaviour::*)(ControllerColliderHit&)>)
      info->callbacks |= kHasControllerHit;
  }
  Describer<T> d(*info);
  describe(d);
  ClassInfo::Register(info);
  return *info;
}
template <class T>
const StructInfo& BuildStructInfo(std::string_view cppName, void (*describe)(StructDescriber<T>&)) {
  StructInfo* info = NewStructInfo(cppName);
  StructDescriber<T> d(*info);
  describe(d);
  return *info;
}
}  // namespace detail

#define ENGINE_CAT2(a, b) a##b
#define ENGINE_CAT(a, b) ENGINE_CAT2(a, b)

// Defines the description of component class T (declared with ENGINE_COMPONENT), derived from
// Base. The body receives `d`, a Describer<T>. The class registers itself by name at start-up.
#define ENGINE_DESCRIBE(T, Base)                                                                         \
  static void ENGINE_CAT(engine_describe_, __LINE__)(::engine::Describer<T> & d);                        \
  const ::engine::ClassInfo& T::StaticInfo() {                                                           \
    static const ::engine::ClassInfo& info =                                                             \
        ::engine::detail::BuildClassInfo<T, Base>(#T, &ENGINE_CAT(engine_describe_, __LINE__));          \
    return info;                                                                                         \
  }                                                                                                      \
  const ::engine::ClassInfo& T::Info() const { return StaticInfo(); }                                    \
  [[maybe_unused]] static const bool ENGINE_CAT(engine_registered_, __LINE__) = (T::StaticInfo(), true); \
  static void ENGINE_CAT(engine_describe_, __LINE__)([[maybe_unused]] ::engine::Describer<T> & d)

#define ENGINE_STRUCT(T) \
 public:                 \
  static const ::engine::StructInfo& StaticStructInfo();

#define ENGINE_DESCRIBE_STRUCT(T)                                                                 \
  static void ENGINE_CAT(engine_describe_struct_, __LINE__)(::engine::StructDescriber<T> & d);    \
  const ::engine::StructInfo& T::StaticStructInfo() {                                             \
    static const ::engine::StructInfo& info =                                                     \
        ::engine::detail::BuildStructInfo<T>(#T, &ENGINE_CAT(engine_describe_struct_, __LINE__)); \
    return info;                                                                                  \
  }                                                                                               \
  static void ENGINE_CAT(engine_describe_struct_, __LINE__)([[maybe_unused]] ::engine::StructDescriber<T> & d)

// Copies every described field of `src` onto `dst` (same class). References are copied as they
// are; the copier remaps them afterwards.
void CopyFields(const ClassInfo& info, Component& dst, const Component& src);
// The described fields as a JSON object, by field name.
Json WriteFields(const Component& c, RefWriter& w);
// Calls a named operation on a component; false when its class has no such operation.
bool CallOp(Component& c, std::string_view op, const OpArg& arg = {});

}  // namespace engine

#pragma once
// Every engine object (game objects and components) has a slot in one table, with a generation
// that changes when the object is destroyed. A `Ref<T>` keeps the slot and the generation, so a
// reference to a destroyed object reads as empty instead of dangling.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

class Object;
class GameObject;
class Component;
struct ClassInfo;

namespace detail {
struct Slot {
  Object* ptr = nullptr;
  uint32_t generation = 1;
};
// Size-class pools for engine objects (see object.cpp). Sanitizer builds use the global heap.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPooled = false;
#else
inline constexpr bool kPooled = true;
#endif
#else
inline constexpr bool kPooled = true;
#endif
void* PoolAlloc(size_t size);
void PoolFree(void* p, size_t size) noexcept;
// Puts every pool's free blocks back in address order, so the objects made next lie in memory in
// the order they are made (and updated), whatever order the last ones were freed in. The world
// calls it where a whole scene is about to be built.
void PoolTidy();

// The table of live objects. Single-threaded, like everything the engine owns.
struct ObjectTable {
  // Inline, as every handle's read goes through it.
  static std::vector<Slot>& Slots() {
    // Slot 0 is never used, so a zeroed handle reads as empty.
    static std::vector<Slot> slots(1);
    return slots;
  }
  static uint32_t Acquire(Object* o);
  static void Release(uint32_t index);
  static size_t LiveCount();
};
}  // namespace detail

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  uint32_t slotIndex() const { return slot_; }
  uint32_t slotGeneration() const { return generation_; }
  // A stable id for the object's lifetime: slot and generation packed.
  uint64_t GetInstanceID() const { return (uint64_t(generation_) << 32) | slot_; }

  // Destroyed at the end of this frame, or once `delay` seconds of game time have passed.
  // Until then it still exists and is found and counted. Destroying a game object destroys its
  // children; destroying a component removes only that component.
  static void Destroy(Object* obj, float delay = 0.f);
  // The object (a game object, or a component's object) survives every later scene load.
  static void DontDestroyOnLoad(Object* obj);

  virtual bool IsGameObject() const { return false; }

 private:
  uint32_t slot_;
  uint32_t generation_;
};

// A handle that reads as empty once its object is destroyed.
class RefBase {
 public:
  RefBase() = default;
  explicit RefBase(const Object* o) { Set(o); }
  Object* GetObject() const {
    if (generation_ == 0) return nullptr;
    auto& slots = detail::ObjectTable::Slots();
    if (index_ >= slots.size()) return nullptr;
    const detail::Slot& s = slots[index_];
    return s.generation == generation_ ? s.ptr : nullptr;
  }
  void Set(const Object* o) {
    if (o) {
      index_ = o->slotIndex();
      generation_ = o->slotGeneration();
    } else {
      index_ = 0;
      generation_ = 0;
    }
  }
  void Reset() { Set(nullptr); }
  // True when the handle was set at all, even if its object is gone since.
  bool WasSet() const { return generation_ != 0; }
  bool operator==(const RefBase& o) const { return GetObject() == o.GetObject(); }

 private:
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

template <class T>
class Ref : public RefBase {
 public:
  using element_type = T;
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : RefBase(p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : RefBase(o.get()) {}

  T* get() const { return static_cast<T*>(GetObject()); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  operator T*() const { return get(); }
  Ref& operator=(T* p) {
    Set(p);
    return *this;
  }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
};

}  // namespace engine

#pragma once
// Game objects, transforms, components and behaviours. The lifecycle contract:
//  - Awake runs once, when the object is first active in the hierarchy (at creation for an active
//    object, else at its first activation); OnEnable follows at once, and again whenever the
//    behaviour becomes enabled while active.
//  - Start runs once, before the first Update, only while enabled and active. A component created
//    during a frame starts in the next frame.
//  - Update, FixedUpdate and LateUpdate run for started, enabled behaviours of active objects.
//  - SetActive(false) takes effect at once: OnDisable, no more updates, routines stopped.
//  - Destroy takes effect at the end of the frame; OnDisable and OnDestroy run then.
//
// In this file, in order: ENGINE_COMPONENT, GameObject, Component, Transform, Behaviour, and the
// GameObject templates (AddComponent, GetComponent...). Their definitions are in the world_*.cpp
// files and transform.cpp (world_internal.h lists which is where).

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace engine {

class Transform;
class Component;
class Behaviour;
class Scene;
class Collider;
struct Collision;
struct ControllerColliderHit;
struct ClassInfo;
struct OpArg;

// Declares a component class's description; define it with ENGINE_DESCRIBE in the .cpp.
#define ENGINE_COMPONENT(T)                         \
 public:                                            \
  using EngineSelf = T;                             \
  static const ::engine::ClassInfo& StaticInfo();   \
  const ::engine::ClassInfo& Info() const override; \
                                                    \
 private:

class GameObject final : public Object {
 public:
  // A new, active object at the root of the active scene (or under `parent`).
  static GameObject* Create(const std::string& name = "GameObject", Transform* parent = nullptr);

  std::string name;
  int layer = 0;

  const std::string& tag() const { return tag_; }
  void SetTag(const std::string& tag);
  bool CompareTag(std::string_view t) const { return tag_ == t; }

  Transform* transform() const { return transform_; }
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool value);
  Scene* scene() const { return scene_; }
  bool IsGameObject() const override { return true; }
  // True once Destroy has been called on it (it still exists until the end of the frame).
  bool destroyPending() const { return destroyQueued_; }
  // Its place among the world's objects: Engine::AllObjects lists them in this order.
  size_t worldOrder() const { return worldIndex_; }

  template <class T>
  T* AddComponent();
  Component* AddComponent(const ClassInfo& info);

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  Component* GetComponent(const ClassInfo& info) const;
  Component* GetComponent(std::string_view typeName) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Changes whenever a component is added to the object or taken off it, so a list built from
  // its components can tell it is still good.
  uint32_t componentsVersion() const { return componentsVersion_; }

  // Calls the named operation on every component of this object that has it. An inactive object
  // receives nothing, and a component without the operation ignores it.
  void SendMessage(std::string_view op);
  void SendMessage(std::string_view op, const OpArg& arg);
  // The same for this object and all its descendants.
  void BroadcastMessage(std::string_view op);
  void BroadcastMessage(std::string_view op, const OpArg& arg);

  // Active objects only. A name with '/' is a path from a root object ("HUD/PauseButton").
  static GameObject* Find(std::string_view name);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

  static const ClassInfo& StaticInfo();
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;

 private:
  friend class World;
  friend class Transform;
  explicit GameObject(std::string n);
  ~GameObject() override;

  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyQueued_ = false;
  bool inWorld_ = false;
  Scene* scene_ = nullptr;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  uint32_t componentsVersion_ = 0;
  size_t worldIndex_ = 0;
};

class Component : public Object {
 public:
  ~Component() override;
  GameObject* gameObject() const { return gameObject_; }
  // The object's transform, kept in the component itself so hot code reaches it in one load. An
  // object keeps its transform for life (re-parenting moves the transform, not the object), so it
  // is set once, when the component is attached.
  Transform* transform() const { return transform_; }
  const std::string& tag() const { return gameObject_->tag(); }
  bool CompareTag(std::string_view t) const { return gameObject_->CompareTag(t); }
  const std::string& name() const { return gameObject_->name; }

  template <class T>
  T* GetComponent() const {
    return gameObject_->GetComponent<T>();
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
  }
  template <class T>
  T* GetComponentInParent() const {
    return gameObject_->GetComponentInParent<T>();
  }
  void SendMessage(std::string_view op) { gameObject_->SendMessage(op); }

  virtual const ClassInfo& Info() const = 0;
  static const ClassInfo& StaticInfo();
  bool destroyPending() const { return destroyQueued_; }

  // Components of one size come from shared pools, so the update loop walks memory in order.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;
  bool awoken() const { return awoken_; }

 protected:
  Component() = default;

 private:
  friend class World;
  friend class GameObject;
  friend class Behaviour;
  GameObject* gameObject_ = nullptr;
  Transform* transform_ = nullptr;
  bool awoken_ = false;
  bool destroyQueued_ = false;
  bool isBehaviour_ = false;
};

class Transform final : public Component {
  ENGINE_COMPONENT(Transform)
 public:
  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalPosition(const Vector3& p) {
    localPosition_ = p;
    Changed();
  }
  void SetLocalRotation(const Quaternion& q) {
    localRotation_ = q.normalized();
    Changed();
  }
  void SetLocalScale(const Vector3& s) {
    localScale_ = s;
    Changed();
  }
  void SetLocalEulerAngles(const Vector3& e) {
    localRotation_ = Quaternion::Euler(e);
    Changed();
  }
  // Bumped by every change to any transform's pose or parent. A layer that mirrors poses (the
  // collision world) compares it to skip re-reading every transform when nothing has moved.
  static uint64_t changeStamp() { return changeStamp_; }
  // The changeStamp() of the last change to this transform's own pose or parent, cut to 32 bits:
  // compare stamps with ChangedAfter. What lies below it moved with it: a reader that mirrors a
  // transform looks at those above it too.
  uint32_t lastChange() const { return lastChange_; }
  // Whether the last change came after `stamp` (a changeStamp()), as long as fewer than 2^31
  // changes have been made since `stamp`; a change longer ago may read as after it.
  bool ChangedAfter(uint64_t stamp) const { return int32_t(lastChange_ - uint32_t(stamp)) > 0; }

  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  Vector3 lossyScale() const;
  void SetPosition(const Vector3& p);
  void SetRotation(const Quaternion& q);
  void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    SetPosition(p);
    SetRotation(q);
  }

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  void SetForward(const Vector3& f) { SetRotation(Quaternion::LookRotation(f)); }

  void Translate(const Vector3& delta, bool worldSpace = false);
  void Rotate(const Vector3& eulerDeg, bool worldSpace = false);
  void RotateAround(const Vector3& point, const Vector3& axis, float deg);
  void LookAt(const Vector3& target, const Vector3& worldUp = Vector3::up());
  void LookAt(const Transform* target) { LookAt(target->position()); }

  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }
  Matrix4x4 localToWorldMatrix() const;

  Transform* parent() const { return parent_; }
  void SetParent(Transform* p, bool worldPositionStays = true);
  Transform* root() const;
  int childCount() const { return int(children_.size()); }
  Transform* GetChild(int i) const { return children_.at(size_t(i)); }
  const std::vector<Transform*>& children() const { return children_; }
  // The direct child with that name, or a path of names ("Panel/Button"); inactive ones too.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* t) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  // "Root/Child/Grandchild".
  std::string Path() const;

 private:
  friend class World;
  friend class GameObject;
  // Beside the pose, so a write finds both in one cache line; a write only stores it. 32 bits fit
  // the padding the pose leaves, so a transform is no larger for it.
  uint32_t lastChange_ = 0;
  Vector3 localPosition_{};
  Quaternion localRotation_{};
  Vector3 localScale_{1, 1, 1};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  static inline uint64_t changeStamp_ = 0;

  void Changed() { lastChange_ = uint32_t(++changeStamp_); }
};

class Behaviour : public Component {
 public:
  ~Behaviour() override;
  bool enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool isActiveAndEnabled() const { return enabled_ && gameObject()->activeInHierarchy(); }
  static const ClassInfo& StaticInfo();

  // Engine callbacks; override what you need.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnGUI() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnCollisionEnter(Collision&) {}
  virtual void OnControllerColliderHit(ControllerColliderHit&) {}

  // Runs the routine's first step now; it then resumes from the frame loop.
  Coroutine StartCoroutine(Routine routine);
  // Starts the routine operation of that name from this class's description.
  Coroutine StartCoroutine(std::string_view op);
  void StopCoroutine(Coroutine c);
  void StopAllCoroutines();

  // Delayed and repeating calls of named operations, counted in game time.
  void Invoke(std::string_view op, float delay);
  void InvokeRepeating(std::string_view op, float delay, float rate);
  void CancelInvoke();
  void CancelInvoke(std::string_view op);
  bool IsInvoking(std::string_view op) const;
  bool IsInvoking() const;

  bool started() const { return started_; }

 protected:
  Behaviour() { isBehaviour_ = true; }

 private:
  friend class World;
  friend class GameObject;
  bool enabled_ = true;
  bool started_ = false;
  bool runnable_ = false;  // started && enabled && active: the hot flag of the update loop
  bool startQueued_ = false;
  uint32_t routineCount_ = 0;
};

// --- templates -----------------------------------------------------------------------------

template <class T>
T* GameObject::AddComponent() {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent takes a component class");
  return static_cast<T*>(AddComponent(T::StaticInfo()));
}

namespace detail {
// Whether a class described as `info` is `of` or derives from it.
bool DescribedAs(const ClassInfo& info, const ClassInfo& of);

// A class with a description of its own (ENGINE_COMPONENT in the class itself, not only in a base):
// a component's description then tells whether it is one, its described bases being its C++ ones.
template <class T>
concept OwnDescription = std::is_same_v<typename T::EngineSelf, T>;  // false where it has none

// `c` as a T, or null: by the descriptions where T has its own, else by the language's cast.
template <class T>
T* ComponentAs(Component* c) {
  if constexpr (OwnDescription<T>) {
    const ClassInfo& info = c->Info();
    const ClassInfo& want = T::StaticInfo();
    return &info == &want || DescribedAs(info, want) ? static_cast<T*>(c) : nullptr;
  } else {
    return dynamic_cast<T*>(c);
  }
}
}  // namespace detail

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : components_)
    if (T* t = detail::ComponentAs<T>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_)
    if (T* t = detail::ComponentAs<T>(c.get())) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (Transform* child : transform_->children())
    if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy_) return out;
  for (T* t : GetComponents<T>()) out.push_back(t);
  for (Transform* child : transform_->children()) {
    auto more = child->gameObject()->GetComponentsInChildren<T>(includeInactive);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (Transform* t = transform_; t; t = t->parent())
    if (T* c = t->gameObject()->GetComponent<T>()) return c;
  return nullptr;
}

}  // namespace engine

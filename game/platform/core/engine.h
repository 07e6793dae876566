#pragma once
// The frame loop and the world that owns every object. One world per process.
//
// A frame, in order:
//  1. apply a requested scene load, or a background load whose activation is allowed;
//  2. input for this frame (systems' BeginFrame);
//  3. Start for components that have not started;
//  4. fixed steps: FixedUpdate, then each system's FixedStep (collision and its callbacks), once
//     per fixedDeltaTime of accumulated game time; none at time scale 0;
//  5. Update; then the routines and the delayed calls that are due; then LateUpdate;
//  6. OnGUI (recorded for the front end and tests);
//  7. end of frame: routines waiting for it resume, then the queued removals happen.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/describe.h"
#include "platform/core/scene.h"

namespace engine {

// A platform layer that takes part in the frame (input, collision, interface recording).
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void BeginFrame() {}   // step 2
  virtual void FixedStep() {}    // after FixedUpdate, once per fixed step
  virtual void BeforeGUI() {}    // before OnGUI
  virtual void EndFrame() {}     // after the queued removals
  virtual void WorldReset() {}   // every object is gone
  virtual void SceneLoaded() {}  // a scene was just built and made active (step 1)
};

class Engine {
 public:
  // One frame of `realDeltaTime` seconds of real time.
  static void Frame(float realDeltaTime);
  // A new run: destroys every object (persistent ones included) and every routine and delayed
  // call, resets time and sets every registered run static back (run_statics.h). Scene list,
  // builders and systems stay. Never called at a scene load.
  static void Reset();
  static void AddSystem(EngineSystem* system);
  static void RemoveSystem(EngineSystem* system);

  // Objects in the world (not templates), including inactive ones and those queued for removal.
  static size_t ObjectCount();
  static std::vector<GameObject*> AllObjects();
  static size_t RoutineCount();
  static size_t DelayedCallCount();
  // Whether OnGUI runs in step 6 (the headless runner records it too, so tests can read it).
  static inline bool runGUI = true;

  // Copies that are not part of any scene: templates loaded from content. They stay inactive in
  // the hierarchy, are never found or updated, and serve as originals for Instantiate.
  static GameObject* CreateTemplateRoot(const std::string& name);
};

// While alive, new objects and components do not get Awake or OnEnable; when the outermost scope
// ends, every active one gets them, in creation order. Loaders use it so references can be set
// after every object exists and before any game code runs.
class ConstructionScope {
 public:
  ConstructionScope();
  ~ConstructionScope();
  ConstructionScope(const ConstructionScope&) = delete;
  ConstructionScope& operator=(const ConstructionScope&) = delete;
};

// Copies the whole tree of `original`, fields included; references inside the tree point into
// the copy. The copy's root is named after the original with "(Clone)". An inactive original gives
// an inactive copy; an active copy gets Awake and OnEnable inside this call.
GameObject* Instantiate(const GameObject* original);
GameObject* Instantiate(const GameObject* original, Transform* parent);
GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);
template <class T>
T* Instantiate(const T* original, const Vector3& position, const Quaternion& rotation, Transform* parent = nullptr) {
  GameObject* copy = Instantiate(original->gameObject(), position, rotation, parent);
  const auto& src = original->gameObject()->components();
  for (size_t i = 0; i < src.size(); ++i)
    if (src[i].get() == original) return static_cast<T*>(copy->components()[i].get());
  return nullptr;
}

// Active objects only.
template <class T>
T* FindObjectOfType();
template <class T>
std::vector<T*> FindObjectsOfType();
Component* FindObjectOfType(const ClassInfo& info);
std::vector<Component*> FindObjectsOfType(const ClassInfo& info);

template <class T>
T* FindObjectOfType() {
  return static_cast<T*>(FindObjectOfType(T::StaticInfo()));
}
template <class T>
std::vector<T*> FindObjectsOfType() {
  std::vector<T*> out;
  for (Component* c : FindObjectsOfType(T::StaticInfo())) out.push_back(static_cast<T*>(c));
  return out;
}

}  // namespace engine

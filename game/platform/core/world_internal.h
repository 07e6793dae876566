#pragma once
// The world's own state, shared by the core's .cpp files and nothing else. Everything here runs
// on the main thread. Where each part lives:
//
//   world_objects.cpp       objects, tags, finds, messages
//   world_lifecycle.cpp     dispatch lists, Awake/OnEnable/OnDisable, activation down a tree
//   transform.cpp           transforms
//   world_scheduler.cpp     routines and delayed calls
//   world_removal.cpp       the destroy queue, timed destroys, compaction
//   world_construction.cpp  construction scopes, templates, Instantiate
//   world_scenes.cpp        scene loads, background loads, persistence
//   world_frame.cpp         the frame and the world's reset

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"

namespace engine {

class World {
 public:
  static World& Get() {
    static World* w = new World();  // never destroyed: objects may outlive static teardown
    return *w;
  }

  enum ListKind { kUpdateList, kFixedList, kLateList, kGuiList, kListCount };

  // --- ownership ---
  std::vector<GameObject*> objects;  // owned; null where removed, compacted at the end of a frame
  size_t nullObjects = 0;
  std::unordered_map<std::string, std::vector<GameObject*>> tagIndex;

  // --- dispatch lists: null where removed ---
  std::vector<Behaviour*> lists[kListCount];
  size_t deadInLists[kListCount] = {};
  // Each behaviour's place in each list, by its object slot: kept off the behaviour, whose memory
  // the update loop streams through.
  static constexpr uint32_t kNoPlace = 0xffffffffu;
  struct ListPlaces {
    uint32_t at[kListCount] = {kNoPlace, kNoPlace, kNoPlace, kNoPlace};
    uint32_t start = kNoPlace;    // in startQueue, while it waits to start
    bool startCandidate = false;  // that place is in startCandidates
  };
  std::vector<ListPlaces> listPlaces;
  // The behaviours waiting to start, in the order they came: null where one started or went.
  std::vector<Behaviour*> startQueue;
  size_t startQueueHoles = 0;
  // The places in startQueue of those that may be able to start: each one queued, woken, enabled
  // or whose object was made active since a look found it unable. Pooled and inactive objects can
  // leave many behaviours waiting for a long time; a look passes them by until one of those
  // happens to them.
  std::vector<uint32_t> startCandidates;
  std::vector<uint32_t> startLook, startLater;  // a look's own lists, kept for their room
  // Counts what can let a waiting behaviour start; the queue is looked at only when it moved.
  uint64_t startsEpoch = 0;
  uint64_t startsLooked = ~uint64_t(0);

  // --- routines and delayed calls ---
  std::vector<std::unique_ptr<RoutineState>> routines;
  uint64_t nextRoutineId = 1;
  struct DelayedCall {
    Ref<Behaviour> target;
    const Behaviour* owner = nullptr;
    std::string op;
    double due = 0;
    float rate = 0;
    bool repeat = false;
    bool cancelled = false;
  };
  std::vector<DelayedCall> delayed;

  // --- removals ---
  std::deque<RefBase> destroyQueue;
  struct TimedDestroy {
    RefBase target;
    double due;
  };
  std::vector<TimedDestroy> timedDestroys;

  // --- construction ---
  int constructing = 0;
  std::vector<Ref<Component>> awakeQueue;

  // --- scenes ---
  Scene activeScene;
  Scene persistentScene;
  Scene templateScene;
  GameObject* templateHolder = nullptr;
  std::vector<std::string> sceneList;
  std::map<std::string, std::function<void()>> builders;
  SceneSource* source = nullptr;
  int pendingLoad = -1;
  std::shared_ptr<AsyncOperation> async;

  std::vector<EngineSystem*> systems;
  double fixedAccumulator = 0;
  bool inFrame = false;

  World();

  // --- objects (world_objects.cpp) ---
  GameObject* NewObject(const std::string& name, Scene* scene);
  void IndexTag(GameObject* go, const std::string& tag);
  void UnindexTag(GameObject* go, const std::string& tag);
  bool IsTemplate(const GameObject* go) const { return go->scene_ == &templateScene; }
  static void Subtree(GameObject* root, std::vector<GameObject*>& out);
  void SetSceneOfTree(GameObject* root, Scene* scene);

  // --- lifecycle (world_lifecycle.cpp) ---
  static void UpdateRunnable(Behaviour* b) {
    b->runnable_ = b->started_ && b->enabled_ && b->gameObject_->activeInHierarchy_ && !b->destroyQueued_;
  }
  void Register(Component* c);
  void Unregister(Component* c);
  void Awaken(Component* c);
  void AwakenObject(GameObject* go);
  void DisableObject(GameObject* go);
  void MarkStartCandidate(Behaviour* b);
  void CompactStartQueue();
  // Recomputes activeInHierarchy below `root` and runs the callbacks of what changed.
  void PropagateActive(GameObject* root);
  template <class F>
  static void Collect(GameObject* root, F&& fn);

  // --- routines and delayed calls (world_scheduler.cpp) ---
  void RunStep(RoutineState* st);
  void FinishRoutine(RoutineState* st);
  void StopAllRoutines(Behaviour* b);
  bool Due(const RoutineState& st) const;
  void ResumeRoutines(bool endOfFrame);
  void RunDelayedCalls();

  // --- removal (world_removal.cpp) ---
  void QueueDestroy(Object* obj, float delay);
  void DestroyComponentNow(Component* c);
  void DestroyObjectNow(GameObject* root);
  void ProcessDestroyQueue();
  void Compact();

  // --- construction (world_construction.cpp) ---
  GameObject* MakeTemplateRoot(const std::string& name);
  void EndConstruction();

  // --- scenes (world_scenes.cpp) ---
  void UnloadScene(Scene* scene);
  std::function<void()> Prepare(const std::string& name, std::string& error);
  void Switch(int index, const std::string& name, const std::function<void()>& build);
  bool LoadNow(int index, const std::string& name);
  void ApplySceneLoads();
  int ResolveIndex(const std::string& name) const;

  // --- the frame (world_frame.cpp) ---
  template <class F>
  void RunList(ListKind k, F&& call);
  void RunStarts();
  void Frame(float realDt);
  void Reset();
};

}  // namespace engine

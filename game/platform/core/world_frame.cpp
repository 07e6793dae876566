// The frame loop (its steps are listed in engine.h) and the world's reset for a new run.

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/core/world_internal.h"

namespace engine {

// Drives one frame in a fixed order: scene loads, starts, fixed steps, updates, routines and
// delayed calls, late updates, GUI, then removals. RunList walks a dispatch list and calls the
// behaviours whose runnable_ flag is set, while RunStarts works from the marked places in
// startQueue and sets that flag after Start. Removed behaviours leave nulls in the lists, which
// are compacted at the end of the frame when no walk is under way. Reset tears the world down for
// a new run but keeps the registered systems.
World::World() {
  persistentScene.name_ = "DontDestroyOnLoad";
  persistentScene.loaded_ = true;
  templateScene.name_ = "Templates";
  templateScene.loaded_ = true;
}

// The hot loop of the frame. Behaviours live apart on the heap, so the next few are fetched
// ahead while the current one runs.
template <class F>
void World::RunList(ListKind k, F&& call) {
  auto& list = lists[k];
  // The length is fixed on entry, so behaviours added by a callback wait for the next run of this
  // list.
  size_t n = list.size();
  Behaviour* const* data = list.data();
  for (size_t i = 0; i < n; ++i) {
    if (i + 32 < n && data[i + 32]) __builtin_prefetch(data[i + 32]);
    Behaviour* b = data[i];
    // Checked at each turn, so a behaviour disabled or removed by an earlier callback in the same
    // pass is skipped.
    if (b && b->runnable_) {
      call(b);
      data = list.data();  // a callback may have added behaviours
    }
  }
}

void World::RunStarts() {
  if (startsEpoch == startsLooked) return;
  // Taken before any Start runs: if a Start moves the count, startsLooked ends up behind it and
  // the next frame looks again.
  const uint64_t epoch = startsEpoch;
  // The candidates in queue order, as a look down the whole queue would take them: one that a
  // start lets start further down starts in this look; one further up, in the next (the count
  // has moved again).
  std::vector<uint32_t>& look = startLook;
  std::vector<uint32_t>& later = startLater;
  look.clear();
  later.clear();
  // Leaves startCandidates empty, so whatever it holds after a Start was marked by that Start.
  look.swap(startCandidates);
  std::make_heap(look.begin(), look.end(), std::greater<>());
  while (!look.empty()) {
    std::pop_heap(look.begin(), look.end(), std::greater<>());
    const uint32_t at = look.back();
    look.pop_back();
    Behaviour* b = startQueue[at];
    if (!b) continue;  // gone since it was marked
    ListPlaces& places = listPlaces[b->slotIndex()];
    // Cleared before the checks, so a behaviour found unable now can be marked again when its
    // state changes.
    places.startCandidate = false;
    if (b->started_) continue;
    if (!b->awoken_ || !b->enabled_ || !b->gameObject_->activeInHierarchy_ || b->destroyQueued_) continue;
    b->started_ = true;
    b->startQueued_ = false;
    // Taken out of the queue before Start runs, so a Start that destroys its own behaviour does
    // not make Unregister empty the place a second time.
    startQueue[at] = nullptr;
    ++startQueueHoles;
    places.start = kNoPlace;
    RefBase alive(b);
    b->Start();
    if (alive.GetObject()) UpdateRunnable(b);
    // If the behaviour at place 5 marks places 3 and 9, then 9 joins this look and 3 waits for the
    // next.
    for (uint32_t c : startCandidates) {
      if (c > at) {
        look.push_back(c);
        std::push_heap(look.begin(), look.end(), std::greater<>());
      } else {
        later.push_back(c);
      }
    }
    startCandidates.clear();
  }
  startCandidates.swap(later);
  // Left until the look is over, because compaction changes the places the heap holds. With 65
  // holes, a queue of 129 is compacted and one of 130 is not.
  if (startQueueHoles > 64 && startQueueHoles * 2 > startQueue.size()) CompactStartQueue();
  startsLooked = epoch;
}

void World::CompactStartQueue() {
  std::vector<Behaviour*> candidates;
  // Places are about to change, so candidates are held as pointers and their new places read back
  // at the end.
  for (uint32_t c : startCandidates)
    if (Behaviour* b = startQueue[c]) candidates.push_back(b);
  size_t n = 0;
  for (Behaviour* b : startQueue)
    if (b) {
      listPlaces[b->slotIndex()].start = uint32_t(n);
      startQueue[n++] = b;
    }
  startQueue.resize(n);
  startQueueHoles = 0;
  startCandidates.clear();
  for (Behaviour* b : candidates) startCandidates.push_back(listPlaces[b->slotIndex()].start);
}

void World::Frame(float realDt) {
  inFrame = true;
  // Written as a negation so that NaN becomes 0 along with negative values.
  if (!(realDt >= 0)) realDt = 0;
  Time::frameCount++;
  Time::unscaledDeltaTime = realDt;
  // With a maximum of 0.1 and a scale of 0.5, a real 0.3 gives a deltaTime of 0.05, while the
  // unscaled clocks advance by 0.3.
  Time::deltaTime = std::min(realDt, Time::maximumDeltaTime) * Time::timeScale;
  Time::time += Time::deltaTime;
  Time::unscaledTime += realDt;
  Time::realtimeSinceStartup += realDt;

  ApplySceneLoads();
  for (EngineSystem* s : systems) s->BeginFrame();
  RunStarts();

  fixedAccumulator += Time::deltaTime;
  float frameDt = Time::deltaTime;
  int steps = 0;
  // An accumulator of 0.05 with a step of 0.02 runs two steps and carries 0.01 over. The small
  // tolerance admits a step that rounding left just short; the slight negative it can leave is
  // zeroed after the loop. One frame runs at most 64 steps.
  while (Time::timeScale > 0 && fixedAccumulator + 1e-7 >= Time::fixedDeltaTime && steps++ < 64) {
    fixedAccumulator -= Time::fixedDeltaTime;
    Time::inFixedTimeStep = true;
    Time::deltaTime = Time::fixedDeltaTime;
    Time::fixedTime += Time::fixedDeltaTime;
    RunList(kFixedList, [](Behaviour* b) { b->FixedUpdate(); });
    for (EngineSystem* s : systems) s->FixedStep();
    Time::inFixedTimeStep = false;
    Time::deltaTime = frameDt;
  }
  if (fixedAccumulator < 0) fixedAccumulator = 0;

  RunList(kUpdateList, [](Behaviour* b) { b->Update(); });
  ResumeRoutines(false);
  RunDelayedCalls();
  RunList(kLateList, [](Behaviour* b) { b->LateUpdate(); });

  if (Engine::runGUI) {
    for (EngineSystem* s : systems) s->BeforeGUI();
    RunList(kGuiList, [](Behaviour* b) { b->OnGUI(); });
  }

  ResumeRoutines(true);
  ProcessDestroyQueue();
  Compact();
  for (EngineSystem* s : systems) s->EndFrame();
  inFrame = false;
}

void World::Reset() {
  // Callbacks run by the destruction may create new objects, so roots are gathered again until
  // none are left, up to 16 times.
  for (int pass = 0; pass < 16; ++pass) {
    std::vector<Ref<GameObject>> roots;
    for (GameObject* go : objects)
      if (go && !go->transform_->parent_) roots.emplace_back(go);
    if (roots.empty()) break;
    for (auto& r : roots)
      if (GameObject* go = r.get()) DestroyObjectNow(go);
  }
  objects.clear();
  nullObjects = 0;
  detail::PoolTidy();
  tagIndex.clear();
  for (int k = 0; k < kListCount; ++k) {
    lists[k].clear();
    deadInLists[k] = 0;
  }
  listPlaces.clear();
  startQueue.clear();
  startQueueHoles = 0;
  startCandidates.clear();
  // startsEpoch is not reset, so this value makes the next RunStarts look whatever the count is.
  startsLooked = ~uint64_t(0);
  for (auto& st : routines) FinishRoutine(st.get());
  routines.clear();
  delayed.clear();
  destroyQueue.clear();
  timedDestroys.clear();
  awakeQueue.clear();
  constructing = 0;
  // The holder has no parent, so it went with the roots above; null makes MakeTemplateRoot build
  // another.
  templateHolder = nullptr;
  activeScene.name_.clear();
  activeScene.buildIndex_ = -1;
  activeScene.loaded_ = false;
  pendingLoad = -1;
  async.reset();
  fixedAccumulator = 0;
  Time::Reset();
  for (EngineSystem* s : systems) s->WorldReset();
  RunStatics::ResetAll();
}

void Engine::Frame(float realDeltaTime) { World::Get().Frame(realDeltaTime); }
void Engine::Reset() { World::Get().Reset(); }
void Engine::AddSystem(EngineSystem* s) {
  auto& v = World::Get().systems;
  // A system added twice would otherwise get each frame call twice. Systems are called in the
  // order they were added.
  if (std::find(v.begin(), v.end(), s) == v.end()) v.push_back(s);
}
void Engine::RemoveSystem(EngineSystem* s) { std::erase(World::Get().systems, s); }

size_t Engine::ObjectCount() {
  size_t n = 0;
  for (GameObject* go : World::Get().objects)
    if (go && go->scene() != &World::Get().templateScene) ++n;
  return n;
}

std::vector<GameObject*> Engine::AllObjects() {
  std::vector<GameObject*> out;
  for (GameObject* go : World::Get().objects)
    if (go && go->scene() != &World::Get().templateScene) out.push_back(go);
  return out;
}

}  // namespace engine

// The world: object ownership, the lifecycle, routines, delayed calls, removals, scenes and the
// frame loop. Everything here runs on the main thread.

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>

#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"

namespace engine {

namespace {
// These values index lists, deadInLists and a behaviour's listIndex_, and the flags array in
// Register follows the same order, so a new kind has to be added in both places, before
// kListCount.
enum ListKind { kUpdateList, kFixedList, kLateList, kGuiList, kListCount };
}

// Holds the state behind the static engine calls and drives it from Frame. Objects enter through
// NewObject, components through Register, and Awaken runs their first callbacks; DestroyObjectNow
// and DestroyComponentNow take them out again. Game callbacks may add or remove things while a
// loop is running, so such loops work by index or on copied handles, entries are nulled or flagged
// rather than erased, and the sweeps come later.
class World {
 public:
  static World& Get() {
    static World* w = new World();  // never destroyed: objects may outlive static teardown
    return *w;
  }

  // --- ownership ---
  std::vector<GameObject*> objects;  // owned; null where removed, compacted at the end of a frame
  size_t nullObjects = 0;
  // Holds inactive objects too, so a lookup still has to test activeInHierarchy_. Objects tagged
  // "Untagged" are left out and found by a scan instead.
  std::unordered_map<std::string, std::vector<GameObject*>> tagIndex;

  // --- dispatch lists: null where removed ---
  std::vector<Behaviour*> lists[kListCount];
  size_t deadInLists[kListCount] = {};
  std::vector<Behaviour*> startQueue;

  // --- routines and delayed calls ---
  std::vector<std::unique_ptr<RoutineState>> routines;
  // Begins at 1 because a Coroutine with id 0 counts as empty.
  uint64_t nextRoutineId = 1;
  struct DelayedCall {
    Ref<Behaviour> target;
    // Compared but not followed, so cancelling by owner needs no table lookup; target is what the
    // call goes through.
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
  // Position in sceneList, or -1 for no request. A second LoadScene in the same frame overwrites
  // the first.
  int pendingLoad = -1;
  std::shared_ptr<AsyncOperation> async;

  std::vector<EngineSystem*> systems;
  double fixedAccumulator = 0;
  bool inFrame = false;

  World() {
    persistentScene.name_ = "DontDestroyOnLoad";
    persistentScene.loaded_ = true;
    templateScene.name_ = "Templates";
    templateScene.loaded_ = true;
  }

  // ---------------------------------------------------------------------------------------------
  // Objects

  GameObject* NewObject(const std::string& name, Scene* scene) {
    auto* go = new GameObject(name);
    go->scene_ = scene;
    go->inWorld_ = true;
    go->worldIndex_ = objects.size();
    objects.push_back(go);
    auto* t = new Transform();
    t->gameObject_ = go;
    // Marked as awoken because a Transform has no Awake to run. It goes in as the first component,
    // which CloneTree relies on when it starts copying at index 1.
    t->awoken_ = true;
    go->transform_ = t;
    go->components_.emplace_back(t);
    go->activeInHierarchy_ = true;
    return go;
  }

  void IndexTag(GameObject* go, const std::string& tag) {
    if (tag != "Untagged") tagIndex[tag].push_back(go);
  }
  void UnindexTag(GameObject* go, const std::string& tag) {
    if (tag == "Untagged") return;
    auto it = tagIndex.find(tag);
    if (it == tagIndex.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), go), v.end());
    if (v.empty()) tagIndex.erase(it);
  }

  bool IsTemplate(const GameObject* go) const { return go->scene_ == &templateScene; }

  // Links the template below the inactive holder by hand, without running callbacks. activeSelf_
  // is left alone, and CloneTree copies that flag, which lets an instance be active although its
  // template is not.
  GameObject* MakeTemplateRoot(const std::string& name) {
    if (!templateHolder) {
      templateHolder = NewObject("Templates", &templateScene);
      templateHolder->activeSelf_ = false;
      templateHolder->activeInHierarchy_ = false;
    }
    GameObject* go = NewObject(name, &templateScene);
    go->activeInHierarchy_ = false;
    go->transform_->parent_ = templateHolder->transform_;
    templateHolder->transform_->children_.push_back(go->transform_);
    return go;
  }

  // ---------------------------------------------------------------------------------------------
  // Behaviour bookkeeping

  static void UpdateRunnable(Behaviour* b) {
    // Folds the conditions into one flag, the only one RunList tests. SetEnabled and the
    // activation code call this after changing their part.
    b->runnable_ = b->started_ && b->enabled_ && b->gameObject_->activeInHierarchy_ && !b->destroyQueued_;
  }

  // Plain components are passed over. A behaviour joins the lists whose callbacks its class
  // declares, and its index in each is kept so that Unregister can find the entry without a
  // search.
  void Register(Component* c) {
    auto* b = c->isBehaviour_ ? static_cast<Behaviour*>(c) : nullptr;
    if (!b) return;
    uint32_t cb = c->Info().callbacks;
    const uint32_t flags[kListCount] = {kHasUpdate, kHasFixedUpdate, kHasLateUpdate, kHasOnGUI};
    for (int k = 0; k < kListCount; ++k) {
      if (!(cb & flags[k])) continue;
      b->listIndex_[k] = uint32_t(lists[k].size());
      lists[k].push_back(b);
    }
    b->startQueued_ = true;
    startQueue.push_back(b);
  }

  void Unregister(Component* c) {
    if (!c->isBehaviour_) return;
    auto* b = static_cast<Behaviour*>(c);
    b->runnable_ = false;
    for (int k = 0; k < kListCount; ++k) {
      if (b->listIndex_[k] == Behaviour::kNoList) continue;
      // Nulled rather than erased: RunList may be walking this list, and the indexes stored in the
      // other behaviours have to stay right.
      lists[k][b->listIndex_[k]] = nullptr;
      ++deadInLists[k];
      b->listIndex_[k] = Behaviour::kNoList;
    }
    if (b->startQueued_) {
      std::replace(startQueue.begin(), startQueue.end(), b, static_cast<Behaviour*>(nullptr));
      b->startQueued_ = false;
    }
    StopAllRoutines(b);
    for (DelayedCall& d : delayed)
      if (d.owner == b) d.cancelled = true;
  }

  void Awaken(Component* c) {
    if (c->awoken_ || !c->gameObject_->activeInHierarchy_) return;
    c->awoken_ = true;
    if (!c->isBehaviour_) return;
    auto* b = static_cast<Behaviour*>(c);
    RefBase alive(b);
    b->Awake();
    // Awake may have disabled, deactivated or removed the component, so OnEnable follows only if
    // it is still there and active.
    if (alive.GetObject() && b->enabled_ && b->gameObject_->activeInHierarchy_ && !b->destroyQueued_)
      b->OnEnable();
    if (alive.GetObject()) UpdateRunnable(b);
  }

  void AwakenObject(GameObject* go) {
    // Handles are copied first, because a callback may add or remove components and move the
    // vector. One added meanwhile is awoken by AddComponent itself.
    std::vector<Ref<Component>> comps;
    comps.reserve(go->components_.size());
    for (auto& c : go->components_) comps.emplace_back(c.get());
    for (auto& r : comps)
      if (Component* c = r.get()) {
        if (!go->activeInHierarchy_) return;
        if (!c->awoken_) {
          Awaken(c);
        } else if (c->isBehaviour_) {
          auto* b = static_cast<Behaviour*>(c);
          if (b->enabled_ && !b->destroyQueued_) b->OnEnable();
          if (r.get()) UpdateRunnable(b);
        }
      }
  }

  void DisableObject(GameObject* go) {
    std::vector<Ref<Component>> comps;
    for (auto& c : go->components_) comps.emplace_back(c.get());
    for (auto& r : comps) {
      Component* c = r.get();
      if (!c || !c->isBehaviour_) continue;
      auto* b = static_cast<Behaviour*>(c);
      UpdateRunnable(b);
      if (b->routineCount_) StopAllRoutines(b);
      if (b->awoken_ && b->enabled_) b->OnDisable();
    }
  }

  // Recomputes activeInHierarchy below `root` and runs the callbacks of what changed.
  void PropagateActive(GameObject* root) {
    std::vector<GameObject*> turnedOn, turnedOff;
    // Collect visits a parent before its children, so the parent's flag is already new when a
    // child reads it. Callbacks wait until the flags of the whole tree are settled.
    Collect(root, [&](GameObject* go) {
      Transform* p = go->transform_->parent_;
      bool now = go->activeSelf_ && (p ? p->gameObject_->activeInHierarchy_ : true);
      if (now == go->activeInHierarchy_) return;
      go->activeInHierarchy_ = now;
      (now ? turnedOn : turnedOff).push_back(go);
    });
    if (constructing > 0) {
      // No callbacks while a tree is being built: what is switched off just stops being runnable,
      // and EndConstruction awakens the queued components that are active at the end.
      for (GameObject* go : turnedOff)
        for (auto& c : go->components_)
          if (c->isBehaviour_) UpdateRunnable(static_cast<Behaviour*>(c.get()));
      return;
    }
    std::vector<Ref<GameObject>> on(turnedOn.begin(), turnedOn.end());
    std::vector<Ref<GameObject>> off(turnedOff.begin(), turnedOff.end());
    // An earlier callback may have removed an object or switched it again, so the flag is tested
    // once more. What went off is handled before what came on.
    for (auto& r : off)
      if (GameObject* go = r.get(); go && !go->activeInHierarchy_) DisableObject(go);
    for (auto& r : on)
      if (GameObject* go = r.get(); go && go->activeInHierarchy_) AwakenObject(go);
  }

  template <class F>
  static void Collect(GameObject* root, F&& fn) {
    fn(root);
    for (size_t i = 0; i < root->transform_->children_.size(); ++i)
      Collect(root->transform_->children_[i]->gameObject_, fn);
  }

  static void Subtree(GameObject* root, std::vector<GameObject*>& out) {
    out.push_back(root);
    for (Transform* c : root->transform_->children_) Subtree(c->gameObject_, out);
  }

  void SetSceneOfTree(GameObject* root, Scene* scene) {
    std::vector<GameObject*> all;
    Subtree(root, all);
    for (GameObject* go : all) go->scene_ = scene;
  }

  // ---------------------------------------------------------------------------------------------
  // Routines

  void RunStep(RoutineState* st) {
    // While running is set, FinishRoutine just notes a stop, since a coroutine's frame must not be
    // destroyed while its code executes. The note is acted on below, once resume has returned.
    st->running = true;
    st->wait = WaitKind::None;
    st->leaf.resume();
    st->running = false;
    if (st->done || st->stopRequested) FinishRoutine(st);
  }

  void FinishRoutine(RoutineState* st) {
    if (st->running) {
      st->stopRequested = true;
      return;
    }
    if (st->root) {
      // Cleared before destroy, because destructors of the routine's locals may lead back here and
      // must not find the handle again. Destroying the root also frees a nested routine it is
      // awaiting when that Routine object lives in its frame.
      auto h = st->root;
      st->root = {};
      st->leaf = {};
      h.destroy();
    }
    st->done = true;
    if (st->owner) {
      --st->owner->routineCount_;
      st->owner = nullptr;
    }
  }

  // routineCount_ gives a quick way out for behaviours without routines. The finished states stay
  // in the vector until ResumeRoutines sweeps them.
  void StopAllRoutines(Behaviour* b) {
    if (!b->routineCount_) return;
    for (auto& st : routines)
      if (st->owner == b && !st->done) FinishRoutine(st.get());
  }

  bool Due(const RoutineState& st) const {
    switch (st.wait) {
      // Comparing frames means even WaitForSeconds(0) resumes no earlier than the next frame.
      // Until has no such test, so a routine that suspended during Update goes on in the same
      // frame if its condition already holds.
      case WaitKind::NextFrame: return Time::frameCount > st.frame;
      case WaitKind::Seconds: return Time::frameCount > st.frame && Time::time >= st.wakeTime;
      case WaitKind::SecondsRealtime:
        return Time::frameCount > st.frame && Time::unscaledTime >= st.wakeTime;
      case WaitKind::Until: return st.until && st.until();
      default: return false;
    }
  }

  void ResumeRoutines(bool endOfFrame) {
    // Routines started during the pass lie beyond n and wait for a later one. States are held by
    // unique_ptr, so st stays valid when the vector grows.
    size_t n = routines.size();
    for (size_t i = 0; i < n; ++i) {
      RoutineState* st = routines[i].get();
      if (st->done || st->running) continue;
      bool due = endOfFrame ? (st->wait == WaitKind::EndOfFrame && st->frame <= Time::frameCount)
                            : (st->wait != WaitKind::EndOfFrame && Due(*st));
      if (due) RunStep(st);
    }
    // Swept after the loop so that the indexes hold; a state still marked running is in use by a
    // RunStep further up the stack.
    std::erase_if(routines, [](const std::unique_ptr<RoutineState>& s) { return s->done && !s->running; });
  }

  // ---------------------------------------------------------------------------------------------
  // Delayed calls

  void RunDelayedCalls() {
    size_t n = delayed.size();
    for (size_t i = 0; i < n; ++i) {
      int guard = 0;
      // A repeating call catches up within one frame: first due at 0.1 with rate 0.1, it runs
      // three times when the time is 0.35. After 100 rounds the rest waits for the next frame.
      while (!delayed[i].cancelled && delayed[i].due <= Time::time && guard++ < 100) {
        Behaviour* b = delayed[i].target.get();
        if (!b) {
          delayed[i].cancelled = true;
          break;
        }
        // The called operation may add delayed calls and move the vector, so the name is copied
        // and the entry is reached by index, not by reference.
        std::string op = delayed[i].op;
        // Settled before the call, so CancelInvoke inside it still works on a repeating entry and
        // a single call no longer counts as pending. Adding the rate to due, not to the current
        // time, keeps the calls from drifting.
        if (delayed[i].repeat && delayed[i].rate > 0)
          delayed[i].due += delayed[i].rate;
        else
          delayed[i].cancelled = true;
        if (!CallOp(*b, op))
          Debug::LogWarning("Delayed call " + b->Info().name + "." + op + " skipped: no such operation.");
      }
    }
    std::erase_if(delayed, [](const DelayedCall& d) { return d.cancelled; });
  }

  // ---------------------------------------------------------------------------------------------
  // Removal

  void QueueDestroy(Object* obj, float delay) {
    if (!obj) return;
    if (delay > 0) {
      timedDestroys.push_back({RefBase(obj), Time::time + double(delay)});
      return;
    }
    if (obj->IsGameObject()) {
      auto* go = static_cast<GameObject*>(obj);
      if (go->destroyQueued_) return;
      go->destroyQueued_ = true;
    } else {
      auto* c = static_cast<Component*>(obj);
      if (c->destroyQueued_) return;
      if (c == c->gameObject_->transform_) {
        Debug::LogError("A Transform cannot be removed from its object; destroy the object instead.");
        return;
      }
      c->destroyQueued_ = true;
    }
    // Kept as a handle, so an object that goes earlier along with its parent is simply skipped
    // when its turn comes.
    destroyQueue.push_back(RefBase(obj));
  }

  void DestroyComponentNow(Component* c) {
    GameObject* go = c->gameObject_;
    RefBase alive(c);
    if (c->isBehaviour_) {
      auto* b = static_cast<Behaviour*>(c);
      bool wasActive = b->awoken_ && b->enabled_ && go->activeInHierarchy_;
      b->runnable_ = false;
      if (wasActive) b->OnDisable();
      if (alive.GetObject() && b->awoken_) b->OnDestroy();
    }
    if (!alive.GetObject()) return;
    // Comes after the callbacks, so routines and delayed calls they started are dropped as well.
    Unregister(c);
    auto& comps = go->components_;
    for (auto it = comps.begin(); it != comps.end(); ++it)
      if (it->get() == c) {
        // Taken out of the vector before its destructor runs, so the component list is already
        // whole again if that destructor reads it.
        std::unique_ptr<Component> doomed = std::move(*it);
        comps.erase(it);
        break;
      }
  }

  // Removes a whole tree in steps: switch everything off, call OnDisable throughout, call
  // OnDestroy throughout, then unlink, unregister and delete. The deletes come last, so callbacks
  // can still look at other objects of the tree.
  void DestroyObjectNow(GameObject* root) {
    std::vector<GameObject*> tree;
    Subtree(root, tree);
    std::vector<Ref<GameObject>> refs(tree.begin(), tree.end());
    // Deactivate first, so nothing below starts routines or receives updates during the callbacks.
    std::vector<bool> wasActive(tree.size());
    for (size_t i = 0; i < tree.size(); ++i) {
      wasActive[i] = tree[i]->activeInHierarchy_;
      tree[i]->activeInHierarchy_ = false;
      tree[i]->destroyQueued_ = true;
      for (auto& c : tree[i]->components_)
        if (c->isBehaviour_) {
          auto* b = static_cast<Behaviour*>(c.get());
          b->runnable_ = false;
          StopAllRoutines(b);
        }
    }
    for (size_t i = 0; i < refs.size(); ++i) {
      GameObject* go = refs[i].get();
      if (!go || !wasActive[i]) continue;
      std::vector<Ref<Component>> comps;
      for (auto& c : go->components_) comps.emplace_back(c.get());
      for (auto& r : comps)
        if (Component* c = r.get(); c && c->isBehaviour_) {
          auto* b = static_cast<Behaviour*>(c);
          if (b->awoken_ && b->enabled_) b->OnDisable();
        }
    }
    for (auto& ref : refs) {
      GameObject* go = ref.get();
      if (!go) continue;
      // OnDestroy is not tied to activity: a disabled or inactive behaviour gets it too, provided
      // that it had awoken.
      std::vector<Ref<Component>> comps;
      for (auto& c : go->components_) comps.emplace_back(c.get());
      for (auto& r : comps)
        if (Component* c = r.get(); c && c->isBehaviour_ && c->awoken_) static_cast<Behaviour*>(c)->OnDestroy();
    }
    GameObject* r0 = refs[0].get();
    if (!r0) return;
    // Whatever a callback moved out of the tree survives; the rest goes now.
    tree.clear();
    Subtree(r0, tree);
    if (Transform* p = r0->transform_->parent_) {
      auto& ch = p->children_;
      ch.erase(std::remove(ch.begin(), ch.end(), r0->transform_), ch.end());
      r0->transform_->parent_ = nullptr;
    }
    for (GameObject* go : tree) {
      // The whole tree leaves the lists and the tag index before the first delete, so a destructor
      // finds no entry of it there.
      for (auto& c : go->components_) Unregister(c.get());
      UnindexTag(go, go->tag_);
      objects[go->worldIndex_] = nullptr;
      ++nullObjects;
    }
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) delete *it;
  }

  void ProcessDestroyQueue() {
    for (auto& t : timedDestroys)
      if (t.due <= Time::time && t.target.GetObject()) {
        QueueDestroy(t.target.GetObject(), 0);
        t.target.Reset();
      }
    std::erase_if(timedDestroys, [](const TimedDestroy& t) { return !t.target.GetObject(); });
    int guard = 0;
    // Requests made by the callbacks of these removals are appended and handled in the same loop,
    // so they do not wait a frame. The counter bounds a chain in which removals keep asking for
    // more.
    while (!destroyQueue.empty() && guard++ < 1000000) {
      RefBase r = destroyQueue.front();
      destroyQueue.pop_front();
      Object* o = r.GetObject();
      if (!o) continue;
      if (o->IsGameObject())
        DestroyObjectNow(static_cast<GameObject*>(o));
      else
        DestroyComponentNow(static_cast<Component*>(o));
    }
  }

  void Compact() {
    // A sweep needs more than 64 nulls and more than a quarter of the table: 100 nulls in 399
    // entries are swept, in 400 they are not. Survivors keep their order, which finds and root
    // listings depend on, and get their new index written back.
    if (nullObjects > 64 && nullObjects * 4 > objects.size()) {
      size_t j = 0;
      for (GameObject* go : objects)
        if (go) {
          go->worldIndex_ = j;
          objects[j++] = go;
        }
      objects.resize(j);
      nullObjects = 0;
    }
    for (int k = 0; k < kListCount; ++k) {
      if (deadInLists[k] <= 64 || deadInLists[k] * 8 <= lists[k].size()) continue;
      size_t j = 0;
      for (Behaviour* b : lists[k])
        if (b) {
          b->listIndex_[k] = uint32_t(j);
          lists[k][j++] = b;
        }
      lists[k].resize(j);
      deadInLists[k] = 0;
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Construction

  void EndConstruction() {
    if (--constructing > 0) return;
    std::vector<Ref<Component>> queue;
    // Swapped out first, as an Awake may instantiate something, which opens a scope of its own and
    // fills awakeQueue anew.
    queue.swap(awakeQueue);
    for (auto& r : queue)
      if (Component* c = r.get(); c && !c->awoken_ && c->gameObject_->activeInHierarchy_) Awaken(c);
  }

  // ---------------------------------------------------------------------------------------------
  // Scenes

  void UnloadScene(Scene* scene) {
    std::vector<Ref<GameObject>> roots;
    for (GameObject* go : objects)
      if (go && go->scene_ == scene && !go->transform_->parent_) roots.emplace_back(go);
    for (auto& r : roots)
      if (GameObject* go = r.get()) DestroyObjectNow(go);
    // Objects a callback created in the dying scene go too.
    for (int pass = 0; pass < 8; ++pass) {
      roots.clear();
      for (GameObject* go : objects)
        if (go && go->scene_ == scene && !go->transform_->parent_) roots.emplace_back(go);
      if (roots.empty()) break;
      for (auto& r : roots)
        if (GameObject* go = r.get()) DestroyObjectNow(go);
    }
  }

  std::function<void()> Prepare(const std::string& name, std::string& error) {
    auto it = builders.find(name);
    if (it != builders.end()) return it->second;
    if (source) return source->Prepare(name, error);
    error = "no scene source is set and no scene named \"" + name + "\" is built in code";
    return {};
  }

  void Switch(int index, const std::string& name, const std::function<void()>& build) {
    // Unloading goes first, while activeScene still carries the old name for the callbacks. The
    // new name is in place before build, as new objects join activeScene and their Awake may ask
    // for it.
    UnloadScene(&activeScene);
    activeScene.name_ = name;
    activeScene.buildIndex_ = index;
    activeScene.loaded_ = true;
    // Leftover time of the old scene must not give the new one an extra fixed step.
    fixedAccumulator = 0;
    {
      // Holds back Awake and OnEnable until the whole scene is built, so they can find objects
      // created after their own.
      ConstructionScope scope;
      build();
    }
    Debug::Log("Scene \"" + name + "\" loaded.");
  }

  bool LoadNow(int index, const std::string& name) {
    std::string error;
    // Prepared before anything is unloaded, so a failure leaves the current scene untouched.
    auto build = Prepare(name, error);
    if (!build) {
      Debug::LogError("Scene \"" + name + "\" could not be loaded: " + error);
      return false;
    }
    Switch(index, name, build);
    return true;
  }

  void ApplySceneLoads() {
    if (pendingLoad >= 0) {
      int index = pendingLoad;
      // Cleared before loading, so a LoadScene made by the new scene's Awake is kept for the next
      // frame.
      pendingLoad = -1;
      if (async && !async->done_) {
        async->failed_ = true;
        async->done_ = true;
        async.reset();
      }
      LoadNow(index, sceneList[size_t(index)]);
      return;
    }
    if (!async || async->done_) return;
    AsyncOperation& op = *async;
    if (!op.prepared_) {
      int total = std::max(1, SceneManager::backgroundLoadFrames);
      // With 3 frames, the first gives progress 0.3, the second 0.6, and the third prepares the
      // scene and can already switch. Until then the old scene runs on.
      if (--op.framesLeft_ > 0) {
        op.progress_ = 0.9f * float(total - op.framesLeft_) / float(total);
        return;
      }
      std::string error;
      op.build_ = Prepare(op.scene_, error);
      if (!op.build_) {
        Debug::LogError("Scene \"" + op.scene_ + "\" could not be loaded: " + error);
        op.failed_ = true;
        op.done_ = true;
        async.reset();
        return;
      }
      op.prepared_ = true;
      op.progress_ = 0.9f;
    }
    if (op.prepared_ && op.allowSceneActivation) {
      // async is given up before the switch, so a LoadSceneAsync from the new scene's callbacks is
      // not wiped out; keep holds the operation alive until its result is written.
      auto keep = async;
      async.reset();
      Switch(keep->index_, keep->scene_, keep->build_);
      keep->build_ = {};
      keep->progress_ = 1.f;
      keep->done_ = true;
    }
  }

  int ResolveIndex(const std::string& name) const {
    for (size_t i = 0; i < sceneList.size(); ++i)
      if (sceneList[i] == name) return int(i);
    return -1;
  }

  // ---------------------------------------------------------------------------------------------
  // The frame

  // The hot loop of the frame. Behaviours live apart on the heap, so the next few are fetched
  // ahead while the current one runs.
  template <class F>
  void RunList(ListKind k, F&& call) {
    auto& list = lists[k];
    // Fixed at the start: behaviours added by a callback lie beyond n and take part in the next
    // pass. Removed entries are nulled in place, and Compact shrinks the list at the end of the
    // frame.
    size_t n = list.size();
    Behaviour* const* data = list.data();
    for (size_t i = 0; i < n; ++i) {
      if (i + 32 < n && data[i + 32]) __builtin_prefetch(data[i + 32]);
      Behaviour* b = data[i];
      if (b && b->runnable_) {
        call(b);
        data = list.data();  // a callback may have added behaviours
      }
    }
  }

  void RunStarts() {
    // The size is read again each round, so a behaviour created by a Start is started in this pass
    // too. Those created later, in Update for example, start in the next frame.
    for (size_t i = 0; i < startQueue.size(); ++i) {
      Behaviour* b = startQueue[i];
      if (!b || b->started_) continue;
      if (!b->awoken_ || !b->enabled_ || !b->gameObject_->activeInHierarchy_ || b->destroyQueued_) continue;
      b->started_ = true;
      b->startQueued_ = false;
      startQueue[i] = nullptr;
      RefBase alive(b);
      b->Start();
      if (alive.GetObject()) UpdateRunnable(b);
    }
    std::erase_if(startQueue, [](Behaviour* b) { return b == nullptr; });
  }

  void Frame(float realDt) {
    inFrame = true;
    // Written this way round so that NaN, for which the comparison is false, is turned into 0
    // along with negative times.
    if (!(realDt >= 0)) realDt = 0;
    Time::frameCount++;
    Time::unscaledDeltaTime = realDt;
    // The cap comes before the scale: with the default limit, 0.5 s at scale 2 gives 0.667, not 1.
    // The unscaled values are not capped.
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
    // A frame of 0.05 with steps of 0.02 runs two steps and keeps 0.01 for later. The small
    // tolerance stops rounding from losing a step that is due, and at most 64 steps run in a
    // frame, the rest staying in the accumulator.
    while (Time::timeScale > 0 && fixedAccumulator + 1e-7 >= Time::fixedDeltaTime && steps++ < 64) {
      fixedAccumulator -= Time::fixedDeltaTime;
      Time::inFixedTimeStep = true;
      // Callbacks inside the step read the step's length; the frame's value is put back afterwards
      // for Update.
      Time::deltaTime = Time::fixedDeltaTime;
      Time::fixedTime += Time::fixedDeltaTime;
      RunList(kFixedList, [](Behaviour* b) { b->FixedUpdate(); });
      for (EngineSystem* s : systems) s->FixedStep();
      Time::inFixedTimeStep = false;
      Time::deltaTime = frameDt;
    }
    // The tolerance can take the last step slightly too early and leave a tiny negative rest.
    if (fixedAccumulator < 0) fixedAccumulator = 0;

    RunList(kUpdateList, [](Behaviour* b) { b->Update(); });
    ResumeRoutines(false);
    RunDelayedCalls();
    RunList(kLateList, [](Behaviour* b) { b->LateUpdate(); });

    if (Engine::runGUI) {
      for (EngineSystem* s : systems) s->BeforeGUI();
      RunList(kGuiList, [](Behaviour* b) { b->OnGUI(); });
    }

    // The second pass serves WaitForEndOfFrame. It runs before the removals, so objects destroyed
    // this frame can still be reached.
    ResumeRoutines(true);
    ProcessDestroyQueue();
    Compact();
    for (EngineSystem* s : systems) s->EndFrame();
    inFrame = false;
  }

  void Reset() {
    // Takes in persistent objects and templates as well. OnDestroy may create new objects, so the
    // scan is repeated until no root is left, at most 16 times.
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
    tagIndex.clear();
    for (int k = 0; k < kListCount; ++k) {
      lists[k].clear();
      deadInLists[k] = 0;
    }
    startQueue.clear();
    // Clearing the vector alone would leak the coroutine frames, since a handle does not destroy
    // its frame.
    for (auto& st : routines) FinishRoutine(st.get());
    routines.clear();
    delayed.clear();
    destroyQueue.clear();
    timedDestroys.clear();
    awakeQueue.clear();
    constructing = 0;
    templateHolder = nullptr;
    activeScene.name_.clear();
    activeScene.buildIndex_ = -1;
    activeScene.loaded_ = false;
    pendingLoad = -1;
    async.reset();
    fixedAccumulator = 0;
    Time::Reset();
    // The scene list, builders, source and systems are kept; the systems are told after the world
    // is emptied and the clock is back at zero. Run statics go last, so what the steps above
    // changed in them is undone.
    for (EngineSystem* s : systems) s->WorldReset();
    RunStatics::ResetAll();
  }
};

// ===============================================================================================
// GameObject

GameObject::GameObject(std::string n) : name(std::move(n)) {}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(const std::string& name, Transform* parent) {
  World& w = World::Get();
  GameObject* go = w.NewObject(name, parent ? parent->gameObject()->scene_ : &w.activeScene);
  if (parent) go->transform_->SetParent(parent, false);
  return go;
}

void GameObject::SetTag(const std::string& t) {
  if (t == tag_) return;
  World& w = World::Get();
  // The index is keyed by tag, so the object leaves it under the old name before tag_ changes. An
  // empty tag becomes "Untagged".
  if (inWorld_) w.UnindexTag(this, tag_);
  tag_ = t.empty() ? "Untagged" : t;
  if (inWorld_) w.IndexTag(this, tag_);
}

void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  // activeSelf_ is just this object's own setting; under an inactive parent nothing changes until
  // the parent turns active.
  World::Get().PropagateActive(this);
}

Component* GameObject::AddComponent(const ClassInfo& info) {
  if (&info == &Transform::StaticInfo()) return transform_;
  if (!info.create) {
    Debug::LogError("AddComponent: \"" + info.name + "\" is abstract; add one of its concrete classes.");
    return nullptr;
  }
  World& w = World::Get();
  Component* c = info.create();
  c->gameObject_ = this;
  components_.emplace_back(c);
  w.Register(c);
  if (w.constructing > 0)
    w.awakeQueue.emplace_back(c);
  else if (activeInHierarchy_)
    w.Awaken(c);
  return c;
}

Component* GameObject::GetComponent(const ClassInfo& info) const {
  for (const auto& c : components_)
    if (c->Info().IsA(info)) return c.get();
  return nullptr;
}

Component* GameObject::GetComponent(std::string_view typeName) const {
  const ClassInfo* info = ClassInfo::Find(typeName);
  return info ? GetComponent(*info) : nullptr;
}

void GameObject::SendMessage(std::string_view op) { SendMessage(op, OpArg{}); }

void GameObject::SendMessage(std::string_view op, const OpArg& arg) {
  if (!activeInHierarchy_) return;
  // Handles again, as an operation may remove components or add some; added ones miss this
  // message. enabled_ is not looked at, so disabled behaviours get it too.
  std::vector<Ref<Component>> comps;
  for (auto& c : components_) comps.emplace_back(c.get());
  for (auto& r : comps)
    if (Component* c = r.get()) CallOp(*c, op, arg);
}

void GameObject::BroadcastMessage(std::string_view op) { BroadcastMessage(op, OpArg{}); }

void GameObject::BroadcastMessage(std::string_view op, const OpArg& arg) {
  std::vector<GameObject*> tree;
  // The tree is listed before the first call, so objects created or attached by a receiver are
  // left out, while inactive ones are dropped by SendMessage.
  World::Subtree(this, tree);
  std::vector<Ref<GameObject>> refs(tree.begin(), tree.end());
  for (auto& r : refs)
    if (GameObject* go = r.get()) go->SendMessage(op, arg);
}

GameObject* GameObject::Find(std::string_view name) {
  World& w = World::Get();
  size_t slash = name.find('/');
  if (slash == std::string_view::npos) {
    for (GameObject* go : w.objects)
      if (go && go->activeInHierarchy_ && go->name == name) return go;
    return nullptr;
  }
  std::string_view head = name.substr(0, slash), rest = name.substr(slash + 1);
  // "/Root/Child/Leaf" comes in here with an empty head and leaves with head "Root" and rest
  // "Child/Leaf", the same split that "Root/Child/Leaf" gets above.
  if (head.empty()) {  // "/Root/Child"
    size_t s2 = rest.find('/');
    head = rest.substr(0, s2);
    rest = s2 == std::string_view::npos ? std::string_view{} : rest.substr(s2 + 1);
  }
  // The head has to be a root. Several roots may share the name, so the search goes on until one
  // of them leads to an active object.
  for (GameObject* go : w.objects) {
    if (!go || go->transform_->parent_ || !go->activeInHierarchy_ || go->name != head) continue;
    Transform* t = rest.empty() ? go->transform_ : go->transform_->Find(rest);
    if (t && t->gameObject()->activeInHierarchy_) return t->gameObject();
  }
  return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  World& w = World::Get();
  if (tag == "Untagged") {
    for (GameObject* go : w.objects)
      if (go && go->activeInHierarchy_ && go->tag_ == tag) return go;
    return nullptr;
  }
  auto it = w.tagIndex.find(std::string(tag));
  if (it == w.tagIndex.end()) return nullptr;
  for (GameObject* go : it->second)
    if (go->activeInHierarchy_) return go;
  return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  World& w = World::Get();
  std::vector<GameObject*> out;
  if (tag == "Untagged") {
    for (GameObject* go : w.objects)
      if (go && go->activeInHierarchy_ && go->tag_ == tag) out.push_back(go);
    return out;
  }
  auto it = w.tagIndex.find(std::string(tag));
  if (it == w.tagIndex.end()) return out;
  for (GameObject* go : it->second)
    if (go->activeInHierarchy_) out.push_back(go);
  return out;
}

// ===============================================================================================
// Component, Behaviour, Transform

Component::~Component() = default;
Transform* Component::transform() const { return gameObject_->transform(); }
Behaviour::~Behaviour() = default;

void Behaviour::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  World& w = World::Get();
  GameObject* go = gameObject();
  // Without these conditions just the flag changes; Awaken or AwakenObject reads it later and
  // calls OnEnable if it is set.
  if (awoken() && go->activeInHierarchy() && !destroyPending() && w.constructing == 0) {
    RefBase alive(this);
    if (value)
      OnEnable();
    else
      OnDisable();
    if (!alive.GetObject()) return;
  }
  World::UpdateRunnable(this);
}

Coroutine Behaviour::StartCoroutine(Routine routine) {
  if (!routine.valid()) return {};
  // On refusal the routine goes out of scope here, and its destructor frees the coroutine without
  // a step having run.
  if (!gameObject()->activeInHierarchy() || destroyPending()) {
    Debug::LogWarning("Routine of " + Info().name + " on \"" + gameObject()->name +
                      "\" not started: its object is inactive or being destroyed.");
    return {};
  }
  World& w = World::Get();
  auto st = std::make_unique<RoutineState>();
  st->id = w.nextRoutineId++;
  st->owner = this;
  st->root = st->leaf = routine.Release();
  // Needed before the first step, as Suspend and the final awaiter find the state through the
  // promise.
  st->root.promise().state = st.get();
  st->frame = Time::frameCount;
  RoutineState* raw = st.get();
  ++routineCount_;
  w.routines.push_back(std::move(st));
  uint64_t id = raw->id;
  w.RunStep(raw);
  return raw->done ? Coroutine{} : Coroutine{id};
}

Coroutine Behaviour::StartCoroutine(std::string_view op) {
  const OpInfo* info = Info().FindOp(op);
  if (!info) {
    Debug::LogWarning("StartCoroutine: " + Info().name + " has no routine \"" + std::string(op) + "\".");
    return {};
  }
  World& w = World::Get();
  // The operation is expected to call StartCoroutine itself, so the id is worked out from outside:
  // if the counter moved during the call, the first routine started has the id noted before.
  uint64_t before = w.nextRoutineId;
  info->call(*this, {});
  return w.nextRoutineId > before ? Coroutine{before} : Coroutine{};
}

void Behaviour::StopCoroutine(Coroutine c) {
  if (!c) return;
  for (auto& st : World::Get().routines)
    if (st->id == c.id && st->owner == this && !st->done) World::Get().FinishRoutine(st.get());
}

void Behaviour::StopAllCoroutines() { World::Get().StopAllRoutines(this); }

void Behaviour::Invoke(std::string_view op, float delay) {
  World::DelayedCall d;
  d.target = this;
  d.owner = this;
  d.op = std::string(op);
  // A negative delay counts as none. The name is looked up when the call is due, so a wrong one
  // shows up as a warning then and not here.
  d.due = Time::time + std::max(0.f, delay);
  World::Get().delayed.push_back(std::move(d));
}

void Behaviour::InvokeRepeating(std::string_view op, float delay, float rate) {
  // Written so that NaN is refused as well. With rate 0 the due time would not advance, and the
  // call would repeat up to the limit in each frame.
  if (!(rate > 0)) {
    Debug::LogError("InvokeRepeating " + Info().name + "." + std::string(op) +
                    ": the repeat rate must be above 0; it runs once instead.");
  }
  World::DelayedCall d;
  d.target = this;
  d.owner = this;
  d.op = std::string(op);
  d.due = Time::time + std::max(0.f, delay);
  d.rate = rate;
  d.repeat = rate > 0;
  World::Get().delayed.push_back(std::move(d));
}

void Behaviour::CancelInvoke() {
  for (auto& d : World::Get().delayed)
    if (d.owner == this) d.cancelled = true;
}

void Behaviour::CancelInvoke(std::string_view op) {
  for (auto& d : World::Get().delayed)
    if (d.owner == this && d.op == op) d.cancelled = true;
}

bool Behaviour::IsInvoking(std::string_view op) const {
  for (auto& d : World::Get().delayed)
    if (d.owner == this && !d.cancelled && d.op == op) return true;
  return false;
}

bool Behaviour::IsInvoking() const {
  for (auto& d : World::Get().delayed)
    if (d.owner == this && !d.cancelled) return true;
  return false;
}

// Transform ----------------------------------------------------------------------------------

Vector3 Transform::TransformPoint(const Vector3& p) const {
  // One level per call: with scale 2, no rotation and position (1, 0, 0), the point (3, 0, 0)
  // becomes (7, 0, 0) in the parent's space.
  Vector3 v = localRotation_ * Vector3::Scale(localScale_, p) + localPosition_;
  return parent_ ? parent_->TransformPoint(v) : v;
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  Vector3 q = parent_ ? parent_->InverseTransformPoint(p) : p;
  Vector3 v = Quaternion::Inverse(localRotation_) * (q - localPosition_);
  auto div = [](float a, float s) { return std::fabs(s) > 1e-9f ? a / s : 0.f; };
  return {div(v.x, localScale_.x), div(v.y, localScale_.y), div(v.z, localScale_.z)};
}

Vector3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

Quaternion Transform::rotation() const {
  return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

Vector3 Transform::lossyScale() const {
  return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::SetPosition(const Vector3& p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  ++changeStamp_;
}

void Transform::SetRotation(const Quaternion& q) {
  localRotation_ = parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q.normalized();
  ++changeStamp_;
}

void Transform::Translate(const Vector3& delta, bool worldSpace) {
  SetPosition(position() + (worldSpace ? delta : rotation() * delta));
}

void Transform::Rotate(const Vector3& eulerDeg, bool worldSpace) {
  Quaternion r = Quaternion::Euler(eulerDeg);
  if (worldSpace)
    SetRotation(r * rotation());
  else
    SetLocalRotation(localRotation_ * r);
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float deg) {
  Quaternion q = Quaternion::AngleAxis(deg, axis);
  SetPosition(point + q * (position() - point));
  SetRotation(q * rotation());
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
  Vector3 d = target - position();
  if (d.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(d, worldUp));
}

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
  if (p == parent_) return;
  for (Transform* t = p; t; t = t->parent_)
    if (t == this) {
      Debug::LogError("SetParent: \"" + gameObject()->name + "\" cannot become a child of its own descendant.");
      return;
    }
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  if (parent_) {
    auto& ch = parent_->children_;
    ch.erase(std::remove(ch.begin(), ch.end(), this), ch.end());
  }
  parent_ = p;
  ++changeStamp_;
  if (p) p->children_.push_back(this);
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    Vector3 ps = p ? p->lossyScale() : Vector3::one();
    // World scale 2 under a parent of scale 4 gives local scale 0.5. For a parent scale of almost
    // zero the world value is taken as it is.
    auto div = [](float a, float s) { return std::fabs(s) > 1e-9f ? a / s : a; };
    SetLocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
  }
  World& w = World::Get();
  if (p && p->gameObject()->scene_ != gameObject()->scene_) w.SetSceneOfTree(gameObject(), p->gameObject()->scene_);
  // Last, because it may run callbacks, and these should find the links, pose and scene finished.
  w.PropagateActive(gameObject());
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  // An empty path returns the object itself. Inactive children are matched too, and among equal
  // names the first child is followed without coming back for the others.
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->gameObject()->name == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

bool Transform::IsChildOf(const Transform* t) const {
  for (const Transform* c = this; c; c = c->parent_)
    if (c == t) return true;
  return false;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& ch = parent_->children_;
  return int(std::find(ch.begin(), ch.end(), this) - ch.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& ch = parent_->children_;
  ch.erase(std::remove(ch.begin(), ch.end(), this), ch.end());
  index = std::clamp(index, 0, int(ch.size()));
  ch.insert(ch.begin() + index, this);
}

std::string Transform::Path() const {
  std::string p = gameObject()->name;
  for (const Transform* t = parent_; t; t = t->parent_) p = t->gameObject()->name + "/" + p;
  return p;
}

// ===============================================================================================
// Object statics

void Object::Destroy(Object* obj, float delay) { World::Get().QueueDestroy(obj, delay); }

void Object::DontDestroyOnLoad(Object* obj) {
  if (!obj) return;
  GameObject* go = obj->IsGameObject() ? static_cast<GameObject*>(obj) : static_cast<Component*>(obj)->gameObject();
  World& w = World::Get();
  // The root of a template is the shared holder, so going on would move the other templates into
  // the persistent scene as well.
  if (w.IsTemplate(go)) return;
  Transform* root = go->transform()->root();
  if (root != go->transform())
    Debug::LogWarning("DontDestroyOnLoad: \"" + go->name + "\" is not a root object; its root \"" +
                      root->gameObject()->name + "\" is kept instead.");
  w.SetSceneOfTree(root->gameObject(), &w.persistentScene);
}

// ===============================================================================================
// Routines

void Routine::promise_type::unhandled_exception() {
  // Rethrown to learn its type. Returning from here takes the coroutine to its final suspend, so
  // the exception goes no further: a routine awaiting this one continues as if it had ended
  // normally.
  try {
    throw;
  } catch (const std::exception& e) {
    Debug::LogError(std::string("A routine stopped on an exception: ") + e.what());
  } catch (...) {
    Debug::LogError("A routine stopped on an exception.");
  }
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  // A nested routine has ended: its parent becomes the leaf again and is resumed directly, within
  // the same RunStep.
  if (p.parent) {
    p.state->leaf = p.parent;
    return p.parent;
  }
  // The root has ended. done tells RunStep to destroy the frame, and the noop handle returns
  // control to it.
  if (p.state) p.state->done = true;
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
  promise_type& child = handle_.promise();
  // The child shares the root's state, so a wait at any depth is recorded in one place.
  child.state = parent.promise().state;
  child.parent = parent;
  child.state->leaf = handle_;
  return handle_;
}

namespace detail {
void Suspend(Routine::Handle h, WaitKind kind, double wakeTime, std::function<bool()> until) {
  RoutineState* st = h.promise().state;
  // h is the routine that waits, which may be a nested one; RunStep resumes it directly, not
  // through the root.
  st->leaf = h;
  st->wait = kind;
  st->wakeTime = wakeTime;
  st->frame = Time::frameCount;
  st->until = std::move(until);
}
}  // namespace detail

void WaitForSeconds::await_suspend(Routine::Handle h) const {
  detail::Suspend(h, WaitKind::Seconds, Time::time + double(seconds));
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
  detail::Suspend(h, WaitKind::SecondsRealtime, Time::unscaledTime + double(seconds));
}

// ===============================================================================================
// Engine, construction, copies, finds

void Engine::Frame(float realDeltaTime) { World::Get().Frame(realDeltaTime); }
void Engine::Reset() { World::Get().Reset(); }
void Engine::AddSystem(EngineSystem* s) {
  auto& v = World::Get().systems;
  // Registering twice would run the system's steps twice a frame. The world holds the pointer
  // without owning it, so a system has to be removed before it is deleted.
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

size_t Engine::RoutineCount() {
  size_t n = 0;
  for (auto& st : World::Get().routines)
    if (!st->done) ++n;
  return n;
}

size_t Engine::DelayedCallCount() {
  size_t n = 0;
  for (auto& d : World::Get().delayed)
    if (!d.cancelled) ++n;
  return n;
}

GameObject* Engine::CreateTemplateRoot(const std::string& name) { return World::Get().MakeTemplateRoot(name); }

ConstructionScope::ConstructionScope() { ++World::Get().constructing; }
ConstructionScope::~ConstructionScope() { World::Get().EndConstruction(); }

namespace {
// Has to run inside a ConstructionScope: components are added before their fields are copied, and
// Awake must not see them in between. Originals and copies are paired in remap as they are made,
// so that references can be redirected when the whole tree exists.
GameObject* CloneTree(World& w, const GameObject* src, Transform* parent, Scene* scene, RefRemap& remap,
                      std::vector<Component*>& made) {
  GameObject* dst = w.NewObject(src->name, scene);
  dst->SetTag(src->tag());
  dst->layer = src->layer;
  Transform* st = src->transform();
  Transform* dt = dst->transform();
  dt->SetLocalPosition(st->localPosition());
  dt->SetLocalRotation(st->localRotation());
  dt->SetLocalScale(st->localScale());
  if (parent) dt->SetParent(parent, false);
  dst->SetActive(src->activeSelf());
  remap.Add(src, dst);
  remap.Add(st, dt);
  const auto& comps = src->components();
  for (size_t i = 1; i < comps.size(); ++i) {
    const Component* c = comps[i].get();
    Component* nc = dst->AddComponent(c->Info());
    if (!nc) continue;
    CopyFields(c->Info(), *nc, *c);
    if (auto* sb = dynamic_cast<const Behaviour*>(c)) static_cast<Behaviour*>(nc)->SetEnabled(sb->enabled());
    remap.Add(c, nc);
    made.push_back(nc);
  }
  for (Transform* child : st->children()) CloneTree(w, child->gameObject(), dt, scene, remap, made);
  return dst;
}

GameObject* InstantiateImpl(const GameObject* original, Transform* parent, const Vector3* position,
                            const Quaternion* rotation) {
  if (!original) {
    Debug::LogError("Instantiate: the original is missing (an unset or destroyed template reference).");
    return nullptr;
  }
  World& w = World::Get();
  GameObject* copy;
  {
    ConstructionScope scope;
    RefRemap remap;
    std::vector<Component*> made;
    Scene* scene = parent ? parent->gameObject()->scene() : &w.activeScene;
    copy = CloneTree(w, original, nullptr, scene, remap, made);
    copy->name = original->name + "(Clone)";
    // The copied local pose is read relative to the new parent; position and rotation, when given,
    // are then set in world space.
    if (parent) copy->transform()->SetParent(parent, false);
    if (position) copy->transform()->SetPosition(*position);
    if (rotation) copy->transform()->SetRotation(*rotation);
    remap.Seal();
    // A second pass, because a field may refer to an object that was cloned after the one holding
    // it.
    for (Component* c : made)
      for (const FieldInfo* f : c->Info().AllFields())
        if (f->type->remap) f->type->remap(f->Ptr(static_cast<void*>(c)), remap);
    // The construction scope runs Awake and OnEnable for the active part of the copy as it closes.
  }
  return copy;
}
}  // namespace

GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
  return InstantiateImpl(original, parent, &position, &rotation);
}

GameObject* Instantiate(const GameObject* original) { return InstantiateImpl(original, nullptr, nullptr, nullptr); }

GameObject* Instantiate(const GameObject* original, Transform* parent) {
  return InstantiateImpl(original, parent, nullptr, nullptr);
}

Component* FindObjectOfType(const ClassInfo& info) {
  for (GameObject* go : World::Get().objects) {
    if (!go || !go->activeInHierarchy()) continue;
    for (const auto& c : go->components())
      if (c->Info().IsA(info)) return c.get();
  }
  return nullptr;
}

std::vector<Component*> FindObjectsOfType(const ClassInfo& info) {
  std::vector<Component*> out;
  for (GameObject* go : World::Get().objects) {
    if (!go || !go->activeInHierarchy()) continue;
    for (const auto& c : go->components())
      if (c->Info().IsA(info)) out.push_back(c.get());
  }
  return out;
}

// ===============================================================================================
// Scenes

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  for (GameObject* go : World::Get().objects)
    if (go && go->scene() == this && !go->transform()->parent()) out.push_back(go);
  return out;
}

void SceneManager::SetSceneList(std::vector<std::string> names) { World::Get().sceneList = std::move(names); }
const std::vector<std::string>& SceneManager::sceneList() { return World::Get().sceneList; }
int SceneManager::sceneCountInBuildSettings() { return int(World::Get().sceneList.size()); }
int SceneManager::IndexOf(const std::string& name) { return World::Get().ResolveIndex(name); }
void SceneManager::RegisterBuilder(const std::string& name, std::function<void()> build) {
  World::Get().builders[name] = std::move(build);
}
void SceneManager::SetSource(SceneSource* source) { World::Get().source = source; }
const Scene& SceneManager::GetActiveScene() { return World::Get().activeScene; }

void SceneManager::LoadScene(const std::string& name) {
  int i = IndexOf(name);
  if (i < 0) {
    Debug::LogError("LoadScene: no scene named \"" + name + "\" in the scene list.");
    return;
  }
  // Just noted; ApplySceneLoads carries it out at the start of the next frame, so the caller's
  // scene stays intact until then.
  World::Get().pendingLoad = i;
}

void SceneManager::LoadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
    Debug::LogError("LoadScene: no scene at position " + std::to_string(buildIndex) + " of the scene list (" +
                    std::to_string(sceneCountInBuildSettings()) + " scenes).");
    return;
  }
  World::Get().pendingLoad = buildIndex;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  int i = IndexOf(name);
  auto op = std::make_shared<AsyncOperation>();
  op->scene_ = name;
  op->index_ = i;
  if (i < 0) {
    Debug::LogError("LoadSceneAsync: no scene named \"" + name + "\" in the scene list.");
    // The failed operation is still returned, so a caller can test failed() without a null check.
    op->failed_ = op->done_ = true;
    return op;
  }
  World& w = World::Get();
  if (w.async && !w.async->done_) {
    w.async->failed_ = w.async->done_ = true;
  }
  op->framesLeft_ = std::max(1, backgroundLoadFrames);
  w.async = op;
  return op;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
    Debug::LogError("LoadSceneAsync: no scene at position " + std::to_string(buildIndex) + ".");
    auto op = std::make_shared<AsyncOperation>();
    op->failed_ = op->done_ = true;
    return op;
  }
  return LoadSceneAsync(sceneList()[size_t(buildIndex)]);
}

bool SceneManager::LoadNow(const std::string& name) {
  World& w = World::Get();
  int i = IndexOf(name);
  // i may be -1: a scene outside the list still loads if a builder or the source knows it, and its
  // buildIndex is then -1.
  return w.LoadNow(i, name);
}

// ===============================================================================================
// Descriptions of the engine's own classes

const ClassInfo& Component::StaticInfo() {
  // Made on first use, so static initialisers in other source files can ask for it in any order;
  // the same holds for the two descriptions below.
  static const ClassInfo* info = detail::NewClassInfo("Component", nullptr);
  return *info;
}

const ClassInfo& Behaviour::StaticInfo() {
  static const ClassInfo* info = [] {
    ClassInfo* i = detail::NewClassInfo("Behaviour", &Component::StaticInfo());
    return i;
  }();
  return *info;
}

const ClassInfo& GameObject::StaticInfo() {
  static const ClassInfo* info = detail::NewClassInfo("GameObject", nullptr);
  return *info;
}

ENGINE_DESCRIBE(Transform, Component) {}

}  // namespace engine

// Scenes: the scene list, loads at the next frame and in the background, and the persistent
// scene that survives every load.

#include <algorithm>

#include "platform/core/debug.h"
#include "platform/core/world_internal.h"

namespace engine {

void World::UnloadScene(Scene* scene) {
  // Roots are gathered before any is destroyed, because callbacks can change objects during the
  // loop. The weak references skip a root that an earlier root's callback already removed;
  // children go with their root.
  std::vector<Ref<GameObject>> roots;
  for (GameObject* go : objects)
    if (go && go->scene_ == scene && !go->transform_->parent_) roots.emplace_back(go);
  for (auto& r : roots)
    if (GameObject* go = r.get()) DestroyObjectNow(go);
  // Objects a callback created in the dying scene go too.
  for (int pass = 0; pass < 8; ++pass) {
    // The search is repeated because OnDisable and OnDestroy can create new roots. Eight passes
    // bound the work if each pass creates more.
    roots.clear();
    for (GameObject* go : objects)
      if (go && go->scene_ == scene && !go->transform_->parent_) roots.emplace_back(go);
    if (roots.empty()) break;
    for (auto& r : roots)
      if (GameObject* go = r.get()) DestroyObjectNow(go);
  }
}

// A builder registered in code wins over the scene source. An empty function means failure, and
// callers test for that before they touch the running scene.
std::function<void()> World::Prepare(const std::string& name, std::string& error) {
  auto it = builders.find(name);
  if (it != builders.end()) return it->second;
  if (source) return source->Prepare(name, error);
  error = "no scene source is set and no scene named \"" + name + "\" is built in code";
  return {};
}

void World::Switch(int index, const std::string& name, const std::function<void()>& build) {
  // The old scene is unloaded while activeScene still carries its name and index, so its callbacks
  // see the old identity. The new identity is in place before build runs.
  UnloadScene(&activeScene);
  detail::PoolTidy();  // the new scene lies in memory in the order it updates
  activeScene.name_ = name;
  activeScene.buildIndex_ = index;
  activeScene.loaded_ = true;
  // Fixed-step time left over from the old scene must not run steps in the new one.
  fixedAccumulator = 0;
  {
    ConstructionScope scope;
    build();
  }
  Debug::Log("Scene \"" + name + "\" loaded.");
  for (EngineSystem* s : systems) s->SceneLoaded();
}

bool World::LoadNow(int index, const std::string& name) {
  std::string error;
  // Preparing comes before Switch, so a scene that cannot be prepared leaves the current one
  // untouched.
  auto build = Prepare(name, error);
  if (!build) {
    Debug::LogError("Scene \"" + name + "\" could not be loaded: " + error);
    return false;
  }
  Switch(index, name, build);
  return true;
}

void World::ApplySceneLoads() {
  if (pendingLoad >= 0) {
    int index = pendingLoad;
    // Cleared before loading, so that a LoadScene made by a callback or by the build is kept for
    // the next call and not wiped.
    pendingLoad = -1;
    // A direct load overrides a background one. The dropped operation is marked both failed and
    // done, so code polling it does not wait forever.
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
    // With total 4, progress goes 0.225, 0.45, 0.675 on the first three calls; the fourth prepares
    // the scene and sets 0.9.
    if (--op.framesLeft_ > 0) {
      op.progress_ = 0.9f * float(total - op.framesLeft_) / float(total);
      return;
    }
    std::string error;
    op.build_ = Prepare(op.scene_, error);
    if (!op.build_) {
      Debug::LogError("Scene \"" + op.scene_ + "\" could not be loaded: " + error);
      // op refers into the object held by async, so its flags are set before the reset that may
      // free it.
      op.failed_ = true;
      op.done_ = true;
      async.reset();
      return;
    }
    op.prepared_ = true;
    op.progress_ = 0.9f;
  }
  // While allowSceneActivation is false, the operation rests here at 0.9 with its build ready, and
  // is tested again on each call.
  if (op.prepared_ && op.allowSceneActivation) {
    // keep holds the operation alive while async is already empty. A LoadSceneAsync made during
    // Switch can then store its own operation without failing this one or being cleared
    // afterwards.
    auto keep = async;
    async.reset();
    Switch(keep->index_, keep->scene_, keep->build_);
    keep->build_ = {};
    keep->progress_ = 1.f;
    keep->done_ = true;
  }
}

// The first match wins when a name is listed twice; -1 means the name is not listed.
int World::ResolveIndex(const std::string& name) const {
  for (size_t i = 0; i < sceneList.size(); ++i)
    if (sceneList[i] == name) return int(i);
  return -1;
}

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
  // Only the index is noted here, and ApplySceneLoads acts on it. A later request replaces an
  // earlier one, while a rejected request leaves it standing.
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

// The result is never null: a bad name gives an operation that is already failed and done, and a
// background load in progress is left alone.
std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  int i = IndexOf(name);
  auto op = std::make_shared<AsyncOperation>();
  op->scene_ = name;
  op->index_ = i;
  if (i < 0) {
    Debug::LogError("LoadSceneAsync: no scene named \"" + name + "\" in the scene list.");
    op->failed_ = op->done_ = true;
    return op;
  }
  World& w = World::Get();
  if (w.async && !w.async->done_) {
    w.async->failed_ = w.async->done_ = true;
  }
  // At least one frame, so a setting of 0 or less prepares the scene on the next ApplySceneLoads.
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
  // The load happens inside this call. A name outside the scene list is still tried, with index
  // -1, through its builder or the source.
  return w.LoadNow(i, name);
}

void Object::DontDestroyOnLoad(Object* obj) {
  if (!obj) return;
  GameObject* go = obj->IsGameObject() ? static_cast<GameObject*>(obj) : static_cast<Component*>(obj)->gameObject();
  World& w = World::Get();
  if (w.IsTemplate(go)) return;
  Transform* root = go->transform()->root();
  if (root != go->transform())
    Debug::LogWarning("DontDestroyOnLoad: \"" + go->name + "\" is not a root object; its root \"" +
                      root->gameObject()->name + "\" is kept instead.");
  // The whole tree moves, because UnloadScene picks roots by their scene and destroys everything
  // beneath them; a child marked alone would go with its root.
  w.SetSceneOfTree(root->gameObject(), &w.persistentScene);
}

}  // namespace engine

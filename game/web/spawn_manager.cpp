/*
 * Keeps a level stocked with flies: a coroutine begun in Start waits, calls TrySpawn and repeats,
 * so the first fly comes after one full wait. The list Flys is what the cap is checked against,
 * and RemoveFromList frees a place in it.
 */
#include "web/spawn_manager.h"

#include <algorithm>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/run_statics.h"

using namespace engine;

ENGINE_RUN_STATIC(SpawnManager::ins);

void SpawnManager::Awake() { ins = this; }

// The level shown last is the one being played.
void SpawnManager::OnEnable() { ins = this; }

void SpawnManager::OnDestroy() {
  // Another spawner may have taken `ins` since, and its registration must survive this one's end.
  if (ins.get() == this) ins.Reset();
}

void SpawnManager::Start() { StartCoroutine(Spawn()); }

Routine SpawnManager::Spawn() {
  // Each wait lasts at least until the next frame, so even a time of 0 never spins in one frame.
  while (true) {
    co_await WaitForSeconds(SpawnAfterTime);
    TrySpawn();
  }
}

void SpawnManager::TrySpawn() {
  if (int(Flys.size()) >= MaxCount) return;
  if (Enemies.empty()) {
    Debug::LogWarning("SpawnManager on " + gameObject()->name + ": Enemies is empty; list its fly templates");
    return;
  }
  // The empty check above has to come first, since an empty list has no valid index to draw.
  GameObject* fly = Enemies[size_t(Random::Range(0, int(Enemies.size())))].get();
  if (!fly) {
    Debug::LogWarning("SpawnManager on " + gameObject()->name + ": a fly template in Enemies is missing");
    return;
  }
  Flys.push_back(Instantiate(fly, transform()->position(), transform()->rotation()));
}

void SpawnManager::RemoveFromList(GameObject* obj) {
  auto it = std::find_if(Flys.begin(), Flys.end(), [obj](const Ref<GameObject>& f) { return f.get() == obj; });
  // A null `obj` could match an entry whose reference has become null, so it is ruled out before
  // erasing.
  if (obj && it != Flys.end()) Flys.erase(it);
}

ENGINE_DESCRIBE(SpawnManager, engine::Behaviour) {
  using C = SpawnManager;
  d.Field("Enemies", &C::Enemies);
  d.Field("SpawnAfterTime", &C::SpawnAfterTime);
  d.Field("MaxCount", &C::MaxCount);
  d.Op("RemoveFromList", &C::RemoveFromList);
}

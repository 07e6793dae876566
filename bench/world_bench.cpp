// One frame of the story scene in the kill quest with both spawners at their full populations and
// three companions following the spider. Budget: 1 ms.

#include <benchmark/benchmark.h>

#include "platform/content/content.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "world/status_c.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"
#include "world/spawn_system.h"

namespace {

using namespace engine;

bool BuildLivingWorld() {
  Engine::Reset();
  Save::OpenInMemory();
  Settings::SetInt(SaveKeys::kTutorial, 1);
  Settings::SetInt(SaveKeys::kCurrentQuest, 1);
  Random::InitState(7);
  std::string error;
  if (!Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) return false;
  if (!SceneManager::LoadNow("GamePlay")) return false;
  Engine::Frame(1.f / 60.f);
  GameObject* spider = GameObject::FindWithTag("Player");
  GameObject* companion = GameObject::Find("Companion");
  if (!spider || !companion) return false;
  spider->GetComponent<StatusC>()->immortal = true;
  // Two more companions beside the scene's own.
  for (int i = 0; i < 2; ++i)
    Instantiate(companion, companion->transform()->position() + Vector3{float(i + 1) * 2.f, 0, 0},
                Quaternion::identity());
  // Fill both spawners: 10 s for the ring, 31 s for the creature spawner's three.
  for (int i = 0; i < 60 * 32; ++i) Engine::Frame(1.f / 60.f);
  return SpawnSystem::ins && SpawnSystem::ins->totalEnemies >= SpawnSystem::ins->maxEnemies;
}

void BM_LivingWorldFrame(benchmark::State& state) {
  Debug::SetEchoToStderr(false);
  if (!BuildLivingWorld()) {
    state.SkipWithError("the story scene did not fill up");
    return;
  }
  for (auto _ : state) Engine::Frame(1.f / 60.f);
  state.counters["objects"] = double(Engine::ObjectCount());
  state.counters["ring"] = double(SpawnSystem::ins ? SpawnSystem::ins->totalEnemies : 0);
  Engine::Reset();
  Debug::SetEchoToStderr(true);
}
BENCHMARK(BM_LivingWorldFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

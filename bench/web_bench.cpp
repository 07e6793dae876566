// One frame of the last web level in full swing: its seven flies hovering, darting and circling,
// fifteen catches hanging on their threads, and webs in flight all the time (one thrown every tenth
// frame, aimed high over a fly; the flies that fly into one are caught and made anew): logic, the
// webs' homing, the collision step and its callbacks. A minute of play per run, so the catches pile
// up as in a real level. Budget: 0.5 ms.

#include <benchmark/benchmark.h>

#include "platform/content/content.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"
#include "web/spawn_manager.h"
#include "web/web_throw.h"
#include "web/web_thrower_manager.h"

namespace {

using namespace engine;

GameObject* web = nullptr;
Transform* mouth = nullptr;

bool BuildGallery() {
  Engine::Reset();
  Save::OpenInMemory();
  Random::InitState(7);
  std::string error;
  if (!Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) return false;
  auto build = Content::source()->Prepare("WebThrow", error);
  if (!build) return false;
  SceneManager::RegisterBuilder("WebThrow", build);
  Settings::SetInt(SaveKeys::kWebLevel, 9);
  if (!SceneManager::LoadNow("WebThrow")) return false;
  Engine::Frame(1.f / 60.f);
  WebThrowerManager* manager = WebThrowerManager::ins.get();
  if (!manager || manager->Levelindex != 9 || !WebThrow::ins) return false;
  manager->time = 1e9f;  // the level goes on as long as the run: a completed one is frozen, and cheap
  web = WebThrow::ins->projectiles.get();
  mouth = WebThrow::ins->spawnPosition.get();
  GameObject* wrapped = Templates::Load("HorseflyWebbed");
  if (!web || !mouth || !wrapped) return false;
  for (int i = 0; i < 15; ++i) Instantiate(wrapped, {float(i) - 7.f, 3.f + float(i % 3), 9.f}, Quaternion::identity());
  // Until the spawner has made all seven.
  for (int i = 0; i < 15 * 60; ++i) Engine::Frame(1.f / 60.f);
  return SpawnManager::ins && SpawnManager::ins->flies().size() == 7;
}

void BM_WebFrame(benchmark::State& state) {
  Debug::SetEchoToStderr(false);
  if (!BuildGallery()) {
    state.SkipWithError("the web scene did not build, or its spawner did not fill");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 10 == 0) {
      std::vector<GameObject*> flies = GameObject::FindGameObjectsWithTag("WebEnemy");
      if (!flies.empty()) {
        Vector3 past = flies[size_t(frame / 10) % flies.size()]->transform()->position() + Vector3{1.5f, 6.f, 0.f};
        GameObject* copy = Instantiate(web, mouth->position(), Quaternion::identity());
        copy->transform()->LookAt(past);
      }
    }
    Engine::Frame(1.f / 60.f);
  }
  if (Time::timeScale != 1.f) state.SkipWithError("the level ended during the run");
  int flying = 0, flies = 0;
  for (GameObject* g : Engine::AllObjects()) {
    flying += g->name == "Web(Clone)";
    flies += g->CompareTag("WebEnemy");
  }
  state.counters["objects"] = double(Engine::ObjectCount());
  state.counters["webs"] = flying;
  state.counters["flies"] = flies;
  state.counters["catches"] = WebThrowerManager::ins ? WebThrowerManager::ins->counter / 100 : 0;
  Engine::Reset();
  Debug::SetEchoToStderr(true);
}
BENCHMARK(BM_WebFrame)->Unit(benchmark::kMicrosecond)->Iterations(3600)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

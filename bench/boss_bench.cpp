// One frame of the hardest boss level, the Beetle Titan's: every creature fighting the spider
// around it, and fireballs in flight all the time (one launched every sixth frame, turning round
// the spider): logic, the look-aheads, the collision step and its callbacks. Budget: 1 ms.

#include <benchmark/benchmark.h>

#include "boss/boss_game_manager.h"
#include "platform/content/content.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/creature/creature_ai.h"
#include "platform/save/save_store.h"
#include "player/fire_ability.h"
#include "world/status_c.h"
#include "state/global_values.h"
#include "world/timer.h"

namespace {

using namespace engine;

GameObject* spider = nullptr;
GameObject* fireball = nullptr;
Transform* muzzle = nullptr;

bool BuildArena() {
  Engine::Reset();
  Save::OpenInMemory();
  Random::InitState(7);
  std::string error;
  if (!Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) return false;
  auto build = Content::source()->Prepare("Boss Mode", error);
  if (!build) return false;
  SceneManager::RegisterBuilder("Boss Mode", build);
  GlobalValues::SetBossLevelIndex(5);
  if (!SceneManager::LoadNow("Boss Mode")) return false;
  Engine::Frame(1.f / 60.f);
  auto* boss = Venmor::BossGameManager::Instance.get();
  if (!boss || boss->bossLevelIndex != 5) return false;
  boss->StartGame();
  spider = GameObject::FindWithTag("Player");
  fireball = Templates::Load("FireBall");
  if (!spider || !fireball) return false;
  muzzle = spider->transform()->Find("FireSpawn");
  if (!muzzle) return false;
  spider->GetComponent<StatusC>()->immortal = true;  // the fight lasts as long as the run
  spider->transform()->SetPosition({0, 1.6f, 4});    // in the middle of them
  for (CreatureAI* c : boss->currentBossLevel->GetComponentsInChildren<CreatureAI>(true))
    c->health = c->maxHealth = 1 << 30;
  // Nor does the level's time run out: a lost level freezes the game, and frozen frames are cheap.
  if (auto* timer = boss->currentBossLevel->GetComponentInChildren<Timer>()) timer->timeValue = 1e9f;
  // Let them close in, so the measured frames are the busy ones.
  for (int i = 0; i < 240; ++i) Engine::Frame(1.f / 60.f);
  return true;
}

void BM_BossFrame(benchmark::State& state) {
  Debug::SetEchoToStderr(false);
  if (!BuildArena()) {
    state.SkipWithError("the boss scene did not build");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 6 == 0) {
      spider->transform()->SetRotation(Quaternion::Euler(0, float(frame) * 7.f, 0));
      LaunchProjectile(fireball, muzzle, spider->transform(), 16.f, 3.f);
    }
    Engine::Frame(1.f / 60.f);
  }
  if (Time::timeScale != 1.f) state.SkipWithError("the level ended during the run");
  state.counters["objects"] = double(Engine::ObjectCount());
  int flying = 0;
  for (GameObject* g : Engine::AllObjects()) flying += g->name == "FireBall(Clone)";
  state.counters["fireballs"] = flying;
  state.counters["creatures"] = double(FindObjectsOfType<CreatureAI>().size());
  Engine::Reset();
  Debug::SetEchoToStderr(true);
}
BENCHMARK(BM_BossFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

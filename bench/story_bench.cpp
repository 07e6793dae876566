// One frame of the story scene with 200 wandering insects and 50 enemies chasing the spider:
// logic, the collision step and its callbacks. Budget: 1 ms.

#include <benchmark/benchmark.h>

#include "story_crowd.h"

#include "platform/content/content.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "world/status_c.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"
#include "story/quest_manager.h"

namespace {

using namespace engine;
using bench_support::BuildStoryCrowd;

void BM_StoryFrame(benchmark::State& state) {
  Debug::SetEchoToStderr(false);
  if (!BuildStoryCrowd(200, 50)) {
    state.SkipWithError("the story scene did not build");
    return;
  }
  for (auto _ : state) Engine::Frame(1.f / 60.f);
  state.counters["objects"] = double(Engine::ObjectCount());
  Engine::Reset();
  Debug::SetEchoToStderr(true);
}
BENCHMARK(BM_StoryFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

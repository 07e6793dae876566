// What keeping the world's edge and placing the orbit camera cost in a crowded story scene:
//  - BM_WorldBoundsLook/N: one look at every character and body (it runs every fifth fixed step);
//  - BM_OrbitCameraPlace/N: the camera placed once (input, the fight's framing, the obstacle ray).
// N creatures, four wandering insects to each enemy closing in on the spider.

#include <benchmark/benchmark.h>

#include "platform/camera/camera.h"
#include "platform/core/debug.h"
#include "platform/kit/orbit_camera.h"
#include "platform/kit/world_bounds.h"
#include "story_crowd.h"

namespace {

using namespace engine;

bool Crowd(benchmark::State& state) {
  Debug::SetEchoToStderr(false);
  const int creatures = int(state.range(0)), enemies = creatures / 5;
  if (!bench_support::BuildStoryCrowd(creatures - enemies, enemies)) {
    state.SkipWithError("the story scene did not build");
    return false;
  }
  for (int i = 0; i < 60; ++i) Engine::Frame(1.f / 60.f);  // the enemies close in
  return true;
}

void Done(benchmark::State& state) {
  state.counters["objects"] = double(Engine::ObjectCount());
  Engine::Reset();
  Debug::SetEchoToStderr(true);
}

void BM_WorldBoundsLook(benchmark::State& state) {
  if (!Crowd(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(WorldBounds::Enforce());
  Done(state);
}
BENCHMARK(BM_WorldBoundsLook)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_OrbitCameraPlace(benchmark::State& state) {
  if (!Crowd(state)) return;
  Camera* cam = Camera::main();
  OrbitCameraC* orbit = cam ? cam->GetComponent<OrbitCameraC>() : nullptr;
  if (!orbit) {
    state.SkipWithError("the story's camera has no orbit");
    return;
  }
  for (auto _ : state) orbit->LateUpdate();
  Done(state);
}
BENCHMARK(BM_OrbitCameraPlace)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

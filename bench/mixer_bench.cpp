// The sound mixer: a callback's worth of samples with a crowded scene's voices, and making a clip
// from its recipe (music is the longest, made once per run when it first plays).

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/mixer.h"
#include "platform/core/engine.h"

using namespace engine;

static void BM_MixerCallback(benchmark::State& state) {
  Engine::Reset();
  Mixer mixer(44100);
  for (int i = 0; i < int(state.range(0)); ++i) AudioSource::PlayClipAtPoint(i % 2 ? "step" : "death", {});
  mixer.Pump();
  std::vector<float> out(1024);
  for (auto _ : state) {
    mixer.Mix(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
    if (mixer.playing() == 0) {
      state.PauseTiming();
      for (int i = 0; i < int(state.range(0)); ++i) AudioSource::PlayClipAtPoint(i % 2 ? "step" : "death", {});
      mixer.Pump();
      state.ResumeTiming();
    }
  }
  Engine::Reset();
}
BENCHMARK(BM_MixerCallback)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

static void BM_RenderClip(benchmark::State& state, const char* clip) {
  for (auto _ : state) benchmark::DoNotOptimize(ClipRecipes::Render(clip, 44100));
}
BENCHMARK_CAPTURE(BM_RenderClip, hit, "hit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderClip, music, "music/jungle")->Unit(benchmark::kMillisecond);

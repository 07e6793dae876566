// Engine core costs: update dispatch, copies and removals, tag look-ups.
// Run: ./build/silkfang_bench --benchmark_filter=Core

#include <benchmark/benchmark.h>

#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/core/engine.h"

using namespace engine;

class BenchTicker : public Behaviour {
  ENGINE_COMPONENT(BenchTicker)
 public:
  int ticks = 0;
  float value = 1.f;
  void Update() override { ++ticks; }
};
ENGINE_DESCRIBE(BenchTicker, Behaviour) {
  d.Field("ticks", &BenchTicker::ticks);
  d.Field("value", &BenchTicker::value);
}

class BenchLinked : public Behaviour {
  ENGINE_COMPONENT(BenchLinked)
 public:
  Ref<GameObject> other;
  int health = 10;
};
ENGINE_DESCRIBE(BenchLinked, Behaviour) {
  d.Field("other", &BenchLinked::other);
  d.Field("health", &BenchLinked::health);
}

namespace {
void Quiet() { Debug::SetEchoToStderr(false); }
}  // namespace

// One frame with N enabled components that have Update. Reported per component.
static void BM_CoreUpdateDispatch(benchmark::State& state) {
  Quiet();
  Engine::Reset();
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) GameObject::Create("t")->AddComponent<BenchTicker>();
  Engine::Frame(1.f / 60.f);  // everything starts
  for (auto _ : state) Engine::Frame(1.f / 60.f);
  state.counters["ns_per_component"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  Engine::Reset();
}
BENCHMARK(BM_CoreUpdateDispatch)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A 20-object template copied, then removed at the end of a frame.
static void BM_CoreInstantiateDestroy20(benchmark::State& state) {
  Quiet();
  Engine::Reset();
  GameObject* tmpl = Engine::CreateTemplateRoot("Creature");
  tmpl->AddComponent<BenchTicker>();
  GameObject* prev = tmpl;
  for (int i = 1; i < 20; ++i) {
    GameObject* part = GameObject::Create("Part" + std::to_string(i), (i % 4 ? prev : tmpl)->transform());
    part->AddComponent<BenchLinked>()->other = tmpl;
    prev = part;
  }
  Engine::Frame(1.f / 60.f);
  for (auto _ : state) {
    GameObject* copy = Instantiate(tmpl);
    Object::Destroy(copy);
    Engine::Frame(1.f / 60.f);
  }
  Engine::Reset();
}
BENCHMARK(BM_CoreInstantiateDestroy20)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Ten tagged objects among N others: the cost should not grow with N.
static void BM_CoreFindWithTag(benchmark::State& state) {
  Quiet();
  Engine::Reset();
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) {
    GameObject* go = GameObject::Create("o");
    if (i % (n / 10) == 0) go->SetTag("Enemy");
  }
  size_t found = 0;
  for (auto _ : state) {
    auto v = GameObject::FindGameObjectsWithTag("Enemy");
    found = v.size();
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["matches"] = double(found);
  Engine::Reset();
}
BENCHMARK(BM_CoreFindWithTag)->Arg(1000)->Arg(100000)->Unit(benchmark::kNanosecond);

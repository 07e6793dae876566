// Engine core costs: update dispatch, copies and removals, tag look-ups.
// Run: taskset -c 11,12 ./build/silkfang_bench --benchmark_filter=Core
// The peer's side of the dispatch figures (ns a node, its MODE=process is BM_CoreUpdateDispatchWork):
//   N=100000 MODE=process taskset -c 11,12 godot3-server --path ../shared/peer/godot_dispatch --fixed-fps 60

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"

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

// The peer's per-node script: add the frame time to a field and write the object's x position.
class BenchMover : public Behaviour {
  ENGINE_COMPONENT(BenchMover)
 public:
  float acc = 0.f;
  void Update() override {
    acc += Time::deltaTime;
    Transform* t = transform();
    Vector3 p = t->localPosition();
    p.x = acc;
    t->SetLocalPosition(p);
  }
};
ENGINE_DESCRIBE(BenchMover, Behaviour) { d.Field("acc", &BenchMover::acc); }

namespace {
// N objects with one T each, all started. Layout 0 builds them before anything has stirred the pools,
// so behaviours, transforms and objects lie in creation order. Layout 1 first builds and destroys as
// many in a shuffled order, as a long session of spawns and deaths would, so each pool hands out its
// blocks scattered and the update list no longer walks memory in order. Layout 2 stirs the pools the
// same way and then builds the N as a scene load does.
template <class T>
void BuildDispatchScene(int n, int layout) {
  Quiet();
  Engine::Reset();
  auto build = [n] {
    for (int i = 0; i < n; ++i) GameObject::Create("t")->AddComponent<T>();
  };
  if (layout >= 1) {
    std::vector<GameObject*> first;
    first.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
      GameObject* go = GameObject::Create("t");
      go->AddComponent<T>();
      first.push_back(go);
    }
    std::shuffle(first.begin(), first.end(), std::mt19937(7));
    for (GameObject* go : first) Object::Destroy(go);
    Engine::Frame(1.f / 60.f);
  }
  if (layout == 2) {
    SceneManager::RegisterBuilder("CoreDispatchBench", build);
    SceneManager::LoadNow("CoreDispatchBench");
  } else {
    build();
  }
  Engine::Frame(1.f / 60.f);  // everything starts
}

template <class T>
void RunDispatch(benchmark::State& state) {
  const int n = int(state.range(0));
  BuildDispatchScene<T>(n, int(state.range(1)));
  for (auto _ : state) Engine::Frame(1.f / 60.f);
  state.counters["ns_per_component"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  Engine::Reset();
}
}  // namespace

// One frame with N enabled components whose Update only counts, and the same with the peer's work in
// Update (the peer's MODE=process). Reported per component. Arguments: N, layout (BuildDispatchScene).
// The in-order cases are registered first, so they run before anything stirs the pools.
static void BM_CoreUpdateDispatch(benchmark::State& state) { RunDispatch<BenchTicker>(state); }
static void BM_CoreUpdateDispatchWork(benchmark::State& state) { RunDispatch<BenchMover>(state); }
#define CORE_DISPATCH_CASE(fn, n, layout) \
  BENCHMARK(fn)->Args({n, layout})->Unit(benchmark::kMicrosecond)->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true)
CORE_DISPATCH_CASE(BM_CoreUpdateDispatch, 100000, 0);
CORE_DISPATCH_CASE(BM_CoreUpdateDispatchWork, 1000, 0);
CORE_DISPATCH_CASE(BM_CoreUpdateDispatchWork, 100000, 0);
CORE_DISPATCH_CASE(BM_CoreUpdateDispatch, 100000, 1);
CORE_DISPATCH_CASE(BM_CoreUpdateDispatchWork, 100000, 1);
CORE_DISPATCH_CASE(BM_CoreUpdateDispatchWork, 100000, 2);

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
BENCHMARK(BM_CoreInstantiateDestroy20)->Unit(benchmark::kMicrosecond)->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);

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

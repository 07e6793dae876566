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
  BENCHMARK(fn)                           \
      ->Args({n, layout})                 \
      ->Unit(benchmark::kMicrosecond)     \
      ->MinTime(0.3)                      \
      ->Repetitions(5)                    \
      ->ReportAggregatesOnly(true)
CORE_DISPATCH_CASE(BM_CoreUpdateDispatch, 100000, 0);
CORE_DISPATCH_CASE(BM_CoreUpdateDispatchWork, 1000, 0);
CORE_DISPATCH_CASE(BM_CoreUpdateDispatchWork, 100000, 0);
CORE_DISPATCH_CASE(BM_CoreUpdateDispatch, 100000, 1);
CORE_DISPATCH_CASE(BM_CoreUpdateDispatchWork, 100000, 1);
CORE_DISPATCH_CASE(BM_CoreUpdateDispatchWork, 100000, 2);

// The floor under BM_CoreUpdateDispatchWork/N/0: the same memory (a behaviour-sized and a
// transform-sized block each, in order, reached through a list of pointers) and the same virtual
// call and work, without the engine. What the machine gives at that moment; the engine's figure is
// near its limit when it is near this one.
namespace {
struct FloorTransform {
  char head[40];
  Vector3 localPosition;
  char tail[60];
};
struct FloorBehaviour {
  virtual ~FloorBehaviour() = default;
  virtual void Update() = 0;
  FloorTransform* transform = nullptr;
  float acc = 0.f;
  bool runnable = true;
};
struct FloorMover final : FloorBehaviour {
  void Update() override {
    acc += Time::deltaTime;
    transform->localPosition.x = acc;
  }
};
static_assert(sizeof(FloorTransform) == 112 && sizeof(FloorMover) <= 32);
}  // namespace

static void BM_CoreUpdateDispatchFloor(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  struct alignas(16) MoverBlock {
    FloorMover m;
    char pad[48 - sizeof(FloorMover)];
  };
  std::vector<MoverBlock> movers(n);
  std::vector<FloorTransform> transforms(n);
  std::vector<FloorBehaviour*> list(n);
  for (size_t i = 0; i < n; ++i) {
    movers[i].m.transform = &transforms[i];
    list[i] = &movers[i].m;
  }
  Time::deltaTime = 1.f / 60.f;
  for (auto _ : state) {
    FloorBehaviour* const* data = list.data();
    for (size_t i = 0; i < n; ++i) {
      if (i + 32 < n) __builtin_prefetch(data[i + 32]);
      if (data[i]->runnable) data[i]->Update();
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_component"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CoreUpdateDispatchFloor)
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

// The collision layer under a jungle-sized load: a terrain, 800 static boxes, 50 trigger zones and
// 150 walking character controllers (1,001 colliders), and batches of ray casts over it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/physics/physics.h"

using namespace engine;

namespace {

struct Lcg {
  uint32_t state = 12345;
  float Next() {  // 0..1
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) * (1.f / 16777216.f);
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }
};

}  // namespace

// Walks straight on, turning away from whatever it runs into.
class BenchWalker : public Behaviour {
  ENGINE_COMPONENT(BenchWalker)
 public:
  CharacterController* controller = nullptr;
  Vector3 heading{1, 0, 0};
  void FixedUpdate() override { controller->SimpleMove(heading * 4.f); }
  void OnControllerColliderHit(ControllerColliderHit& hit) override {
    if (hit.normal.y < 0.7f) heading = Vector3(-heading.z, 0, heading.x);
  }
};
ENGINE_DESCRIBE(BenchWalker, Behaviour) {}

namespace {

constexpr float kHalf = 100.f;  // the world spans -100..100 in x and z

TerrainCollider* BuildScene() {
  Engine::Reset();
  Debug::SetEchoToStderr(false);
  Lcg rng;
  GameObject* ground = GameObject::Create("Terrain");
  ground->transform()->SetPosition({-kHalf, 0, -kHalf});
  auto* terrain = ground->AddComponent<TerrainCollider>();
  terrain->size = {2 * kHalf, 8, 2 * kHalf};
  auto place = [&](const char* name) {
    GameObject* go = GameObject::Create(name);
    float x = rng.Range(-kHalf + 2, kHalf - 2), z = rng.Range(-kHalf + 2, kHalf - 2);
    go->transform()->SetPosition({x, terrain->SampleHeight({x, 0, z}), z});
    return go;
  };
  for (int i = 0; i < 800; ++i) {
    auto* box = place("Rock")->AddComponent<BoxCollider>();
    box->size = {rng.Range(0.5f, 2.5f), rng.Range(0.5f, 3.f), rng.Range(0.5f, 2.5f)};
    box->transform()->SetEulerAngles({0, rng.Range(0, 360), 0});
  }
  for (int i = 0; i < 50; ++i) {
    auto* zone = place("Zone")->AddComponent<BoxCollider>();
    zone->size = {4, 4, 4};
    zone->isTrigger = true;
  }
  for (int i = 0; i < 150; ++i) {
    GameObject* go = place("Walker");
    go->transform()->SetPosition(go->transform()->position() + Vector3(0, 1.2f, 0));
    auto* walker = go->AddComponent<BenchWalker>();
    walker->controller = go->AddComponent<CharacterController>();
    float a = rng.Range(0, 2 * kPi);
    walker->heading = {std::cos(a), 0, std::sin(a)};
  }
  // Let the walkers land and get going.
  for (int i = 0; i < 50; ++i) Engine::Frame(Time::fixedDeltaTime);
  return terrain;
}

// One frame that runs exactly one fixed step: 150 moves, then the collision step and its events.
void BM_FixedStep1000Colliders(benchmark::State& state) {
  BuildScene();
  for (auto _ : state) Engine::Frame(Time::fixedDeltaTime);
  state.SetLabel("terrain + 800 boxes + 50 triggers + 150 controllers");
  Engine::Reset();
}
BENCHMARK(BM_FixedStep1000Colliders)->Unit(benchmark::kMicrosecond);

// 1,000 rays over the scene: half straight down onto the terrain, half slanting 50 m across it.
void BM_Raycast1000(benchmark::State& state) {
  BuildScene();
  Lcg rng;
  std::vector<Ray> rays;
  for (int i = 0; i < 1000; ++i) {
    Vector3 origin{rng.Range(-90, 90), 20, rng.Range(-90, 90)};
    Vector3 dir = i % 2 ? Vector3(0, -1, 0) : Vector3(rng.Range(-1, 1), -0.3f, rng.Range(-1, 1)).normalized();
    rays.push_back({origin, dir});
  }
  int hits = 0;
  for (auto _ : state) {
    for (const Ray& r : rays) {
      RaycastHit hit;
      hits += Physics::Raycast(r, hit, 60.f);
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * 1000);
  Engine::Reset();
}
BENCHMARK(BM_Raycast1000)->Unit(benchmark::kMicrosecond);

// A fireball's look-ahead: a 1 m sphere cast of radius 0.3 from a random point above the ground.
void BM_SphereCastShort(benchmark::State& state) {
  TerrainCollider* terrain = BuildScene();
  Lcg rng;
  int hits = 0;
  for (auto _ : state) {
    float x = rng.Range(-90, 90), z = rng.Range(-90, 90);
    Vector3 origin{x, terrain->SampleHeight({x, 0, z}) + 1.f, z};
    RaycastHit hit;
    hits += Physics::SphereCast(origin, 0.3f, {rng.Range(-1, 1), -0.5f, rng.Range(-1, 1)}, hit, 1.f);
  }
  benchmark::DoNotOptimize(hits);
  Engine::Reset();
}
BENCHMARK(BM_SphereCastShort)->Unit(benchmark::kMicrosecond);

}  // namespace

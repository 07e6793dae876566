// Crowds: what the collision step and the story frame cost as the crowd grows.
//  - BM_CrowdMovingTriggers/N: N trigger spheres on kinematic bodies wandering a 100 x 100 m field,
//    every one moved every step, so pairs start and end (the peer engine's trigger scene).
//  - BM_CrowdStillTriggers/N/T: N trigger spheres that never move, T of them each holding a still
//    body, and a camera that turns every frame (something always moves in a game).
//  - BM_CrowdStoryFrame/N: one frame of the story scene with N creatures, four insects to each
//    enemy, the enemies chasing the spider.
//  - BM_CrowdStoryFrameParts/I/E: the same frame with I insects and E enemies, to see which grows.
// Every case runs a fixed number of frames, so two builds measure the same frames; see
// bench/README.md for running it beside the peer.

#include <benchmark/benchmark.h>

#include "story_crowd.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/content/content.h"
#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/physics/physics.h"
#include "platform/save/save_store.h"
#include "world/status_c.h"
#include "state/save_keys.h"

using namespace engine;

// Counts the trigger callbacks its object receives.
class CrowdCounter : public Behaviour {
  ENGINE_COMPONENT(CrowdCounter)
 public:
  static inline int64_t enters = 0;
  static inline int64_t stays = 0;
  void OnTriggerEnter(Collider&) override { ++enters; }
  void OnTriggerStay(Collider&) override { ++stays; }
};
ENGINE_DESCRIBE(CrowdCounter, Behaviour) {}

// Walks every wanderer as the peer's script does: 5 m/s, turning up to 2 rad/s, bouncing off the
// field's edges.
class CrowdWalker : public Behaviour {
  ENGINE_COMPONENT(CrowdWalker)
 public:
  std::vector<Transform*> walkers;
  std::vector<float> heading;
  uint32_t state = 12345;
  float Next() {  // 0..1
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) * (1.f / 16777216.f);
  }
  void FixedUpdate() override {
    constexpr float kHalf = 50.f, kSpeed = 5.f, kTurn = 2.f;
    const float dt = Time::deltaTime;
    for (size_t i = 0; i < walkers.size(); ++i) {
      float h = heading[i] + (Next() * 2.f - 1.f) * kTurn * dt;
      Vector3 p = walkers[i]->localPosition();
      p.x += std::cos(h) * kSpeed * dt;
      p.z += std::sin(h) * kSpeed * dt;
      if (p.x < -kHalf || p.x > kHalf) {
        p.x = std::fmax(-kHalf, std::fmin(kHalf, p.x));
        h = kPi - h;
      }
      if (p.z < -kHalf || p.z > kHalf) {
        p.z = std::fmax(-kHalf, std::fmin(kHalf, p.z));
        h = -h;
      }
      heading[i] = h;
      walkers[i]->SetLocalPosition(p);
    }
  }
};
ENGINE_DESCRIBE(CrowdWalker, Behaviour) {}

// Turns its object a little every frame.
class CrowdTurner : public Behaviour {
  ENGINE_COMPONENT(CrowdTurner)
 public:
  void Update() override { transform()->Rotate({0, 1, 0}); }
};
ENGINE_DESCRIBE(CrowdTurner, Behaviour) {}

namespace {

constexpr float kStep = 0.02f;  // a frame of one fixed step

GameObject* Trigger(const char* name, const Vector3& at, bool body) {
  GameObject* go = GameObject::Create(name);
  go->transform()->SetPosition(at);
  auto* s = go->AddComponent<SphereCollider>();
  s->radius = 1.f;
  s->isTrigger = true;
  if (body) {
    auto* rb = go->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    rb->useGravity = false;
  }
  go->AddComponent<CrowdCounter>();
  return go;
}

void BM_CrowdMovingTriggers(benchmark::State& state) {
  Debug::SetEchoToStderr(false);
  Engine::Reset();
  const int n = int(state.range(0));
  auto* walker = GameObject::Create("Walker")->AddComponent<CrowdWalker>();
  for (int i = 0; i < n; ++i) {
    Vector3 at{walker->Next() * 100.f - 50.f, 0.f, walker->Next() * 100.f - 50.f};
    walker->walkers.push_back(Trigger("Wanderer", at, true)->transform());
    walker->heading.push_back(walker->Next() * 2.f * kPi);
  }
  for (int i = 0; i < 30; ++i) Engine::Frame(kStep);
  CrowdCounter::enters = 0;
  for (auto _ : state) Engine::Frame(kStep);
  const double steps = double(state.iterations());
  state.counters["us_per_trigger"] =
      benchmark::Counter(steps * n * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["enters_per_step"] = double(CrowdCounter::enters) / steps;
  Engine::Reset();
}
BENCHMARK(BM_CrowdMovingTriggers)->Arg(200)->Arg(1000)->Iterations(600)->Unit(benchmark::kMicrosecond);

void BM_CrowdStillTriggers(benchmark::State& state) {
  Debug::SetEchoToStderr(false);
  Engine::Reset();
  const int n = int(state.range(0)), touched = int(state.range(1));
  const int side = int(std::ceil(std::sqrt(double(n))));
  for (int i = 0; i < n; ++i) {
    Vector3 at{float(i % side) * 3.f, 0.f, float(i / side) * 3.f};
    Trigger("Zone", at, false);
    if (i < touched) {
      GameObject* visitor = GameObject::Create("Visitor");
      visitor->transform()->SetPosition(at);
      visitor->AddComponent<SphereCollider>()->radius = 0.5f;
      auto* rb = visitor->AddComponent<Rigidbody>();
      rb->isKinematic = true;
      rb->useGravity = false;
      visitor->AddComponent<CrowdCounter>();
    }
  }
  GameObject::Create("Camera")->AddComponent<CrowdTurner>();
  for (int i = 0; i < 10; ++i) Engine::Frame(kStep);
  CrowdCounter::stays = 0;
  for (auto _ : state) Engine::Frame(kStep);
  state.counters["stays_per_step"] = double(CrowdCounter::stays) / double(state.iterations());
  Engine::Reset();
}
BENCHMARK(BM_CrowdStillTriggers)->Args({1000, 0})->Args({1000, 100})->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The story scene past its tutorial with `insects` wandering and `enemies` chasing the spider, its
// frames measured; `us_per_creature` divides a frame by the two together.
void RunStoryFrames(benchmark::State& state, int insects, int enemies) {
  Debug::SetEchoToStderr(false);
  if (!bench_support::BuildStoryCrowd(insects, enemies)) {
    state.SkipWithError("the story scene did not build");
    return;
  }
  for (auto _ : state) Engine::Frame(1.f / 60.f);
  state.counters["us_per_creature"] = benchmark::Counter(double(state.iterations()) * (insects + enemies) * 1e-6,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["objects"] = double(Engine::ObjectCount());
  Engine::Reset();
  Debug::SetEchoToStderr(true);
}

// N creatures more: four wandering insects to each enemy.
void BM_CrowdStoryFrame(benchmark::State& state) {
  const int creatures = int(state.range(0)), enemies = creatures / 5;
  RunStoryFrames(state, creatures - enemies, enemies);
}
BENCHMARK(BM_CrowdStoryFrame)->Arg(250)->Arg(500)->Arg(1000)->Iterations(300)->Unit(benchmark::kMicrosecond);

// The two kinds apart: I insects over the same ground and no enemy, or E enemies and no insect.
void BM_CrowdStoryFrameParts(benchmark::State& state) {
  RunStoryFrames(state, int(state.range(0)), int(state.range(1)));
}
BENCHMARK(BM_CrowdStoryFrameParts)
    ->Args({200, 0})
    ->Args({400, 0})
    ->Args({800, 0})
    ->Args({1600, 0})
    ->Args({0, 50})
    ->Args({0, 200})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

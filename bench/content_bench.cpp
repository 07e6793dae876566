// Loading a scene of 5,000 objects from its file: parse, check, build. Budget: 100 ms.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "platform/content/content.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/render/model.h"

namespace {

// Times the stages of loading a generated scene: parsing its JSON alone, preparing a builder from
// the text, and preparing plus building the objects. Each benchmark makes its text with MakeScene
// before the timed loop, and the two that prepare share one ContentSource. The scene refers to
// ContentBenchThing by name, and the keys MakeScene writes match the described fields, so the two
// have to change together.
class ContentBenchThing : public engine::Behaviour {
  ENGINE_COMPONENT(ContentBenchThing)
 public:
  int health = 100;
  float speed = 2.f;
  engine::Vector3 home{};
  engine::Ref<engine::GameObject> group;
  engine::Ref<engine::Transform> neighbour;
};

}  // namespace

ENGINE_DESCRIBE(ContentBenchThing, engine::Behaviour) {
  d.Field("health", &ContentBenchThing::health);
  d.Field("speed", &ContentBenchThing::speed);
  d.Field("home", &ContentBenchThing::home);
  d.Field("group", &ContentBenchThing::group);
  d.Field("neighbour", &ContentBenchThing::neighbour);
}

namespace {

// 100 groups of 49 children: 5,000 objects, each child with a model and a behaviour that refers to
// its group and to a sibling.
std::string MakeScene(int groups, int perGroup) {
  std::string s = "{\"objects\": [\n";
  for (int g = 0; g < groups; ++g) {
    std::string gname = "Group" + std::to_string(g);
    s += (g ? ",\n" : "") + std::string("{\"name\": \"") + gname + "\", \"position\": [" + std::to_string(g) +
         ", 0, 0], \"children\": [";
    for (int i = 0; i < perGroup; ++i) {
      // Each child points at the next one and the last wraps round: with 49 children Item0 names
      // Item1, which appears later in the text, and Item48 names Item0. References therefore stay
      // inside the group.
      std::string sibling = "#" + gname + "/Item" + std::to_string((i + 1) % perGroup);
      // The values vary with i and differ from the class defaults: health runs from 50 to 98 for
      // 49 children, against a default of 100.
      s += (i ? "," : "") + std::string("\n  {\"name\": \"Item") + std::to_string(i) + "\", \"position\": [0, " +
           std::to_string(i) + ", 0.5], \"rotation\": [0, " + std::to_string(i * 7 % 360) +
           ", 0], \"components\": [{\"type\": \"MeshModel\", \"parts\": [{\"shape\": \"box\", \"color\": "
           "\"#44aa22\"}]}, "
           "{\"type\": \"ContentBenchThing\", \"health\": " +
           std::to_string(50 + i) + ", \"speed\": 1.5, \"home\": [1, 2, 3], \"group\": \"#" + gname +
           "\", \"neighbour\": \"" + sibling + "\"}]}";
    }
    s += "]}";
  }
  s += "\n]}\n";
  return s;
}

engine::ContentSource& Source() {
  // Constructed on the first call and kept, so later iterations and benchmarks reuse the same
  // source.
  static engine::ContentSource source(std::string(SILKFANG_SOURCE_DIR) + "/content");
  return source;
}

void BM_LoadScene5000(benchmark::State& state) {
  engine::Debug::SetEchoToStderr(false);
  const std::string text = MakeScene(100, 49);
  for (auto _ : state) {
    std::string error;
    auto build = Source().PrepareText("bench.json", text, error);
    if (!build) {
      state.SkipWithError(error.c_str());
      // SkipWithError does not leave the loop by itself, and calling the empty builder below would
      // fail.
      break;
    }
    {
      // The braces end the scope before the timer pauses, so whatever its destructor does counts
      // as part of the load.
      engine::ConstructionScope scope;
      build();
    }
    state.PauseTiming();
    if (engine::Engine::ObjectCount() != 5000) state.SkipWithError("the scene did not build 5,000 objects");
    // Clears the scene outside the timed part; otherwise the next iteration would add to these
    // objects and the count check would fail.
    engine::Engine::Reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = 5000;
}
BENCHMARK(BM_LoadScene5000)->Unit(benchmark::kMillisecond);

void BM_PrepareOnly5000(benchmark::State& state) {
  const std::string text = MakeScene(100, 49);
  for (auto _ : state) {
    std::string error;
    auto build = Source().PrepareText("bench.json", text, error);
    // The builder is never called, so no scene objects are made and no reset is needed between
    // iterations.
    benchmark::DoNotOptimize(build);
  }
}
BENCHMARK(BM_PrepareOnly5000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// The JSON library's share: parsing the same text alone.
void BM_ParseJsonOnly5000(benchmark::State& state) {
  const std::string text = MakeScene(100, 49);
  for (auto _ : state) {
    // No parser callback, exceptions on malformed text, and comments in the text skipped.
    engine::Json j = engine::Json::parse(text, nullptr, true, true);
    benchmark::DoNotOptimize(j);
  }
}
BENCHMARK(BM_ParseJsonOnly5000)->Unit(benchmark::kMillisecond);
}  // namespace

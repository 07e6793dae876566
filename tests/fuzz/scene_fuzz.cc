// Feeds scene files to the content loader: prepare, build what passes, run a frame, dump, reset.
// Whatever the bytes, the loader must answer with problems or a scene, never a crash or a leak.
//
// With clang this is a libFuzzer target:
//   silkfang_fuzz_scene -dict=tests/fuzz/scene.dict CORPUS_DIR tests/fuzz/content tests/fuzz/seeds content
// Built with another compiler it is a deterministic mutation loop over the seed files given:
//   silkfang_fuzz_scene [-runs=N] [-max_total_time=SECONDS] [-seed=N] [-dict=FILE] SEED_DIR_OR_FILE...

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/content/content.h"
#include "platform/content/dump.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/event_list.h"

namespace {

// A described struct, not a component, that FuzzThing holds in a list. Its own reference and its
// own list put a list inside a struct inside a list, so mutated input can reach nested values.
struct FuzzStop {
  ENGINE_STRUCT(FuzzStop)
 public:
  std::string label;
  engine::Ref<engine::Transform> point;
  std::vector<float> weights;
};

// A component with one field of each kind the codecs know, so mutations reach all of them.
class FuzzThing : public engine::Behaviour {
  ENGINE_COMPONENT(FuzzThing)
 public:
  int count = 0;
  float speed = 1.f;
  std::string title;
  bool armed = false;
  engine::Vector2 size{};
  engine::Vector3 home{};
  engine::Quaternion turn{};
  engine::Color tint{1, 1, 1, 1};
  engine::Rect area{};
  engine::Ref<engine::GameObject> buddy;
  engine::Ref<engine::Transform> anchor;
  // A reference to a component of the same class, which lets a scene point two things at each
  // other or one at itself.
  engine::Ref<FuzzThing> peer;
  std::vector<engine::Ref<engine::GameObject>> crowd;
  std::vector<FuzzStop> route;
  engine::EventList onPoke;
  void Poke(int amount) { count += amount; }
  // Leaves the speed as it is; it only gives the frame in RunOne an override to call on each
  // thing.
  void Update() override { speed += 0.f; }
};

}  // namespace

ENGINE_DESCRIBE_STRUCT(FuzzStop) {
  d.Field("label", &FuzzStop::label);
  d.Field("point", &FuzzStop::point);
  d.Field("weights", &FuzzStop::weights);
}

// Pairs each member with a name, one for one with the class above. A new kind of field needs its
// line here as well as its member.
ENGINE_DESCRIBE(FuzzThing, engine::Behaviour) {
  d.Field("count", &FuzzThing::count);
  d.Field("speed", &FuzzThing::speed);
  d.Field("title", &FuzzThing::title);
  d.Field("armed", &FuzzThing::armed);
  d.Field("size", &FuzzThing::size);
  d.Field("home", &FuzzThing::home);
  d.Field("turn", &FuzzThing::turn);
  d.Field("tint", &FuzzThing::tint);
  d.Field("area", &FuzzThing::area);
  d.Field("buddy", &FuzzThing::buddy);
  d.Field("anchor", &FuzzThing::anchor);
  d.Field("peer", &FuzzThing::peer);
  d.Field("crowd", &FuzzThing::crowd);
  d.Field("route", &FuzzThing::route);
  d.Field("onPoke", &FuzzThing::onPoke);
  d.Op("Poke", &FuzzThing::Poke);
}

namespace {

// One source serves the whole process: it is built on the first call and shared by Setup and each
// later run, so the folder path is set in one place.
engine::ContentSource& Source() {
  // Templates whose components are FuzzThings, so template checks meet every codec too.
  static engine::ContentSource source(std::string(SILKFANG_SOURCE_DIR) + "/tests/fuzz/content");
  return source;
}

// The libFuzzer build has no main of its own here, so the one-time work hangs on a flag and RunOne
// calls this before each input.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::Debug::SetEchoToStderr(false);
  std::string error;
  engine::Content::Open(Source().dir(), error);  // so Templates::Load works inside built scenes
}

// Takes one input through the whole path. Both outcomes, rejected text and a built scene, meet
// again at the reset at the end, so one input leaves no scene or log lines for the next.
void RunOne(const uint8_t* data, size_t size) {
  Setup();
  // The bytes come with a length and no closing zero, so the string is built from both; zero bytes
  // inside the input stay in it.
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (auto build = Source().PrepareText("fuzz.json", text, error)) {
    {
      // The inner block ends the construction scope before the frame below runs, so the scene is
      // complete by then.
      engine::ConstructionScope scope;
      build();
    }
    engine::Engine::Frame(1.f / 60.f);
    // Fires whatever listeners the input wired to the event, which a plain frame would not do.
    for (FuzzThing* t : engine::FindObjectsOfType<FuzzThing>()) t->onPoke.Invoke();
    (void)engine::DumpScene().dump();
  } else if (std::getenv("SILKFANG_FUZZ_VERBOSE")) {
    std::fprintf(stderr, "%s\n", error.c_str());
  }
  engine::Engine::Reset();
  engine::Debug::ClearLines();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunOne(data, size);
  return 0;
}

#ifdef SILKFANG_FUZZ_DRIVER
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace {

// Returns the raw bytes of one file, or of each regular file at any depth below a folder. A path
// that is neither gives an empty list. Seeds are later picked by index, so the same -seed repeats
// a run only when the files come in the same order.
std::vector<std::string> ReadSeeds(const std::string& path) {
  std::vector<std::string> out;
  std::error_code ec;
  auto add = [&](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    out.push_back(ss.str());
  };
  if (std::filesystem::is_directory(path, ec)) {
    for (auto& e : std::filesystem::recursive_directory_iterator(path, ec))
      if (e.is_regular_file()) add(e.path());
  } else if (std::filesystem::is_regular_file(path, ec)) {
    add(path);
  }
  return out;
}

// Dictionary lines as libFuzzer writes them: name="token" or "token".
std::vector<std::string> ReadDict(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    size_t a = line.find('"'), b = line.rfind('"');
    // Skips blank lines, # comments and lines without two quotes; with a single quote a equals b.
    // The token is what lies between the first and the last quote, so a name before it drops out.
    if (line.empty() || line[0] == '#' || a == std::string::npos || b <= a) continue;
    std::string token;
    for (size_t i = a + 1; i < b; ++i) {
      // A backslash makes the next character literal, so an escaped quote yields a quote. With x
      // and two more characters before the closing quote it is a hex byte: \x41 adds the single
      // byte A and skips both digits.
      if (line[i] == '\\' && i + 1 < b) {
        ++i;
        if (line[i] == 'x' && i + 2 < b) {
          token += char(std::stoi(line.substr(i + 1, 2), nullptr, 16));
          i += 2;
          continue;
        }
      }
      token += line[i];
    }
    out.push_back(token);
  }
  return out;
}

// Applies one to four random edits to its own copy of the text. The seeds must not be empty,
// because the splice indexes them; an empty dictionary only turns the token case into a no-op.
std::string Mutate(std::string s, const std::vector<std::string>& seeds, const std::vector<std::string>& dict,
                   std::mt19937_64& rng) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  int rounds = 1 + int(rng() % 4);
  for (int r = 0; r < rounds; ++r) {
    // Drawn anew each round from the current length. The extra one allows the very end, so
    // inserting works on an empty string too.
    size_t pos = pick(s.size() + 1);
    switch (rng() % 7) {
      case 0:  // flip a bit
        if (!s.empty()) s[pick(s.size())] ^= char(1 << (rng() % 8));
        break;
      case 1:  // a random byte
        s.insert(pos, 1, char(rng() % 256));
        break;
      case 2:  // drop a range
        // Drops 1 to 16 bytes; erase stops at the end of the string if fewer are left.
        if (!s.empty()) s.erase(pick(s.size()), 1 + pick(16));
        break;
      case 3: {  // repeat a range
        if (s.empty()) break;
        size_t from = pick(s.size()), len = 1 + pick(64);
        s.insert(pos, s.substr(from, len));
        break;
      }
      case 4:  // a token
        if (!dict.empty()) s.insert(pos, dict[pick(dict.size())]);
        break;
      case 5: {  // splice another seed in
        const std::string& o = seeds[pick(seeds.size())];
        if (o.empty()) break;
        size_t from = pick(o.size());
        // Keeps the first pos bytes, drops the rest and appends 1 to 256 bytes of the other seed,
        // fewer if that seed ends sooner.
        s = s.substr(0, pos) + o.substr(from, 1 + pick(256));
        break;
      }
      default:  // replace a byte with structure
        // The literal holds 14 characters, and the modulus must match it: a larger one would reach
        // the closing zero, a smaller one would never pick the last.
        if (!s.empty()) s[pick(s.size())] = "{}[],:\"0-.e#@/"[rng() % 14];
        break;
    }
  }
  // Mutations build on each other in main, so without this cap a long chain of insertions could
  // keep growing.
  if (s.size() > 64 * 1024) s.resize(64 * 1024);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Negative means no limit on the count, which leaves the time limit alone to end the loop.
  long long runs = -1;
  double maxSeconds = 60;
  uint64_t seed = 1;
  std::vector<std::string> seeds, dict;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-runs=", 0) == 0) runs = std::stoll(a.substr(6));
    else if (a.rfind("-max_total_time=", 0) == 0) maxSeconds = std::stod(a.substr(16));
    else if (a.rfind("-seed=", 0) == 0) seed = std::stoull(a.substr(6));
    else if (a.rfind("-dict=", 0) == 0) dict = ReadDict(a.substr(6));
    else if (!a.empty() && a[0] == '-') std::fprintf(stderr, "ignoring option %s\n", a.c_str());
    else
      for (std::string& s : ReadSeeds(a)) seeds.push_back(std::move(s));
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "give seed files or folders, e.g. content/scenes tests/fuzz/seeds\n");
    return 2;
  }
  std::mt19937_64 rng(seed);
  auto start = std::chrono::steady_clock::now();
  long long execs = 0;
  // Each seed runs unchanged first and counts towards the total. With 10 seeds and -runs=4 all 10
  // still run, and the loop below is then skipped.
  for (const std::string& s : seeds) RunOne(reinterpret_cast<const uint8_t*>(s.data()), s.size()), ++execs;
  std::string current = seeds[0];
  while (runs < 0 || execs < runs) {
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed >= maxSeconds) break;
    // On average one round in eight starts over from a seed; the others mutate the previous result
    // further, so edits pile up between restarts.
    if (rng() % 8 == 0) current = seeds[rng() % seeds.size()];
    current = Mutate(current, seeds, dict, rng);
    RunOne(reinterpret_cast<const uint8_t*>(current.data()), current.size());
    ++execs;
    // True once every 65536 runs.
    if ((execs & 0xffff) == 0) std::fprintf(stderr, "#%lld execs in %.0f s\n", execs, elapsed);
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "done: %lld execs in %.1f s (%.0f/s), %zu seeds, peak RSS %ld MB\n", execs, elapsed,
               double(execs) / elapsed, seeds.size(), ru.ru_maxrss / 1024);
  return 0;
}
#endif

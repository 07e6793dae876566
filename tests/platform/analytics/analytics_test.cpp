// The analytics layer: the dependency check on its worker thread, the collection switch, and the
// events file in the save folder.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/analytics/analytics.h"
#include "platform/core/debug.h"
#include "platform/save/save_store.h"
#include "support/process.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

namespace {

// Follows analytics events from the dependency check through the collection switch to memory and a
// file with one JSON object per line, which this helper reads back. The check calls back on a
// worker thread, so its results pass through atomics. Events are kept once collection is on, which
// the first test does from that callback. In deterministic mode simulated frames decide when the
// check reports; in free-running mode it reports without them. The configuration must be set
// before a check starts.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class AnalyticsLayerTest : public WorldTest {
 protected:
  void TearDown() override {
    WorldTest::TearDown();
    // Closes the save a test may have opened, so its folder does not become the output folder of
    // the next test.
    Save::Close();
  }
};

TEST_F(AnalyticsLayerTest, HelloTheCheckReportsOnItsWorkerAndEventsReachMemoryAndTheFile) {
  std::string dir = testing_support::TempDir();
  Analytics::SetOutputDir(dir);
  AnalyticsConfig c;
  c.latency = 0.1f;
  c.session = "s1";
  Analytics::Configure(c);

  std::atomic<bool> onWorker{false};
  // -1 stands for no report yet. The worker writes this value while the test thread reads it,
  // hence the atomic.
  std::atomic<int> reported{-1};
  const auto main = std::this_thread::get_id();
  DependencyCheck check = Analytics::CheckAndFixDependenciesAsync([&](DependencyStatus s) {
    onWorker = std::this_thread::get_id() != main;
    reported = int(s);
    Analytics::SetAnalyticsCollectionEnabled(s == DependencyStatus::Available);
  });
  // Collection is still off, so this event is dropped and not held back for later: just the two
  // events logged after the report are counted below.
  Analytics::LogEvent("TooEarly");
  RunFor(0.05f);
  EXPECT_FALSE(check.finished());
  RunFor(0.1f);
  ASSERT_TRUE(check.finished()) << "reported at the first frame past its latency";
  EXPECT_TRUE(onWorker);
  EXPECT_EQ(reported, int(DependencyStatus::Available));

  Analytics::LogEvent("level_start_Jungle4");
  Analytics::LogEvent("ShopWatchVideo", "skin", "2");
  ASSERT_EQ(Analytics::Events().size(), 2u);
  auto lines = Lines(dir + "/analytics.jsonl");
  ASSERT_EQ(lines.size(), 2u) << "flushed per event";
  // The time is the simulated clock, 0.05 + 0.1 = 0.15 s.
  EXPECT_EQ(lines[1], R"({"time":0.15,"session":"s1","name":"ShopWatchVideo","params":{"skin":"2"}})");
  AnalyticsEvent back;
  std::string error;
  ASSERT_TRUE(AnalyticsEvent::FromJsonLine(lines[0], back, error)) << error;
  EXPECT_EQ(back.name, "level_start_Jungle4");
  EXPECT_TRUE(back.parameters.empty());
}

TEST_F(AnalyticsLayerTest, TheFileGoesBesideTheOpenSaveAndAnUnwritableFolderKeepsEventsInMemory) {
  EXPECT_EQ(Analytics::OutputPath(), "") << "a save in memory writes no file";
  std::string dir = testing_support::TempDir();
  ASSERT_TRUE(Save::Open(dir).ok);
  EXPECT_EQ(Analytics::OutputPath(), dir + "/analytics.jsonl");

  // An explicit folder takes precedence over the folder of the open save.
  Analytics::SetOutputDir("/proc/silkfang-cannot-write-here");
  Analytics::SetAnalyticsCollectionEnabled(true);
  Analytics::LogEvent("One");
  // The second failure adds no second message, and both events still count in memory.
  Analytics::LogEvent("Two");
  EXPECT_EQ(Analytics::Events().size(), 2u);
  EXPECT_EQ(Debug::Count("Analytics: cannot append to /proc/silkfang-cannot-write-here/analytics.jsonl"), 1u)
      << "said once, with what to do";
  EXPECT_TRUE(Debug::Contains("Make the save folder writable."));

  Analytics::LogEvent("");
  EXPECT_EQ(Analytics::Events().size(), 2u);
  EXPECT_TRUE(Debug::Contains("an event needs a name"));
  Analytics::SetAnalyticsCollectionEnabled(false);
  Analytics::LogEvent("Off");
  EXPECT_EQ(Analytics::Events().size(), 2u);
}

TEST_F(AnalyticsLayerTest, ACancelledCheckNeverReportsAndTheWorldResetCancelsOpenOnes) {
  // A latency of 10 s is far beyond the half second run below, so any report here would come from
  // a wrong cancel or reset.
  Analytics::Configure({.latency = 10});
  std::atomic<int> runs{0};
  {
    // The handle goes out of scope at the closing brace, and that alone cancels its check.
    DependencyCheck dropped = Analytics::CheckAndFixDependenciesAsync([&](DependencyStatus) { ++runs; });
  }
  DependencyCheck kept = Analytics::CheckAndFixDependenciesAsync([&](DependencyStatus) { ++runs; });
  DependencyCheck freeRunning;
  // Started under the free-running setting, the next check waits on its own time instead of
  // frames, so the reset has to wake and cancel it too.
  Analytics::Configure({.latency = 10, .deterministic = false});
  freeRunning = Analytics::CheckAndFixDependenciesAsync([&](DependencyStatus) { ++runs; });
  Engine::Reset();  // must neither hang for ten seconds nor let a worker report afterwards
  RunFor(0.5f);
  EXPECT_EQ(runs, 0);
  kept.Cancel();
  EXPECT_FALSE(kept.started());
}

TEST_F(AnalyticsLayerTest, AFreeRunningCheckReportsOnItsOwn) {
  Analytics::Configure({.status = DependencyStatus::Updating, .latency = 0.001f, .deterministic = false});
  std::atomic<int> reported{-1};
  DependencyCheck check = Analytics::CheckAndFixDependenciesAsync([&](DependencyStatus s) { reported = int(s); });
  // Polls for about two seconds at the least before giving up, without stepping a frame, and
  // leaves as soon as the check has finished.
  for (int i = 0; i < 2000 && !check.finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(check.finished()) << "no frame is needed";
  EXPECT_EQ(reported, int(DependencyStatus::Updating));
}

TEST(AnalyticsConfigTest, OverridesForceTheStatusAndBadOnesSayHowToFixThem) {
  AnalyticsConfig c;
  std::string error;
  ASSERT_TRUE(c.ApplyOverride("status=unavailable", error)) << error;
  EXPECT_EQ(c.status, DependencyStatus::Unavailable);
  // Status names are accepted in the enum's spelling as well as in lower case.
  ASSERT_TRUE(c.ApplyOverride("status=PermissionDenied", error)) << error;
  EXPECT_EQ(c.status, DependencyStatus::PermissionDenied);
  struct Case {
    const char* word;
    const char* fragment;
  } bad[] = {
      {"status", "expected KEY=VALUE"},
      {"status=broken", "status takes available, missing"},
      {"latency=-1", "latency takes seconds"},
      {"deterministic=2", "deterministic takes 1 or 0"},
      {"colour=red", "the keys are status, latency, deterministic, session"},
  };
  for (const Case& k : bad) {
    EXPECT_FALSE(c.ApplyOverride(k.word, error)) << k.word;
    EXPECT_NE(error.find(k.fragment), std::string::npos) << k.word << ": " << error;
  }
  EXPECT_EQ(c.status, DependencyStatus::PermissionDenied) << "a refused word changes nothing";

  AnalyticsEvent e;
  // An empty line, an unclosed object, an array, and a parameter whose value is a number:
  // parameters must be strings.
  for (const char* line : {"", "{\"name\":\"x\"", "[1]", R"({"name":"x","time":1,"params":{"a":1}})"})
    EXPECT_FALSE(AnalyticsEvent::FromJsonLine(line, e, error)) << line;
}

}  // namespace

// Statics kept for a run go back to their initial values at a new run, never at a scene load.

#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/core/scene.h"
#include "support/world.h"

namespace {

// Registers three statics with the run and checks that Engine::Reset restores their initial values
// while a scene load leaves a changed one alone.
struct Switches {
  static inline bool freeMode = false;
  static inline int chosen = 2;
  static inline std::string level = "level-0";
};
ENGINE_RUN_STATIC(Switches::freeMode);
ENGINE_RUN_STATIC(Switches::chosen);
ENGINE_RUN_STATIC(Switches::level);

class RunStaticsTest : public testing_support::WorldTest {};

TEST_F(RunStaticsTest, ANewRunSetsEveryRegisteredStaticBackToItsInitialValue) {
  // All three get values other than their initial ones, so a reset that skipped any of them would
  // show.
  Switches::freeMode = true;
  Switches::chosen = 7;
  Switches::level = "level-9";
  engine::Engine::Reset();
  EXPECT_FALSE(Switches::freeMode);
  EXPECT_EQ(Switches::chosen, 2);
  EXPECT_EQ(Switches::level, "level-0");
}

TEST_F(RunStaticsTest, ASceneLoadKeepsThem) {
  engine::SceneManager::SetSceneList({"Menu", "Story"});
  // Empty builders are enough, as only the load itself matters.
  for (const char* name : {"Menu", "Story"}) engine::SceneManager::RegisterBuilder(name, [] {});
  ASSERT_TRUE(engine::SceneManager::LoadNow("Menu"));
  Switches::freeMode = true;
  engine::SceneManager::LoadScene("Story");
  Step();
  // Confirms the queued load really happened; otherwise the check below would pass without testing
  // anything.
  ASSERT_EQ(engine::SceneManager::GetActiveScene().name(), "Story");
  EXPECT_TRUE(Switches::freeMode);
}

}  // namespace

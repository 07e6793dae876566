#pragma once
// The story scene as it ships: the content folder's "GamePlay" and "Loading" scenes on a fresh
// in-memory save, for tests that play the real quests.

#include <gtest/gtest.h>

#include <string>

#include "platform/content/content.h"
#include "platform/core/engine.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"
#include "story/quest_manager.h"
#include "support/world.h"

class ShippedStoryTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::Save::OpenInMemory();
    std::string error;
    ASSERT_TRUE(engine::Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) << error;
    // Scenes built in code outrank the content, and other tests leave theirs registered.
    for (const char* name : {"GamePlay", "Loading"}) {
      auto build = engine::Content::source()->Prepare(name, error);
      ASSERT_TRUE(build) << error;
      engine::SceneManager::RegisterBuilder(name, build);
    }
    QuestManager::freeModeActive = false;
  }
  void TearDown() override {
    WorldTest::TearDown();
    engine::Save::OpenInMemory();
    QuestManager::freeModeActive = false;
  }

  // Starts the story scene at a saved quest, past the first-run tutorial.
  QuestManager* StartQuest(int quest) {
    engine::Settings::SetInt(SaveKeys::kTutorial, 1);
    engine::Settings::SetInt(SaveKeys::kCurrentQuest, quest);
    EXPECT_TRUE(engine::SceneManager::LoadNow("GamePlay"));
    Step(2);
    return QuestManager::ins.get();
  }
};

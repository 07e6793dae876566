// The story scene from a fresh save, played headless through an input script: the spider walks to
// quest 0's insects holding the eat key, eats them, the quest completes after its celebration and
// pays, and "next" goes on through the loading screen into quest 1.

#include <gtest/gtest.h>

#include "support/script_play.h"
#include "platform/content/content.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "world/status_c.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"
#include "story/game_play.h"
#include "story/quest_manager.h"
#include "support/world.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui.h"

using namespace engine;

namespace {

class StoryRunTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Save::OpenInMemory();
    std::string error;
    ASSERT_TRUE(Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) << error;
    // Scenes built in code outrank the content, and other tests leave theirs registered: these two
    // come from the content files here.
    for (const char* name : {"GamePlay", "Loading"}) {
      auto build = Content::source()->Prepare(name, error);
      ASSERT_TRUE(build) << error;
      SceneManager::RegisterBuilder(name, build);
    }
  }
  void TearDown() override {
    WorldTest::TearDown();
    Save::OpenInMemory();
  }

  // Plays `seconds` of frames, applying the script's commands when their time comes.
  static void Play(const std::string& text, float seconds) { testing_support::PlayScript(text, seconds, kFrame); }
};

TEST_F(StoryRunTest, QuestZeroIsEatenCompletedPaidAndNextLeadsThroughLoadingIntoQuestOne) {
  Settings::SetInt(SaveKeys::kTutorial, 1);  // the first-run tutorial is behind this player
  ASSERT_TRUE(SceneManager::LoadNow("GamePlay"));
  Step(1);
  QuestManager* qm = QuestManager::ins.get();
  ASSERT_NE(qm, nullptr);
  EXPECT_EQ(qm->currentQuest, 0);
  EXPECT_TRUE(GameObject::Find("Panels/TutorialInLevel"));

  // Walk straight ahead through the three insects with the eat key held.
  Play(
      "at 0.2 axis Vertical 1\n"
      "at 0.2 key down E\n"
      "at 3.4 axis Vertical 0\n"
      "at 3.4 key up E\n",
      3.5f);
  GamePlay* gp = GamePlay::ins.get();
  ASSERT_NE(gp, nullptr);
  EXPECT_TRUE(qm->isCompleted) << "eaten: " << gp->EatCount;
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), 150);
  EXPECT_FALSE(GameObject::Find("Panels/SuccessPanel"));  // still celebrating

  Play("", 5.1f);
  EXPECT_TRUE(GameObject::Find("Panels/SuccessPanel"));
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), 350);
  EXPECT_EQ(Settings::GetInt(SaveKeys::kCurrentQuest, -1), 0);
  EXPECT_EQ(qm->score->text, "350");

  std::string why;
  ASSERT_TRUE(UI::Click("Panels/SuccessPanel/NextButton", &why)) << why;
  EXPECT_EQ(Settings::GetInt(SaveKeys::kCurrentQuest, -1), 1);
  Step(1);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Loading");

  // The loading screen belongs to the menus; the story scene it leads to starts quest 1.
  ASSERT_TRUE(SceneManager::LoadNow("GamePlay"));
  Step(2);
  qm = QuestManager::ins.get();
  ASSERT_NE(qm, nullptr);
  EXPECT_EQ(qm->currentQuest, 1);
  EXPECT_EQ(qm->QuestName->text, "2/30");
  EXPECT_EQ(qm->QuestDiscription->text, "Kill 2 scorpions");
  EXPECT_TRUE(GameObject::Find("Quests/Quest1"));
}

}  // namespace

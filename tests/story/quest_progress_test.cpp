// The HUD's count of the quest being played, in the shipped story scene.

#include "story/quest_progress.h"

#include "platform/ui/graphics.h"
#include "story/game_play.h"
#include "story/quest_manager.h"
#include "support/story_scene_fixture.h"

using namespace engine;

TEST_F(StorySceneTest, TheQuestCountAddsUpEachGoalUpToItsTarget) {
  OpenQuest(5);  // eat 3 insects and kill 2 scorpions
  auto* panel = UI::FindByPath("HUD/ProgressPanel");
  auto* count = UI::FindByPath("HUD/ProgressPanel/Count")->GetComponent<Text>();
  ASSERT_TRUE(panel->activeSelf());
  EXPECT_EQ(count->text, "0/5");

  GamePlay* gp = QuestManager::ins->GP.get();
  ASSERT_NE(gp, nullptr);
  gp->EatCount = 2;
  Step(1);
  EXPECT_EQ(count->text, "2/5");
  gp->EatCount = 7;  // eating more never stands in for the kills
  QuestManager::ins->enemyDead = 1;
  Step(1);
  EXPECT_EQ(count->text, "4/5");

  QuestFace::freeModeActive = true;  // free mode has no quest to count
  Step(1);
  EXPECT_FALSE(panel->activeSelf());
  QuestFace::freeModeActive = false;
}

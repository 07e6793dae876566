// A new player's first run of the story, headless from a fresh save: the first-run tutorial
// clicked through to the main menu; quest 0 with its instructions; quest 1 played until the
// spider dies, revived for coins (earned in the shop for a video), and completed; the doubled
// reward taken for a finished video; and the coin ledger shows each step with its reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/core/time.h"
#include "platform/ui/graphics.h"
#include "story/quest_manager.h"
#include "story/tutorial.h"
#include "support/story_scene_fixture.h"
#include "world/status_c.h"

using namespace engine;

namespace {

class FirstRunTest : public StorySceneTest {
 protected:
  // Plays until `done` holds, at most `seconds`.
  static bool PlayUntil(const std::function<bool()>& done, float seconds) {
    for (int f = 0; f < int(seconds / kFrame) && !done(); ++f) Engine::Frame(kFrame);
    return done();
  }
};

TEST_F(FirstRunTest, TutorialThenTheFirstQuestsWithADeathARevivedSpiderAndADoubledReward) {
  EXPECT_FALSE(Settings::HasKey(SaveKeys::kTutorial)) << "a fresh save";
  ASSERT_TRUE(SceneManager::LoadNow("GamePlay"));
  Step(1);
  ASSERT_TRUE(Shown("Panels/TutorialPanel"));
  EXPECT_FALSE(Shown("HUD/PauseButton"));
  std::string next;
  for (int i = 0; i < 6; ++i) next += "at " + std::to_string(0.5 + i) + " click Panels/TutorialPanel/InfoPanel/Next\n";
  Play(next, 6.f);
  EXPECT_EQ(Settings::GetInt(SaveKeys::kTutorial, 0), 1);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "MainMenu");

  // The menu's play button leads (through the loading screen) into quest 0 and its instructions.
  ASSERT_TRUE(SceneManager::LoadNow("GamePlay"));
  Step(1);
  QuestManager* qm = QuestManager::ins.get();
  ASSERT_EQ(qm->currentQuest, 0);
  auto* steps = UI::FindByPath("Panels/TutorialInLevel")->GetComponent<Level1Tutorial>();
  ASSERT_TRUE(Shown("Panels/TutorialInLevel"));
  EXPECT_EQ(steps->index, 0);
  Play("at 0.2 axis Vertical 1\nat 1.4 axis Vertical 0\n", 1.6f);
  EXPECT_EQ(steps->index, 1) << "walking up to the food is the first step";
  Play("at 0 axis Vertical 1\nat 0 key down E\nat 2.2 axis Vertical 0\nat 2.2 key up E\n", 2.4f);
  EXPECT_TRUE(qm->isCompleted);
  EXPECT_EQ(steps->index, 2) << "eating the first insect is the second";
  ASSERT_TRUE(PlayUntil([] { return Shown("Panels/SuccessPanel"); }, 6.f));
  Play("at 0.5 click Panels/SuccessPanel/NextButton\n", 0.6f);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Loading");
  EXPECT_EQ(Count("NextQuest"), 1);

  // Quest 1. The spider comes to it badly hurt, walks into the scorpions' claws and dies.
  ASSERT_TRUE(SceneManager::LoadNow("GamePlay"));
  Step(1);
  qm = QuestManager::ins.get();
  ASSERT_EQ(qm->currentQuest, 1);
  EXPECT_EQ(Count("level_start_Jungle1"), 1);
  StatusC* spider = UI::FindByPath("Characters/Spider")->GetComponent<StatusC>();
  spider->health = 8;
  Play("at 0 axis Vertical 1\nat 1.4 axis Vertical 0\n", 1.5f);
  ASSERT_TRUE(PlayUntil([&] { return spider->dead; }, 30.f));
  Step(1);
  EXPECT_TRUE(Shown("Panels/FailurePanel/RevivePanel"));
  EXPECT_EQ(Count("level_fail_StoryMode1"), 1);
  const int coins = Currency::Balance(SaveKeys::kCoins);
  ASSERT_LT(coins, 500) << "not enough for a revive yet";

  // Too few coins: the revive opens the shop, whose video pays 500; back, and the revive is paid.
  Play("at 0.5 click Panels/FailurePanel/RevivePanel/ReviveWithCash\n", 0.6f);
  EXPECT_TRUE(spider->dead);
  EXPECT_TRUE(Shown("Shop"));
  EXPECT_FALSE(Shown("HUD"));
  Play("at 0.5 click Shop/Panel/WatchVideo\nat 1 ad finish\n", 1.2f);
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), coins + 500);
  Play("at 0.5 click Shop/Panel/Back\n", 0.6f);
  EXPECT_TRUE(Shown("HUD"));
  std::string why;
  ASSERT_TRUE(UI::Click("Panels/FailurePanel/RevivePanel/ReviveWithCash", &why)) << why;
  EXPECT_FALSE(spider->dead);
  EXPECT_EQ(spider->health, 200) << "210, capped";
  EXPECT_TRUE(Shown("Characters/Spider"));
  EXPECT_FALSE(Shown("Panels/FailurePanel"));
  EXPECT_TRUE(Shown("HUD/Controls"));
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), coins);

  // The scorpions fall to webs (and the companion); the quest completes.
  ASSERT_TRUE(PlayUntil(
      [&] {
        if (Shown("HUD/Controls/AttackButton") && Time::frameCount % 30 == 0) UI::Click("HUD/Controls/AttackButton");
        return Shown("Panels/SuccessPanel");
      },
      60.f));
  EXPECT_FALSE(spider->dead);
  const int earned = qm->currentScore;
  const int before = Currency::Balance(SaveKeys::kCoins);
  EXPECT_EQ(UI::FindByPath("Panels/SuccessPanel/Score")->GetComponent<Text>()->text, std::to_string(earned));

  // The doubled reward, for a video watched to its end.
  Play("at 0.5 click Panels/SuccessPanel/DoubleReward\nat 1 ad finish\n", 1.2f);
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), before + earned);
  EXPECT_EQ(UI::FindByPath("Panels/SuccessPanel/Score")->GetComponent<Text>()->text, std::to_string(2 * earned));
  EXPECT_FALSE(Shown("Panels/SuccessPanel/DoubleReward"));
  EXPECT_EQ(Count("StoryModeDoubleRewardVideo"), 1);

  // The ledger, step by step.
  std::vector<std::string> reasons;
  for (const LedgerEntry& e : Currency::Ledger(SaveKeys::kCoins))
    reasons.push_back(e.reason + " " + std::to_string(e.amount));
  std::vector<std::string> start = {"story 50", "story 50", "story 50", "quest 0 200"};
  ASSERT_GE(reasons.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(reasons.begin(), reasons.begin() + 4), start);
  auto at = [&](const std::string& r) { return std::find(reasons.begin(), reasons.end(), r) - reasons.begin(); };
  EXPECT_LT(at("shop video 500"), at("revive -500"));
  EXPECT_LT(at("revive -500"), at("quest 1 200"));
  EXPECT_EQ(reasons.back(), "double reward " + std::to_string(earned));
}

}  // namespace

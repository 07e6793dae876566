// The ways into the modes and home again, as a player goes: from the start scene through the main
// menu, the skin shop and the loading screen into the mode's scene, and out through its own home
// button. Web mode's path has a test of its own.

#include <gtest/gtest.h>

#include "boss/boss_game_manager.h"
#include "platform/core/time.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"
#include "story/quest_manager.h"
#include "support/path_fixture.h"
#include "world/status_c.h"

using namespace engine;

namespace {

class ModePathTest : public testing_support::PathTest {
 protected:
  // From a fresh start with the tutorial done, through the menu's `mode` and the skin shop's play.
  void EnterMode(const char* mode, const std::string& scene) {
    Settings::SetInt(SaveKeys::kTutorial, 1);
    ASSERT_TRUE(SceneManager::LoadNow(SceneManager::sceneList().front()));
    RunFor(10.2f);
    ASSERT_EQ(Scene(), "MainMenu");
    Press("MainMenu", "play");
    Press("MainMenu", "ChoosePlayer1");
    Press("MainMenu", mode);
    Press("inappurchase", "play");
    ASSERT_EQ(Scene(), "Loading");
    RunFor(10.3f);
    ASSERT_EQ(Scene(), scene);
  }
};

TEST_F(ModePathTest, StoryModeGoesHomeToTheMenuFromThePausePanel) {
  EnterMode("PlayGame", "GamePlay");
  EXPECT_FALSE(QuestManager::freeModeActive);
  RunFor(2.f);
  Press("QuestManager", "Pause");
  EXPECT_EQ(Time::timeScale, 0.f);
  Press("QuestManager", "GotoHome");
  Step();
  EXPECT_EQ(Scene(), "MainMenu");
  EXPECT_EQ(Time::timeScale, 1.f);
}

TEST_F(ModePathTest, FreeModeEndsOnItsOwnDeathPanel) {
  EnterMode("PlayFreeMode", "GamePlay");
  ASSERT_TRUE(QuestManager::freeModeActive);
  RunFor(2.f);
  GameObject* spider = GameObject::FindWithTag("Player");
  ASSERT_NE(spider, nullptr);
  StatusC* status = spider->GetComponent<StatusC>();
  ASSERT_NE(status, nullptr);
  status->OnDamage(status->health + 1000, 0);
  RunFor(4.f);
  Press("QuestManager", "DoNotRevive");
  EXPECT_TRUE(Shown("Panels/FailurePanel/YouDiedPanel"));
  EXPECT_FALSE(Shown("Panels/FailurePanel/RevivePanel"));
  Press("QuestManager", "GotoHome");
  Step();
  EXPECT_EQ(Scene(), "MainMenu");
}

TEST_F(ModePathTest, BossModeStartsAtLevelZeroAndGoesHomeThroughTheStartScene) {
  EnterMode("PlayBossMode", "Boss Mode");
  ASSERT_NE(Venmor::BossGameManager::Instance.get(), nullptr);
  EXPECT_EQ(Venmor::BossGameManager::Instance->bossLevelIndex, 0);
  std::string why;
  ASSERT_TRUE(UI::Click("Panels/FireAbilityPanel/NoThanks", &why)) << why;
  Step();
  Press("BossGameManager", "StartGame");
  RunFor(2.f);
  Press("BossGameManager", "Pause");
  Press("BossGameManager", "Home");
  Step();
  EXPECT_EQ(Scene(), SceneManager::sceneList().front()) << "home plays the start-up screen again";
  RunFor(10.2f);
  EXPECT_EQ(Scene(), "MainMenu");
}

}  // namespace

// The shipped boss scene played headless through an input script, entered from the start scene
// as the game enters it (its services ready): the video's fire charges, the start button, the
// spider walking up to the first level's scorpions and killing them with webs and fireballs, the
// completion panel and the reward; then a restart in which the spider waits until the time is up.

#include <gtest/gtest.h>

#include <algorithm>

#include "boss/boss_game_manager.h"
#include "support/script_play.h"
#include "platform/ads/ad_config.h"
#include "platform/ads/ad_network.h"
#include "platform/analytics/analytics.h"
#include "platform/content/content.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/creature/creature_ai.h"
#include "platform/input/input.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui.h"
#include "player/fire_ability.h"
#include "services/analytics_manager.h"
#include "state/global_values.h"
#include "state/save_keys.h"
#include "support/world.h"
#include "world/status_c.h"

using namespace engine;

namespace {

class BossRunTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Save::OpenInMemory();
    const std::string content = std::string(SILKFANG_SOURCE_DIR) + "/content";
    std::string error;
    ASSERT_TRUE(Content::Open(content, error)) << error;
    // Scenes built in code outrank the content, and other tests leave theirs registered.
    for (const char* name : {"StartUp", "Boss Mode"}) {
      auto build = Content::source()->Prepare(name, error);
      ASSERT_TRUE(build) << error;
      SceneManager::RegisterBuilder(name, build);
    }
    AdNetworkConfig ads;
    ASSERT_TRUE(LoadAdNetworkConfig(content + "/ads.json", {}, ads, error)) << error;
    AdNetwork::Configure(ads);
    ASSERT_TRUE(SceneManager::LoadNow(SceneManager::sceneList().front()));
    RunFor(0.5f);
    ASSERT_TRUE(FindObjectOfType<AnalyticsManager>()->isInitialized);
    ASSERT_TRUE(SceneManager::LoadNow("Boss Mode"));
  }
  void TearDown() override {
    Input::Reset();
    TouchInput::SetAxis("Vertical", 0);
    WorldTest::TearDown();
    Save::OpenInMemory();
  }

  // Plays `seconds` of frames from the scene's start, applying the script's commands in time.
  static void Play(const std::string& text, float seconds) { testing_support::PlayScript(text, seconds, kFrame); }
  static int Count(const std::string& event) {
    int n = 0;
    for (const auto& e : Analytics::Events()) n += e.name == event;
    return n;
  }
  static bool Shown(const std::string& path) {
    GameObject* g = UI::FindByPath(path);
    return g && g->activeInHierarchy();
  }
};

TEST_F(BossRunTest, TheFirstLevelIsFoughtWonAndPaidAndARestartedOneIsLostWhenTheTimeIsUp) {
  Venmor::BossGameManager* boss = Venmor::BossGameManager::Instance.get();
  ASSERT_NE(boss, nullptr);
  Step();
  EXPECT_EQ(Count("level_start_BossMode0"), 1);
  std::vector<CreatureAI*> scorpions = boss->currentBossLevel->GetComponentsInChildren<CreatureAI>(true);
  ASSERT_EQ(scorpions.size(), 3u);
  Play(
      "at 3.0 click Panels/FireAbilityPanel/WatchVideo\n"
      "at 3.3 ad finish\n"
      "at 3.6 click Panels/InstructionPanel/StartButton\n"
      "at 3.8 axis Vertical 1\n"  // up to the nest
      "at 4.6 axis Vertical 0\n"
      "at 5.0 click HUD/Controls/FireButton\n",
      5.1f);
  EXPECT_EQ(GlobalValues::CurrentFireAttackCount(), 1) << "two from the video, one spent";
  EXPECT_FALSE(Shown("Panels/InstructionPanel"));
  EXPECT_TRUE(boss->currentBossLevel->activeSelf());
  Play(
      "at 0.4 click HUD/Controls/AttackButton\n"
      "at 0.9 click HUD/Controls/AttackButton\n"
      "at 1.4 click HUD/Controls/AttackButton\n"
      "at 1.9 click HUD/Controls/AttackButton\n"
      "at 2.1 click HUD/Controls/FireButton\n"
      "at 2.4 click HUD/Controls/AttackButton\n"
      "at 2.9 click HUD/Controls/AttackButton\n",
      3.5f);
  ASSERT_EQ(boss->bossDeadCount, 3) << "the scorpions fell to webs and fire";
  EXPECT_GE(Debug::Count("Enemy Damage <<<<<<<<<<<<<<<<<"), 1u) << "a fireball struck one";
  EXPECT_EQ(GlobalValues::CurrentFireAttackCount(), 0);
  EXPECT_FALSE(Shown("HUD/Controls"));
  Play("", 6.1f);
  EXPECT_TRUE(Shown("Panels/CompletePanel"));
  EXPECT_EQ(UI::FindByPath("Panels/CompletePanel/Reward")->GetComponent<Text>()->text, "300");
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), 300);
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_EQ(Count("level_complete_BossMode0"), 1);

  // Again, and this time the spider waits at its start, out of the scorpions' sight.
  std::string why;
  ASSERT_TRUE(UI::Click("Panels/CompletePanel/Restart", &why)) << why;
  Step();
  EXPECT_EQ(Time::timeScale, 1.f);
  EXPECT_EQ(Count("BossModeRestart0"), 1);
  EXPECT_EQ(Count("level_start_BossMode0"), 2);
  Play(
      "at 0.5 click Panels/FireAbilityPanel/NoThanks\n"
      "at 1.0 click Panels/InstructionPanel/StartButton\n",
      92.f);  // 90 s on the level's timer from the start, then the 2-second fail routine
  EXPECT_EQ(Count("level_fail_BossMode0"), 1);
  EXPECT_FALSE(Shown("Panels/FailPanel"));
  Play("", 1.1f);
  EXPECT_EQ(Count("level_fail_BossMode0"), 1);
  EXPECT_TRUE(Shown("Panels/FailPanel"));
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), 300);
}

TEST_F(BossRunTest, InTheArenaRRunsTwiceAsFastAsAWalkOnTheSpidersStamina) {
  Play(
      "at 0.5 click Panels/FireAbilityPanel/NoThanks\n"
      "at 1.0 click Panels/InstructionPanel/StartButton\n",
      1.5f);
  GameObject* spider = GameObject::FindWithTag("Player");
  ASSERT_NE(spider, nullptr);
  StatusC* status = spider->GetComponent<StatusC>();
  auto covered = [&](const std::string& before) {
    const Vector3 from = spider->transform()->position();
    Play(before + "at 0.1 axis Vertical 1\nat 1.1 axis Vertical 0\n", 1.2f);
    Vector3 d = spider->transform()->position() - from;
    d.y = 0.f;
    return d.magnitude();
  };
  const float walk = covered("");
  const float mana = status->mana;
  Input::SetKey(KeyCode::R, true);
  Step();
  Input::SetKey(KeyCode::R, false);
  const float run = covered("");
  EXPECT_GT(walk, 3.f);
  EXPECT_GT(run, walk * 1.8f) << "walked " << walk << ", ran " << run;
  EXPECT_LT(status->mana, mana - 2.f) << "running costs stamina";
}

}  // namespace

// The shipped story scene's wiring: every button calls something, pause and help freeze the quest
// and put the video offers away, the offers refill the powers, and the characters run, tire and
// are placed as their components say.

#include <gtest/gtest.h>

#include "platform/anim/animator.h"
#include "platform/core/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/touch_controls.h"
#include "player/fire_ability.h"
#include "player/player_animation.h"
#include "player/spawn_player.h"
#include "story/quest_manager.h"
#include "support/story_scene_fixture.h"
#include "world/status_c.h"

using namespace engine;

namespace {

TEST_F(StorySceneTest, EveryButtonOfTheStorySceneCallsSomething) {
  OpenQuest(1);
  int buttons = 0;
  for (GameObject* root : SceneManager::GetActiveScene().GetRootGameObjects())
    for (Button* b : root->GetComponentsInChildren<Button>(true)) {
      ++buttons;
      bool wired = !b->onClick.calls.empty() || b->onClick.listenerCount() > 0 || b->GetComponent<TouchKey>();
      EXPECT_TRUE(wired) << b->transform()->Path() << " does nothing when pressed";
    }
  EXPECT_GE(buttons, 40);
}

TEST_F(StorySceneTest, PauseAndHelpFreezeTheQuestAndPutTheControlsAndVideoOffersAway) {
  OpenQuest(1);
  ASSERT_TRUE(Shown("HUD/Controls/FirePowerButton"));
  Play("at 0 click HUD/PauseButton\n", 0.1f);
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_TRUE(Shown("Panels/PausePanel"));
  EXPECT_FALSE(Shown("Panels/PausePanel/HelpCard"));
  for (const char* offer : {"HUD/Controls/FirePowerButton", "HUD/Controls/WebPowerButton", "HUD/Controls/Joystick"})
    EXPECT_FALSE(Shown(offer)) << offer << " stays over the pause panel";
  Play("at 0 key down Escape\nat 0.05 key up Escape\n", 0.1f);
  EXPECT_EQ(Time::timeScale, 1.f);
  EXPECT_FALSE(Shown("Panels/PausePanel"));
  EXPECT_TRUE(Shown("HUD/Controls/FirePowerButton"));

  Play("at 0 click HUD/Controls/CallHelp\n", 0.1f);
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_TRUE(Shown("Panels/PausePanel/HelpCard")) << "HELP shows how to play";
  Play("at 0 click Panels/PausePanel/Resume\n", 0.1f);
  EXPECT_EQ(Time::timeScale, 1.f);
  EXPECT_EQ(Count("StoryModePause"), 2);
  EXPECT_EQ(Count("StoryModeResume"), 2);
}

TEST_F(StorySceneTest, TheVideoOffersBesideThePowersRefillThem) {
  OpenQuest(1);
  auto powers = UI::FindByPath("Characters/Spider")->GetComponents<Venmor::PlayerFireAbility>();
  ASSERT_EQ(powers.size(), 2u);
  Venmor::PlayerFireAbility* web = powers[0]->abilityKey == "A1" ? powers[0] : powers[1];
  Venmor::PlayerFireAbility* fire = web == powers[0] ? powers[1] : powers[0];
  Play("at 0 click HUD/Controls/FireAbility\nat 0.1 click HUD/Controls/WebAbility\n", 0.2f);
  ASSERT_EQ(fire->totalAttack, 1);
  ASSERT_EQ(web->totalAttack, 1);
  Play(
      "at 0 click HUD/Controls/FirePowerButton\n"
      "at 0.5 ad finish\n"
      "at 1 click HUD/Controls/WebPowerButton\n"  // the next rewarded ad is still loading
      "at 5 click HUD/Controls/WebPowerButton\n"
      "at 5.5 ad finish\n",
      6.f);
  EXPECT_EQ(fire->totalAttack, 2);
  EXPECT_EQ(web->totalAttack, 2);
  EXPECT_EQ(Settings::GetInt("A1", 0), 2);
}

TEST_F(StorySceneTest, ASuccessPanelIsShownOverALiveSpiderWithoutTheVideoOffers) {
  OpenQuest(1);
  QuestManager* qm = QuestManager::ins.get();
  qm->enemyDead = 2;
  qm->CheckQuestProgress();
  Play("", 5.2f);
  EXPECT_TRUE(Shown("Panels/SuccessPanel"));
  EXPECT_TRUE(Shown("Panels/SuccessPanel/DoubleReward"));
  EXPECT_FALSE(Shown("HUD/Controls/FirePowerButton"));
  EXPECT_FALSE(Shown("HUD/Controls/WebPowerButton"));
  EXPECT_FALSE(UI::FindByPath("Characters/Spider")->GetComponent<StatusC>()->dead);
}

TEST_F(StorySceneTest, TheCharactersRunFasterThanTheyWalkTireAndAreWhereTheSpawnerSaid) {
  OpenQuest(1);
  for (const char* who : {"Characters/Spider", "Characters/Tarantula", "Characters/Widow"}) {
    GameObject* c = UI::FindByPath(who);
    EXPECT_TRUE(c->GetComponent<PlayerMecanimAnimationC>()) << who;
    Animator* a = c->GetComponent<Animator>();
    ASSERT_TRUE(a) << who;
    for (const char* p : {"horizontal", "vertical", "jump", "hurt", "isRunning", "isEating"})
      EXPECT_TRUE(a->HasParameter(p)) << who << " " << p;
  }
  EXPECT_TRUE(UI::FindByPath("PlayerSpawn")->GetComponent<SpawnPlayerC>());
  for (const char* key : {"PlayerX", "PlayerY", "PlayerZ"}) EXPECT_TRUE(Settings::HasKey(key)) << key;

  GameObject* spider = UI::FindByPath("Characters/Spider");
  StatusC* s = spider->GetComponent<StatusC>();
  auto walked = [&](const std::string& before) {
    Vector3 from = spider->transform()->position();
    Play(before + "at 0 axis Vertical 1\nat 1 axis Vertical 0\n", 1.f);
    Vector3 d = spider->transform()->position() - from;
    d.y = 0;
    return d.magnitude();
  };
  float walk = walked("");
  const float mana = s->mana;
  float run = walked("at 0 click HUD/Controls/RunButton\n");
  EXPECT_GT(walk, 2.5f);
  EXPECT_GT(run, walk * 1.6f) << "walked " << walk << ", ran " << run;
  EXPECT_LT(s->mana, mana - 2.f) << "running costs stamina";
  EXPECT_TRUE(spider->GetComponent<Animator>()->GetBool("isRunning"));
  Play("at 0 click HUD/Controls/RunButton\n", 0.1f);
  EXPECT_FALSE(PlayerMecanimAnimationC::isRunning);
}

}  // namespace

// The shipped story scene's wiring: every button calls something, pause and help freeze the quest
// and put the video offers away, the offers refill the powers, and the characters run, tire and
// are placed as their components say.

#include <gtest/gtest.h>

#include <functional>

#include "platform/anim/animator.h"
#include "platform/core/time.h"
#include "platform/device/device.h"
#include "platform/ui/graphics.h"
#include "platform/ui/touch_controls.h"
#include "player/attack_trigger_c.h"
#include "player/fire_ability.h"
#include "player/player_animation.h"
#include "player/spawn_player.h"
#include "story/game_play.h"
#include "story/quest_guidance.h"
#include "story/quest_manager.h"
#include "support/story_scene_fixture.h"
#include "world/status_c.h"
#include "world/timer.h"

using namespace engine;

namespace {

// Inactive objects are searched too, so buttons of hidden panels count. A saved call, a listener
// added in code or a TouchKey on the same object is enough to pass.
TEST_F(StorySceneTest, EveryButtonOfTheStorySceneCallsSomething) {
  OpenQuest(1);
  int buttons = 0;
  for (GameObject* root : SceneManager::GetActiveScene().GetRootGameObjects())
    for (Button* b : root->GetComponentsInChildren<Button>(true)) {
      ++buttons;
      bool wired = !b->onClick.calls.empty() || b->onClick.listenerCount() > 0 || b->GetComponent<TouchKey>();
      EXPECT_TRUE(wired) << b->transform()->Path() << " does nothing when pressed";
    }
  // A floor on the count, since the loop above would pass without checking anything in a scene
  // that came up empty.
  EXPECT_GE(buttons, 40);
}

// Each button of the panels, pressed as a player would get to it, and what it must have done.
struct PressCase {
  // Only names the case in a failure's trace. The path that gets pressed stands in the script.
  const char* button;
  int quest;                     // the saved quest the scene opens with; -1 a fresh install
  std::function<void()> before;  // brings the button's panel up
  // Times are seconds from the start of this script, not of the case. Play runs one second of it,
  // so each step has to fall before that.
  const char* script;            // presses it (and watches the ad it asks for)
  std::function<void()> after;   // what pressing it did
};

void Frames(int n) {
  for (int i = 0; i < n; ++i) Engine::Frame(1.f / 60.f);
}
StatusC* Spider() { return UI::FindByPath("Characters/Spider")->GetComponent<StatusC>(); }
// The hit is sized from the current health, so it exceeds whatever the spider has left by 100. The
// frame after it lets the failure panel come up before the script clicks there.
void Die() {
  Spider()->OnDamage(Spider()->health + 100, 0);
  Frames(1);
}
// Both counters go far past their goals, so one helper serves quests that count kills and quests
// that count meals. 320 frames are about 5.3 seconds, enough to outlast the delay before the end
// panel.
void Complete() {
  QuestManager::ins->enemyDead = 99;
  QuestManager::ins->GP->EatCount = 99;
  QuestManager::ins->CheckQuestProgress();
  Frames(320);
}
// A failed ASSERT leaves only this helper, not the test: the case's script and checks still run,
// so the first failure in the trace is the one to read.
void Pause() { ASSERT_TRUE(UI::Click("HUD/PauseButton")); }
// The count is zeroed in the save and in the live component, because the scene is already open by
// now. Pressing the attack with none left is what brings up the video offer.
void OutOfAttacks() {
  Settings::SetInt(SaveKeys::kAttackCount, 0);
  UI::FindByPath("Characters/Spider")->GetComponent<AttackTriggerC>()->AttackCount = 0;
  ASSERT_TRUE(UI::Click("HUD/Controls/SpecialAttack1"));
}
// Leaves 0.2 seconds on the clock and runs 30 frames, 0.5 seconds, so the timer passes zero with
// time to spare.
void TimeRunsOut(const char* timer) {
  UI::FindByPath(timer)->GetComponent<Timer>()->timeValue = 0.2f;
  Frames(30);
}
// The two frames give a scene change asked for by a button time to happen before the name is read.
void InScene(const char* name) {
  Frames(2);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), name);
}
// The emptiness check has to stop the helper, as back() on an empty list is undefined.
void Opened() {
  ASSERT_FALSE(Application::openedURLs().empty());
  EXPECT_EQ(Application::openedURLs().back(), "https://store.venmor.example/apps/silkfang");
}

TEST_F(StorySceneTest, EveryPanelButtonDoesWhatItsLabelSays) {
  const std::vector<PressCase> cases = {
      {"PausePanel/Retry", 4, Pause, "at 0 click Panels/PausePanel/Retry\n",
       [] {
         // The scene has the same name before and after a retry, so it is the time scale, 0 while
         // paused, that shows the pause has ended.
         InScene("GamePlay");
         EXPECT_EQ(QuestManager::ins->currentQuest, 4);
         EXPECT_EQ(Time::timeScale, 1.f);
       }},
      {"PausePanel/Home", 4, Pause, "at 0 click Panels/PausePanel/Home\n", [] { InScene("MainMenu"); }},
      {"PausePanel/RateUs", 4, Pause, "at 0 click Panels/PausePanel/RateUs\n", Opened},
      {"RevivePanel/ReviveVideo", 4, Die, "at 0 click Panels/FailurePanel/RevivePanel/ReviveVideo\nat 0.5 ad finish\n",
       [] {
         EXPECT_FALSE(Shown("Panels/FailurePanel"));
         EXPECT_FALSE(Spider()->dead);
       }},
      {"RevivePanel/NoThanks", 4, Die, "at 0 click Panels/FailurePanel/RevivePanel/NoThanks\n",
       [] {
         EXPECT_TRUE(Shown("Panels/FailurePanel/Retry"));
         EXPECT_TRUE(Spider()->dead);
       }},
      {"FailurePanel/Retry", 4,
       [] {
         // Retry and Home come up only once the revive offer is declined, so these cases press
         // NoThanks before their own button.
         Die();
         UI::Click("Panels/FailurePanel/RevivePanel/NoThanks");
       },
       "at 0 click Panels/FailurePanel/Retry\n",
       [] {
         InScene("GamePlay");
         EXPECT_FALSE(Spider()->dead);
       }},
      {"FailurePanel/Home", 4,
       [] {
         Die();
         UI::Click("Panels/FailurePanel/RevivePanel/NoThanks");
       },
       "at 0 click Panels/FailurePanel/Home\n", [] { InScene("MainMenu"); }},
      {"SuccessPanel/Home", 4, Complete, "at 0 click Panels/SuccessPanel/Home\n",
       [] {
         InScene("MainMenu");
         // The fallback of -1 tells a missing key from a saved quest. The 4 is the quest the case
         // opened with.
         EXPECT_EQ(Settings::GetInt(SaveKeys::kCurrentQuest, -1), 4);
       }},
      {"QuestEndPanel/Home", 29, Complete, "at 0 click Panels/QuestEndPanel/Home\n",
       [] {
         InScene("MainMenu");
         // Completing quest 29 leads to the quest end panel instead of the success panel, and
         // records the end of the game in the save.
         EXPECT_EQ(Settings::GetInt(SaveKeys::kGameEnd, 0), 1);
       }},
      {"QuestEndPanel/RateUs", 29, Complete, "at 0 click Panels/QuestEndPanel/RateUs\n", Opened},
      {"WatchVideoPanel/WatchVideo", 5, OutOfAttacks,
       "at 0 click Panels/WatchVideoPanel/WatchVideo\nat 0.5 ad finish\n",
       [] {
         // OutOfAttacks left the saved count at 0, so both attacks come from the finished ad.
         EXPECT_EQ(Settings::GetInt(SaveKeys::kAttackCount, 0), 2);
         EXPECT_TRUE(Shown("HUD/Controls"));
       }},
      {"WatchVideoPanel/NoThanks", 5, OutOfAttacks, "at 0 click Panels/WatchVideoPanel/NoThanks\n",
       [] {
         EXPECT_FALSE(Shown("Panels/WatchVideoPanel"));
         EXPECT_TRUE(Shown("HUD/Controls"));
       }},
      {"TutorialPanel/Skip", -1, [] {}, "at 0 click Panels/TutorialPanel/Skip\n",
       [] {
         InScene("MainMenu");
         EXPECT_EQ(Settings::GetInt(SaveKeys::kTutorial, 0), 1);
       }},
      {"TimeUpPanel/Retry", 2, [] { TimeRunsOut("Quests/Quest2/LevelTimer"); },
       "at 0 click Quests/Quest2/LevelTimer/TimeUpPanel/Retry\n",
       [] {
         InScene("GamePlay");
         EXPECT_EQ(Time::timeScale, 1.f);
         EXPECT_EQ(QuestManager::ins->currentQuest, 2);
       }},
      {"TimeUpPanel/Home", 3, [] { TimeRunsOut("Quests/Quest3/LevelTimer"); },
       "at 0 click Quests/Quest3/LevelTimer/TimeUpPanel/Home\n", [] { InScene("MainMenu"); }},
      {"HUD/QuestToggle", 4, [] {}, "at 0 click HUD/QuestToggle\n",
       [] { EXPECT_FALSE(UI::FindByPath("HUD/QuestTray")->GetComponent<questOpenClose>()->isOpen); }},
      {"HUD/Controls/SpecialAttack1", 5, [] {}, "at 0 click HUD/Controls/SpecialAttack1\n",
       [] { EXPECT_EQ(UI::FindByPath("HUD/Controls/SpecialAttack1/AttacksLeft")->GetComponent<Text>()->text, "1"); }},
      {"HUD/Controls/SpecialAttack2", 11, [] {}, "at 0.5 click HUD/Controls/SpecialAttack2\n",
       [] {
         // The press comes halfway through the one second played, so the cooldown must outlast the
         // remaining half second for this to hold.
         EXPECT_FALSE(UI::FindByPath("HUD/Controls/SpecialAttack2")->GetComponent<Button>()->interactable)
             << "cooling down";
       }},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.button);
    // Gtest runs SetUp once per test, not once per case, so the loop starts the world afresh
    // itself. Without the new save, a quest or flag written by one case would reach the next.
    Engine::Reset();
    Save::OpenInMemory();
    SetUp();
    if (c.quest >= 0) {
      OpenQuest(c.quest);
    } else {
      // Loading over the empty save, with no quest chosen, is what brings the tutorial panel up.
      ASSERT_TRUE(SceneManager::LoadNow("GamePlay"));
      Step(1);
    }
    c.before();
    Play(c.script, 1.f);
    c.after();
  }
}

TEST_F(StorySceneTest, PauseAndHelpFreezeTheQuestAndPutTheControlsAndVideoOffersAway) {
  OpenQuest(1);
  // Checked first, because an offer that was never on screen would pass the hidden checks below.
  ASSERT_TRUE(Shown("HUD/Controls/FirePowerButton"));
  Play("at 0 click HUD/PauseButton\n", 0.1f);
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_TRUE(Shown("Panels/PausePanel"));
  EXPECT_FALSE(Shown("Panels/PausePanel/HelpCard"));
  for (const char* offer : {"HUD/Controls/FirePowerButton", "HUD/Controls/WebPowerButton", "HUD/Controls/Joystick"})
    EXPECT_FALSE(Shown(offer)) << offer << " stays over the pause panel";
  // Play's clock has to keep moving here although the time scale is 0, or the release at 0.05
  // would never come.
  Play("at 0 key down Escape\nat 0.05 key up Escape\n", 0.1f);
  EXPECT_EQ(Time::timeScale, 1.f);
  EXPECT_FALSE(Shown("Panels/PausePanel"));
  EXPECT_TRUE(Shown("HUD/Controls/FirePowerButton"));

  Play("at 0 click HUD/Controls/CallHelp\n", 0.1f);
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_TRUE(Shown("Panels/PausePanel/HelpCard")) << "HELP shows how to play";
  Play("at 0 click Panels/PausePanel/Resume\n", 0.1f);
  EXPECT_EQ(Time::timeScale, 1.f);
  // Two pauses, by the pause button and by HELP, and two resumes, by Escape and by the Resume
  // button.
  EXPECT_EQ(Count("StoryModePause"), 2);
  EXPECT_EQ(Count("StoryModeResume"), 2);
}

TEST_F(StorySceneTest, TheVideoOffersBesideThePowersRefillThem) {
  OpenQuest(1);
  auto powers = UI::FindByPath("Characters/Spider")->GetComponents<Venmor::PlayerFireAbility>();
  ASSERT_EQ(powers.size(), 2u);
  // The two abilities are the same class, so the web one is told by its key and the order of the
  // components does not matter.
  Venmor::PlayerFireAbility* web = powers[0]->abilityKey == "A1" ? powers[0] : powers[1];
  Venmor::PlayerFireAbility* fire = web == powers[0] ? powers[1] : powers[0];
  Play("at 0 click HUD/Controls/FireAbility\nat 0.1 click HUD/Controls/WebAbility\n", 0.2f);
  ASSERT_EQ(fire->totalAttack, 1);
  ASSERT_EQ(web->totalAttack, 1);
  // The click at 1 second must give nothing. Web goes from 1 to 2 by the ad finished at 5.5; a
  // reward for both clicks would make it 3.
  Play(
      "at 0 click HUD/Controls/FirePowerButton\n"
      "at 0.5 ad finish\n"
      "at 1 click HUD/Controls/WebPowerButton\n"  // the next rewarded ad is still loading
      "at 5 click HUD/Controls/WebPowerButton\n"
      "at 5.5 ad finish\n",
      6.f);
  EXPECT_EQ(fire->totalAttack, 2);
  EXPECT_EQ(web->totalAttack, 2);
  // The web count is also kept in the save, under the ability's own key.
  EXPECT_EQ(Settings::GetInt("A1", 0), 2);
}

TEST_F(StorySceneTest, ASuccessPanelIsShownOverALiveSpiderWithoutTheVideoOffers) {
  OpenQuest(1);
  QuestManager* qm = QuestManager::ins.get();
  // Two kills meet quest 1's goal. Setting the counter does nothing by itself until
  // CheckQuestProgress compares it.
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
  // HasKey is used because a value read with a fallback could not tell a saved 0 from a key never
  // written.
  for (const char* key : {"PlayerX", "PlayerY", "PlayerZ"}) EXPECT_TRUE(Settings::HasKey(key)) << key;

  GameObject* spider = UI::FindByPath("Characters/Spider");
  StatusC* s = spider->GetComponent<StatusC>();
  // Runs an optional script start, then holds forward for one second and returns the straight
  // distance covered. Height is dropped so that settling or a slope does not count as walking.
  auto walked = [&](const std::string& before) {
    Vector3 from = spider->transform()->position();
    Play(before + "at 0 axis Vertical 1\nat 1 axis Vertical 0\n", 1.f);
    Vector3 d = spider->transform()->position() - from;
    d.y = 0;
    return d.magnitude();
  };
  float walk = walked("");
  // Read after the walk, so only the run's cost is compared.
  const float mana = s->mana;
  float run = walked("at 0 click HUD/Controls/RunButton\n");
  EXPECT_GT(walk, 2.5f);
  // Relative to the walk just measured: a walk of 3 units needs a run of more than 4.8.
  EXPECT_GT(run, walk * 1.6f) << "walked " << walk << ", ran " << run;
  EXPECT_LT(s->mana, mana - 2.f) << "running costs stamina";
  EXPECT_TRUE(spider->GetComponent<Animator>()->GetBool("isRunning"));
  // The button is a toggle and running is still on from the measurement. The flag checked next is
  // static, one for all characters, so it is switched off again here.
  Play("at 0 click HUD/Controls/RunButton\n", 0.1f);
  EXPECT_FALSE(PlayerMecanimAnimationC::isRunning);
}

}  // namespace

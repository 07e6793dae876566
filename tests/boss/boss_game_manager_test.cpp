// The boss controller: the level from the saved index, the video's fire charges, the win on the
// exact death count, the loss by the timer or the spider's death, and the ways out of the scene.

#include <gtest/gtest.h>

#include <algorithm>

#include "boss/boss_fixture.h"
#include "platform/core/debug.h"

using namespace engine;
using Venmor::BossGameManager;
using Venmor::LevelType;

namespace {

// Drives the boss scene from outside: a test builds it, calls the controller as the panels'
// controls would, lets frames pass, then reads back panels, stored values and recorded events.
// Stored values feed the set-up, so the level index and the music switch are written before Build
// or LoadNow. Restart, Home and Next are followed by a Step before the new scene is examined, and
// Boss() is then asked afresh, since an earlier pointer belongs to the scene that was left. A won
// or lost level leaves the time scale at zero, so tests that run on in the same scene first set it
// back to 1.
int CountOf(const std::vector<std::string>& names, const std::string& name) {
  return int(std::count(names.begin(), names.end(), name));
}

TEST_F(BossTest, AFreshInstallPlaysLevelZeroWithNoChargesAndEachVideoAddsTwo) {
  Build();
  BossGameManager* boss = Boss();
  ASSERT_NE(boss, nullptr);
  EXPECT_EQ(boss->bossLevelIndex, 0);
  EXPECT_EQ(CountOf(Events(), "level_start_BossMode0"), 1) << "sent at set-up";
  // Set up but waiting: the copy is made inactive, the offer is open, the spider stands at the start.
  GameObject* level = boss->currentBossLevel.get();
  ASSERT_NE(level, nullptr);
  EXPECT_FALSE(level->activeSelf());
  EXPECT_TRUE(Shown("Panels/FireAbilityPanel"));
  EXPECT_FALSE(Shown("Panels/InstructionPanel"));
  EXPECT_EQ(boss->txtInstruction->text, "instruction 0");
  EXPECT_TRUE(Shown("Spider"));
  EXPECT_FALSE(Find("Tarantula")->activeSelf());
  EXPECT_FALSE(Find("Widow")->activeSelf());
  Transform* spider = Find("Spider")->transform();
  EXPECT_NEAR(Vector3::Distance(spider->position(), {0, 1, -5}), 0.f, 0.05f);
  EXPECT_NEAR(spider->eulerAngles().y, 90.f, 0.5f);
  EXPECT_EQ(Ability()->totalAttack, 0);
  EXPECT_FALSE(FireButton()->interactable);

  // A video closed before its end grants nothing and leaves the offer open.
  ASSERT_TRUE(RunUntil([] { return AdsManager::Ins()->IsRewardAdLoaded(); }));
  // The reward hangs on the video's end, not on its start: the request is made with an ad loaded,
  // the ad is closed early, and the count must still be 0 with the offer panel open.
  Boss()->IncreaseFireAbility();
  RunFor(5.1f);  // until the close control shows
  ASSERT_TRUE(AdNetwork::CloseFullScreenAd());
  Step();
  EXPECT_EQ(GlobalValues::CurrentFireAttackCount(), 0);
  EXPECT_TRUE(Shown("Panels/FireAbilityPanel"));

  WatchVideo();
  EXPECT_EQ(GlobalValues::CurrentFireAttackCount(), 2);
  EXPECT_EQ(Ability()->totalAttack, 2);
  EXPECT_EQ(Ability()->txtCount->text, "2");
  EXPECT_TRUE(FireButton()->interactable);
  EXPECT_TRUE(Ability()->isShoot);
  EXPECT_TRUE(Debug::Contains("Total Abilities = 2"));
  EXPECT_FALSE(Shown("Panels/FireAbilityPanel"));
  EXPECT_TRUE(Shown("Panels/InstructionPanel"));

  // The next visit (a restart, by the scene's position) offers it again and adds two more.
  Boss()->Restart();
  // The restart takes effect over this frame. The event list outlives the scene, so the second
  // start brings level_start_BossMode0 to 2, while the charges come back from the save and not
  // from the old ability object.
  Step();
  EXPECT_EQ(CountOf(Events(), "BossModeRestart0"), 1);
  EXPECT_EQ(CountOf(Events(), "level_start_BossMode0"), 2);
  EXPECT_EQ(Ability()->totalAttack, 2) << "the stored charges, at start";
  WatchVideo();
  EXPECT_EQ(GlobalValues::CurrentFireAttackCount(), 4);
  EXPECT_EQ(Ability()->totalAttack, 4);

  Boss()->StartGame();
  EXPECT_FALSE(Shown("Panels/InstructionPanel"));
  EXPECT_TRUE(Boss()->currentBossLevel->activeSelf());
}

TEST_F(BossTest, WithoutAnAdServiceTheOfferStaysOpenAndGrantsNothing) {
  Build({.adService = false});
  // With no service to ask, the call must return without granting charges and without closing the
  // panel, so the player can still leave the offer another way.
  Boss()->IncreaseFireAbility();
  Step();
  EXPECT_EQ(FindObjectOfType<AdsManager>(), nullptr) << "none is made on demand";
  EXPECT_TRUE(Shown("Panels/FireAbilityPanel"));
  EXPECT_EQ(GlobalValues::CurrentFireAttackCount(), 0);
}

// Follows one win along its clock, counted from the third death: confetti by 1.05 s, nothing paid
// at 1.05 + 3 + 1.85 = 5.9 s, and the reward, the panel and the frozen time there at 6.05 s.
TEST_F(BossTest, TheDeathThatMatchesTheEnemyCountWinsAndPaysSixSecondsLater) {
  Build();
  Boss()->StartGame();
  Step();
  std::vector<CreatureAI*> enemies = Enemies();
  ASSERT_EQ(enemies.size(), 3u);
  // Held as a Ref because the object is destroyed later in the test; the Ref then turns false,
  // where a plain pointer would dangle.
  Ref<GameObject> first = enemies[0]->gameObject();
  Kill(enemies[0]);
  Kill(enemies[1]);
  Step();
  EXPECT_EQ(Boss()->bossDeadCount, 2);
  EXPECT_FALSE(Boss()->levelOver());
  EXPECT_EQ(Boss()->gameMusic->volume, 1.f);

  Kill(enemies[2]);
  // Read with no Step after the kill: the count, the muted music and the hidden controls change
  // within the death itself, and just the later stages wait for frames.
  EXPECT_EQ(Boss()->bossDeadCount, 3);
  EXPECT_EQ(Boss()->gameMusic->volume, 0.f) << "silent at once";
  EXPECT_FALSE(Shown("HUD/Controls"));
  EXPECT_TRUE(Shown("CelebrationCamera"));
  EXPECT_FALSE(Shown("Confetti"));
  RunFor(1.05f);
  EXPECT_TRUE(Shown("Confetti"));
  RunFor(3.f);
  EXPECT_FALSE(first) << "removed timeToDestroy (4 s) after its death";
  RunFor(1.85f);
  EXPECT_EQ(Time::timeScale, 1.f);
  EXPECT_EQ(Coins(), 0);
  RunFor(0.15f);
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_EQ(Coins(), 100);
  EXPECT_EQ(Boss()->txtReward->text, "100");
  EXPECT_TRUE(Shown("Panels/CompletePanel"));
  EXPECT_EQ(CountOf(Events(), "level_complete_BossMode0"), 1);
  EXPECT_EQ(GlobalValues::BossLevelIndex(), 0) << "only Next advances";

  // A count past the enemy count completes nothing more.
  Time::timeScale = 1.f;
  // Raises the count to 4 against 3 enemies. The win is tied to equality, so a late extra death
  // must not start a second payout; 7 s is longer than the 6 s delay, so a second one would have
  // shown up by the checks below.
  Boss()->CheckLevelComplete();
  RunFor(7.f);
  EXPECT_EQ(Boss()->bossDeadCount, 4);
  EXPECT_EQ(Coins(), 100);
  EXPECT_EQ(CountOf(Events(), "level_complete_BossMode0"), 1);
}

TEST_F(BossTest, TheTimerRunningOutFailsOnceAndShowsTheFailurePanelTwoSecondsLater) {
  Build({.timer = 65});
  Boss()->StartGame();
  Step();
  Timer* timer = Boss()->currentBossLevel->GetComponentInChildren<Timer>();
  ASSERT_NE(timer, nullptr);
  // 65 s less one frame is just under 65, and the label drops the fraction: 64 whole seconds,
  // written as 1 minute and 4 seconds.
  EXPECT_EQ(timer->countdownTimer->text, "01:04") << "the first frame already counts";
  RunFor(64.f);
  EXPECT_EQ(CountOf(Events(), "level_fail_BossMode0"), 0);
  // About one second is left after the 64 s run, so the wait is capped at 1.5 s. Stopping on the
  // very frame that reaches zero gives the two-second panel delay an exact starting point: hidden
  // at 1.9 s, shown at 2.1 s.
  ASSERT_TRUE(RunUntil([&] { return timer->timeValue <= 0.f; }, 1.5f));
  EXPECT_EQ(timer->countdownTimer->text, "00:00");
  EXPECT_EQ(CountOf(Events(), "level_fail_BossMode0"), 1);
  EXPECT_FALSE(timer->pnlLevelFail->activeSelf()) << "the controller's panel, not the timer's";
  RunFor(1.9f);
  EXPECT_FALSE(Shown("Panels/FailPanel"));
  EXPECT_EQ(Time::timeScale, 1.f);
  RunFor(0.2f);
  EXPECT_TRUE(Shown("Panels/FailPanel"));
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_EQ(CountOf(Events(), "level_fail_BossMode0"), 1);
}

TEST_F(BossTest, TheSpiderDyingLosesTheLevelLikeARunOut) {
  Build({.timer = 30});
  Boss()->StartGame();
  Step();
  StatusC* status = Find("Spider")->GetComponent<StatusC>();
  status->OnDamage(10000, 0);  // the death rules run without a quest controller in the scene
  EXPECT_TRUE(status->dead);
  EXPECT_FALSE(Find("Spider")->activeSelf());
  Step();
  EXPECT_TRUE(Boss()->levelOver());
  EXPECT_EQ(CountOf(Events(), "level_fail_BossMode0"), 1);
  RunFor(2.1f);
  EXPECT_TRUE(Shown("Panels/FailPanel"));
  EXPECT_EQ(Time::timeScale, 0.f);
  // Neither the enemies' deaths nor the timer end the lost level again.
  Time::timeScale = 1.f;
  // Both other endings are tried on the lost level: the deaths reach the winning count, and 31 s
  // outlasts the 30 s timer. The fail event must stay at one and no coins may be paid.
  for (CreatureAI* e : Enemies()) Kill(e);
  RunFor(31.f);
  EXPECT_EQ(CountOf(Events(), "level_fail_BossMode0"), 1);
  EXPECT_EQ(Coins(), 0);
  EXPECT_FALSE(Shown("Panels/CompletePanel"));
}

TEST_F(BossTest, HomeKeepsTheIndexNextStoresTheFollowingOneAndTheLastNextGoesHome) {
  GlobalValues::SetBossLevelIndex(2);
  Build({.levels = 4});
  EXPECT_EQ(Boss()->bossLevelIndex, 2);
  Boss()->StartGame();
  Step();
  for (CreatureAI* e : Enemies()) Kill(e);
  RunFor(6.1f);
  EXPECT_EQ(CountOf(Events(), "level_complete_BossMode2"), 1);
  // The reward grows with the index: 100 * (2 + 1) = 300 for level 2.
  EXPECT_EQ(Coins(), 300);

  Boss()->Home();
  EXPECT_EQ(Time::timeScale, 1.f);
  Step();
  EXPECT_EQ(ActiveScene(), "Start") << "position 0";
  EXPECT_EQ(GlobalValues::BossLevelIndex(), 2);
  EXPECT_EQ(CountOf(Events(), "BossModeHome2"), 1);

  // Loads the scene again from its registered builder. Home left the stored index at 2, so the
  // same level comes up.
  ASSERT_TRUE(SceneManager::LoadNow("Boss Mode"));
  Step();
  // Called without winning first: Next itself does not ask whether the level was completed. It
  // reports the old index, 2, and stores 3 before the scene changes.
  Boss()->Next();
  EXPECT_EQ(CountOf(Events(), "BossModeNext2"), 1) << "the index of the level just played";
  EXPECT_EQ(GlobalValues::BossLevelIndex(), 3);
  Step();
  EXPECT_EQ(ActiveScene(), "Boss Mode");
  EXPECT_EQ(Boss()->bossLevelIndex, 3);
  EXPECT_EQ(Boss()->txtInstruction->text, "instruction 3");

  // Four levels have indices 0 to 3, so from 3 there is no following one. The stored index must
  // stay in range, or the next visit would fall back to level 0.
  Boss()->Next();  // after the last level
  Step();
  EXPECT_EQ(ActiveScene(), "Start");
  EXPECT_EQ(GlobalValues::BossLevelIndex(), 3) << "nothing stored: the last level is replayed next time";
  EXPECT_EQ(CountOf(Events(), "BossModeNext3"), 1);
}

TEST_F(BossTest, ASavedIndexOutsideTheLevelsPlaysLevelZeroAndSaysSo) {
  // With three levels the valid indices are 0 to 2. The values cover one below the range, the
  // first one past it and one far beyond.
  for (int saved : {-1, 3, 99}) {
    SCOPED_TRACE(saved);
    Debug::ClearLines();
    GlobalValues::SetBossLevelIndex(saved);
    Build();
    EXPECT_EQ(Boss()->bossLevelIndex, 0);
    EXPECT_EQ(Boss()->txtInstruction->text, "instruction 0");
    EXPECT_TRUE(Debug::Contains("saved boss level index " + std::to_string(saved) + " is outside the 3 boss levels"));
  }
}

TEST_F(BossTest, SurvivalAndHuntingLevelsAreWonAlike) {
  // One scene holds three levels of different types; the loop picks among them by storing the
  // index before each load. The None entry shows that the win rests on the deaths and not on a
  // particular type.
  Build({.types = {LevelType::Survival, LevelType::Hunting, LevelType::None}});
  int paid = 0;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    GlobalValues::SetBossLevelIndex(i);
    ASSERT_TRUE(SceneManager::LoadNow("Boss Mode"));
    Step();
    Boss()->StartGame();
    Step();
    for (CreatureAI* e : Enemies()) Kill(e);
    RunFor(6.1f);
    // Coins carry over from level to level, so the expected balance is a running sum: 100, then
    // 300, then 600.
    paid += 100 * (i + 1);
    EXPECT_TRUE(Shown("Panels/CompletePanel"));
    EXPECT_EQ(Coins(), paid);
  }
}

TEST_F(BossTest, MusicFollowsTheSavedSwitchFromTheStart) {
  for (int music : {0, 1}) {
    Settings::SetInt(SaveKeys::kMusic, music);
    Build();
    // The switch is stored as 0 or 1 and doubles as the expected volume. It is read at set-up,
    // hence the new Build in each pass.
    EXPECT_EQ(Boss()->gameMusic->volume, float(music));
  }
}

TEST_F(BossTest, PauseAndResumeRaiseTheScenesListenersAndReportTheLevel) {
  GlobalValues::SetBossLevelIndex(1);
  Build();
  Boss()->Pause();
  // Checked without a Step, so the listeners must run inside the call. The events carry the suffix
  // 1 because the stored index was set before the scene was built.
  EXPECT_TRUE(Shown("Panels/PausePanel"));
  Boss()->Resume();
  EXPECT_FALSE(Shown("Panels/PausePanel"));
  std::vector<std::string> e = Events();
  EXPECT_EQ(CountOf(e, "BossModePause1"), 1);
  EXPECT_EQ(CountOf(e, "BossModeResume1"), 1);
}

}  // namespace

// The quest controller: which quest starts, completion and its pay, unlocks, the countdown and
// failure, the health top-up and the Free-mode rules.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "platform/core/debug.h"
#include "platform/core/time.h"
#include "platform/kit/enemy_ai.h"
#include "support/story_fixture.h"

using namespace engine;

namespace {

// Builds a small story world from a set of options, drives the quest controller by writing its
// counters and fields directly, and reads the outcome from panels, labels, saved settings and
// coins. Goals are judged only when a test calls CheckQuestProgress, while delayed effects need
// RunFor to let game time pass. The start rules run as a table of saves through one parameterized
// test, and the other rules have a test each on the same fixture. A test that needs several worlds
// calls Engine::Reset before it builds the next one.
struct StartCase {
  const char* what;
  int saved;
  int tutorial;
  int quests;
  int wantQuest;
  int wantSaved;
  const char* wantName;  // QuestName after start
  bool wantInstructions;
  bool wantTutorialPanel;
};

// Gtest prints a parameter it cannot print as raw bytes; this one is known by what it shows.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

// "a saved quest is loaded" -> "ASavedQuestIsLoaded", a name gtest accepts.
std::string CaseName(const char* what) {
  // Other characters are dropped and only raise the flag, so a run such as ": " counts as one word
  // break and digits stay: "story: quest 0" becomes "StoryQuest0". Two rows that differ only in
  // punctuation would get the same name, which gtest rejects within a suite.
  std::string name;
  bool upper = true;
  for (const char* p = what; *p; ++p) {
    // The cast matters because isalnum and toupper are undefined for a negative char.
    if (!std::isalnum(static_cast<unsigned char>(*p))) {
      upper = true;
      continue;
    }
    name += upper ? char(std::toupper(static_cast<unsigned char>(*p))) : *p;
    upper = false;
  }
  return name;
}

class QuestStartTest : public StoryTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(QuestStartTest, PicksTheQuestFromTheSave) {
  const StartCase& c = GetParam();
  StoryOptions o;
  o.savedQuest = c.saved;
  o.tutorial = c.tutorial;
  o.quests = c.quests;
  Build(o);
  EXPECT_EQ(qm->currentQuest, c.wantQuest);
  // No row expects -99, so a key that was never written fails here instead of passing as quest 0.
  EXPECT_EQ(Settings::GetInt(SaveKeys::kCurrentQuest, -99), c.wantSaved);
  EXPECT_EQ(qm->QuestName->text, c.wantName);
  EXPECT_EQ(qm->tutorialPnlInLevel->activeSelf(), c.wantInstructions);
  EXPECT_EQ(qm->tutorialPnl->activeSelf(), c.wantTutorialPanel);
  if (!c.wantTutorialPanel) {
    EXPECT_TRUE(qm->Quests[size_t(c.wantQuest)].Quest->activeSelf());
    // An empty name marks the row that opens on the instructions, where no objective is expected
    // yet. Otherwise the objective carries the index while the name counts from one: quest 3 reads
    // "objective 3" and "4/30".
    if (std::string(c.wantName) != "") {
      EXPECT_EQ(qm->QuestDiscription->text, "objective " + std::to_string(c.wantQuest));
    }
  }
}

// Valid indices for 30 quests are 0 to 29, so 30 is the first one out of range. It, 99 and -4 all
// start quest 0 and are also saved back as 0.
INSTANTIATE_TEST_SUITE_P(
    Saves, QuestStartTest,
    ::testing::Values(StartCase{"fresh story: quest 0 with its instructions, not loaded", 0, 1, 30, 0, 0, "", true,
                                false},
                      StartCase{"a saved quest is loaded", 3, 1, 30, 3, 3, "4/30", false, false},
                      StartCase{"a number equal to the count starts over at 0", 30, 1, 30, 0, 0, "1/30", false, false},
                      StartCase{"a number far past the story", 99, 1, 30, 0, 0, "1/30", false, false},
                      StartCase{"a negative number", -4, 1, 30, 0, 0, "1/30", false, false},
                      StartCase{"the first-run tutorial runs instead", 3, 0, 30, 3, 3, "", false, true}),
    [](const auto& info) { return CaseName(info.param.what); });

TEST_F(StoryTest, TheQuestCompletesOnTheReportThatMeetsTheLastGoalAndOnlyOnce) {
  StoryOptions o;
  o.goals.EnemyKillInLevel = 1;
  o.goals.EatsInLevel = 2;
  o.goals.DropCountInLevel = 1;
  o.goals.FindsInLevel = 1;
  o.goals.CheckPointsInLevel = 1;
  Build(o);
  const int coins = Coins();
  // One counter after another; every report before the last leaves the quest open.
  std::vector<std::function<void()>> steps = {[&] { qm->enemyDead = 1; }, [&] { gp->EatCount = 2; },
                                              [&] { gp->DropCount = 1; }, [&] { gp->FindCount = 1; },
                                              [&] { gp->CheckPoint = 1; }};
  // The expected value is true only for the last index, 4, so the first four reports must leave
  // the quest open even though their own goals are met.
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i]();
    qm->CheckQuestProgress();
    EXPECT_EQ(qm->isCompleted, i + 1 == steps.size()) << "after counter " << i;
  }
  // The routine's first step ran inside the report: counters are reset, panels shut.
  EXPECT_EQ(gp->EatCount, 0);
  EXPECT_EQ(qm->enemyDead, 0);
  EXPECT_FALSE(qm->AllControls->activeSelf());
  // Counting routines catches a second celebration at once, before it could show up as coins.
  const size_t routines = Engine::RoutineCount();
  qm->CheckQuestProgress();
  EXPECT_EQ(Engine::RoutineCount(), routines) << "a second report must not start a second celebration";

  // The two runs straddle the five-second wait: the panel is still shut at 4.9 s and open at 5.1
  // s.
  RunFor(4.9f);
  EXPECT_FALSE(qm->SuccessPanel->activeSelf());
  RunFor(0.2f);
  EXPECT_TRUE(qm->SuccessPanel->activeSelf());
  EXPECT_EQ(Coins(), coins + 200);
  EXPECT_EQ(qm->currentScore, 200);
  EXPECT_EQ(qm->score->text, "200");
  EXPECT_EQ(qm->QuestDiscription->text, "LEVEL UP");
  EXPECT_FALSE(qm->pauseBtn->interactable);
  EXPECT_EQ(player->tag(), "Untagged");
  EXPECT_EQ(Settings::GetInt(SaveKeys::kCurrentQuest, -1), 3) << "the completed number stays until NextQuest";
  // This brings the total to 11.1 s, long enough for a second five-second wait to pay another 200
  // if one were running.
  RunFor(6.f);
  EXPECT_EQ(Coins(), coins + 200) << "paid once";

  qm->NextQuest();
  EXPECT_EQ(Settings::GetInt(SaveKeys::kCurrentQuest, -1), 4);
  EXPECT_FALSE(qm->SuccessPanel->activeSelf());
  EXPECT_EQ(Time::timeScale, 1.f);
}

TEST_F(StoryTest, TheLastQuestEndsTheStoryWithAThousandCoins) {
  StoryOptions o;
  o.savedQuest = 29;
  Build(o);
  // Adding the difference sets the balance to exactly 1500 whatever the world started with, so the
  // reward of 1000 must give 2500.
  Currency::Add(SaveKeys::kCoins, 1500 - Coins());
  qm->CheckQuestProgress();  // every goal is 0: met at the first report
  RunFor(5.1f);
  EXPECT_TRUE(qm->QuestEndPanel->activeSelf());
  EXPECT_FALSE(qm->SuccessPanel->activeSelf());
  EXPECT_EQ(qm->GameEndScore->text, "2500");
  EXPECT_EQ(Coins(), 2500);
  EXPECT_EQ(qm->currentScore, 0) << "the 1000 are not part of the quest's score";
  EXPECT_EQ(Settings::GetInt(SaveKeys::kCurrentQuest, -1), 0);
  EXPECT_EQ(Settings::GetInt(SaveKeys::kGameEnd, 0), 1);
}

TEST_F(StoryTest, ProgressUnlocksTheSecondCharacterFromQuestFiveAndTheThirdFromQuestTen) {
  struct Case {
    int quest;
    int p2, p3;
  };
  // The pairs sit on either side of each threshold: 4 and 5 for the second character, 9 and 10 for
  // the third.
  for (Case c : {Case{4, 0, 0}, Case{5, 1, 0}, Case{9, 1, 0}, Case{10, 1, 1}}) {
    Engine::Reset();
    // A fresh save for each round matters because the unlocks are stored there: the flag set at
    // quest 5 would otherwise let quest 9 pass without unlocking anything.
    Save::OpenInMemory();
    StoryOptions o;
    o.savedQuest = c.quest;
    o.goals.EatsInLevel = 5;  // a report that does not complete the quest
    Build(o);
    qm->CheckQuestProgress();
    EXPECT_FALSE(qm->isCompleted);
    EXPECT_EQ(Settings::GetInt(SaveKeys::kActiveP2, 0), c.p2) << "quest " << c.quest;
    EXPECT_EQ(Settings::GetInt(SaveKeys::kActiveP3, 0), c.p3) << "quest " << c.quest;
  }
}

TEST_F(StoryTest, TheCountdownShowsTheRoundedUpTimeAndFailsTheQuestOnce) {
  // The expected texts fit adding one second, dropping the fraction and holding the result at
  // zero: 125 becomes 126 s, or 02:06, and -0.3 becomes 0.7, or 00:00. A whole number therefore
  // reads one higher, as 0 does.
  EXPECT_EQ(QuestManager::FormatTime(9.5f), "00:10");
  EXPECT_EQ(QuestManager::FormatTime(59.2f), "01:00");
  EXPECT_EQ(QuestManager::FormatTime(-0.3f), "00:00");
  EXPECT_EQ(QuestManager::FormatTime(0.f), "00:01");
  EXPECT_EQ(QuestManager::FormatTime(-5.f), "00:00");
  EXPECT_EQ(QuestManager::FormatTime(125.f), "02:06");

  Build({});
  qm->time = 1.5f;
  qm->timerIsRunning = true;
  // About 0.9 s is left after this run, which shows as 00:01. The next two seconds overshoot the
  // end, and the time must still read exactly 0.
  RunFor(0.6f);
  EXPECT_EQ(qm->timeText->text, "00:01");
  RunFor(2.f);
  EXPECT_FALSE(qm->timerIsRunning);
  EXPECT_EQ(qm->time, 0.f);
  EXPECT_TRUE(qm->isFailed);
  EXPECT_TRUE(qm->FailurePanel->activeSelf());
  EXPECT_EQ(Debug::Count("Time has run out!"), 1u);
  // The label is compared with what it showed at failure, so a second QuestFail and another second
  // of play must leave it alone.
  const std::string shown = qm->timeText->text;
  qm->QuestFail();
  RunFor(1.f);
  EXPECT_EQ(qm->timeText->text, shown);
  EXPECT_EQ(player->tag(), "Untagged");
}

TEST_F(StoryTest, LoadingAQuestTopsHealthUpByFiftyCappedAtTheMaximum) {
  struct Case {
    int health, max, want;
  };
  // 149 + 50 = 199 stays just under the cap, 150 + 50 lands on it, and 180 + 50 = 230 is cut to
  // 200.
  for (Case c : {Case{10, 200, 60}, Case{180, 200, 200}, Case{149, 200, 199}, Case{150, 200, 200}}) {
    Engine::Reset();
    StoryOptions o;
    o.health = c.health;
    o.maxHealth = c.max;
    Build(o);
    EXPECT_EQ(status->health, c.want) << c.health << " of " << c.max;
  }
}

TEST_F(StoryTest, FreeModeNeverCompletesAndTheTutorialPanelHoldsCompletionBack) {
  StoryOptions o;
  o.freeMode = true;
  Build(o);
  EXPECT_EQ(qm->QuestDiscription->text, "SURVIVE");
  EXPECT_TRUE(qm->freeMode->activeSelf());
  qm->currentScore = 50;
  // With no goals set, this report would complete a story quest, as the second half of the test
  // shows, so free mode alone keeps it open. The same report copies the score to its label.
  qm->CheckQuestProgress();
  EXPECT_FALSE(qm->isCompleted);
  EXPECT_EQ(qm->CurrentScore->text, "50");

  Engine::Reset();
  Build({});
  // A report made while the panel is open has no lasting effect: completion comes from the next
  // report after it closes.
  qm->tutorialPnl->SetActive(true);
  qm->CheckQuestProgress();
  EXPECT_FALSE(qm->isCompleted);
  qm->tutorialPnl->SetActive(false);
  qm->CheckQuestProgress();
  EXPECT_TRUE(qm->isCompleted);
}

TEST_F(StoryTest, UntaggingThePlayerStopsEveryEnemysChase) {
  Build({});
  auto* ai = With<EnemyAIC>("Beetle");
  ai->gameObject()->SetTag("Enemy");
  ai->gameObject()->transform()->SetPosition({3, 1, 0});
  Step(2);
  // The chase must have begun, or the checks below would pass on an enemy that never followed
  // anyone.
  ASSERT_TRUE(ai->followTarget);
  qm->TagPlayer(false);
  // No frame runs between the call and this check, so TagPlayer itself has to drop the target. The
  // five frames after it then give the enemy time to look again.
  EXPECT_FALSE(ai->followTarget);
  Step(5);
  EXPECT_FALSE(ai->followTarget) << "an untagged player is not picked up again";
  qm->TagPlayer(true);
  EXPECT_EQ(player->tag(), "Player");
}

}  // namespace

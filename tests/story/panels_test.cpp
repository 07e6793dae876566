// The story's panels: pause and resume, the revive offer (coins, a video, no), the doubled reward,
// special attacks and power refills for videos, retry and home, the shop and rating; and that a
// completed quest can no longer hurt the spider.

#include <gtest/gtest.h>

#include "platform/core/debug.h"
#include "platform/core/time.h"
#include "platform/kit/enemy_ai.h"
#include "platform/physics/character_controller.h"
#include "story/quest_guidance.h"
#include "support/story_fixture.h"
#include "world/timer.h"

using namespace engine;

namespace {

// Calls the quest controller's panel methods directly and reads what follows in the panels, the
// coins, the player's tag and the time scale. Tests that involve ads build with services on, make
// a request, then close the ad with CloseAd; the reward arrives only after that close. Most revive
// tests start from Kill, which leaves the quest failed with the offer open. The time scale, the
// saved settings and the static QuestManager::ins are shared by everything here, so loops over
// cases reset the engine and reopen the save, and a test that reloads the scene must fetch the
// controller again.
class PanelsTest : public StoryTest {
 protected:
  // The player closes the full-screen ad: watched to its end, or as soon as it may be closed.
  static void CloseAd(bool toTheEnd = true) {
    std::string why;
    // The two ways differ in what they earn: an interstitial rewards its close either way, a
    // rewarded video only when it was watched to the end.
    if (toTheEnd) ASSERT_TRUE(AdNetwork::FinishFullScreenAd(&why)) << why;
    else RunFor(0.6f);
    ASSERT_TRUE(AdNetwork::CloseFullScreenAd(&why)) << why;
    // The reward is handled after the close, so two frames pass before the caller reads any
    // result.
    Step(2);
  }
  static bool AdShowing() {
    // A request made just before needs a frame to bring the ad up, so asking this question also
    // moves the game on by one frame.
    Step();
    return AdNetwork::FullScreen().has_value();
  }

  // A scorpion that has the spider in its claws.
  GameObject* Biter(float damage = 10) {
    GameObject* e = Obj("Scorpion");
    e->SetTag("Enemy");
    e->transform()->SetPosition({0, 1, 1.2f});
    auto* cc = e->AddComponent<CharacterController>();
    cc->radius = 0.3f;
    cc->height = 0.6f;
    auto* ai = e->AddComponent<EnemyAIC>();
    ai->attackDamage = int(damage);
    ai->attackInterval = 0.5f;
    // The scorpion stands within reach and does not walk, so damage depends on the bite interval
    // and not on its path, and its position can be compared exactly.
    ai->speed = 0;
    return e;
  }

  // Scenes to load by name: the story scene again (as built here) and an empty main menu.
  void Scenes(const StoryOptions& o) {
    // Loading by name needs both an entry in this list and a builder. The empty builders are
    // enough for scenes where only the name is checked.
    SceneManager::SetSceneList({"PanelsTest", "MainMenu", "Loading", "GamePlay"});
    SceneManager::RegisterBuilder("PanelsTest", [] {});
    SceneManager::RegisterBuilder("MainMenu", [] {});
    SceneManager::RegisterBuilder("Loading", [] {});
    // The options are captured by copy, so a retry builds the same story even if the caller's own
    // options change later.
    SceneManager::RegisterBuilder("GamePlay", [this, o] { BuildObjects(o); });
    ASSERT_TRUE(SceneManager::LoadNow("PanelsTest"));
  }
};

TEST_F(PanelsTest, PauseFreezesTheGameHidesTheControlsAndResumeUndoesIt) {
  StoryOptions o;
  o.services = true;
  Build(o);
  GameObject* scorpion = Biter();
  RunFor(1.f);
  // Health is noted after the first bites and compared twice: it must be unchanged after the pause
  // and lower again after play resumes. Without that last check, a scorpion that had stopped for
  // good would pass too.
  const int bitten = status->health;
  ASSERT_LT(bitten, 200) << "the scorpion is at work";
  const Vector3 at = scorpion->transform()->position();

  qm->Pause();
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_TRUE(qm->pausePanel->activeSelf());
  EXPECT_FALSE(qm->AllControls->activeSelf());
  EXPECT_FALSE(qm->mapPnl->activeSelf());
  EXPECT_FALSE(qm->pauseBtn->interactable);
  EXPECT_EQ(Count("StoryModePause"), 1);
  // Frames go on for three seconds at a time scale of 0, six bite intervals in normal play.
  RunFor(3.f);
  EXPECT_EQ(status->health, bitten) << "nothing bites under the pause panel";
  EXPECT_EQ(scorpion->transform()->position(), at);

  qm->Resume();
  EXPECT_EQ(Time::timeScale, 1.f);
  EXPECT_FALSE(qm->pausePanel->activeSelf());
  EXPECT_TRUE(qm->AllControls->activeSelf());
  EXPECT_TRUE(qm->mapPnl->activeSelf());
  EXPECT_TRUE(qm->pauseBtn->interactable);
  EXPECT_EQ(Count("StoryModeResume"), 1);
  RunFor(1.f);
  EXPECT_LT(status->health, bitten);
}

TEST_F(PanelsTest, EscapeWhichIsAlsoTheBackKeyPausesAndResumesOnlyAGameInPlay) {
  Build({});
  // One step down and one step up make a single press, so each call toggles the pause at most
  // once.
  auto escape = [] {
    Hold(KeyCode::Escape);
    Step();
    Hold(KeyCode::Escape, false);
    Step();
  };
  escape();
  EXPECT_TRUE(qm->pausePanel->activeSelf());
  EXPECT_EQ(Time::timeScale, 0.f);
  escape();
  EXPECT_FALSE(qm->pausePanel->activeSelf());
  EXPECT_EQ(Time::timeScale, 1.f);

  // Not over a frozen game (a level timer ran out), an offer, or a failed quest.
  Time::timeScale = 0.f;
  escape();
  EXPECT_FALSE(qm->pausePanel->activeSelf());
  Time::timeScale = 1.f;
  // With the time scale back at 1, hidden controls are now the only sign that an offer is open,
  // and that alone must block the pause.
  qm->AllControls->SetActive(false);
  escape();
  EXPECT_FALSE(qm->pausePanel->activeSelf());
  qm->AllControls->SetActive(true);
  qm->QuestFail();
  // QuestFail is followed by showing the controls again, so that the failed state is the only
  // thing left to refuse Escape.
  qm->AllControls->SetActive(true);
  escape();
  EXPECT_FALSE(qm->pausePanel->activeSelf());
  EXPECT_EQ(Time::timeScale, 1.f);
}

// One balance before the revive and what must remain after it. A case that is not revived keeps
// its coins and stays at 0 health.
struct CashCase {
  const char* what;
  int coins;
  int maxHealth;
  bool revived;
  int coinsAfter;
  int healthAfter;
};

class CashReviveTest : public PanelsTest, public ::testing::WithParamInterface<CashCase> {};

TEST_P(CashReviveTest, ReviveForFiveHundredCoins) {
  const CashCase& c = GetParam();
  Currency::Add(SaveKeys::kCoins, c.coins, "test");
  StoryOptions o;
  o.maxHealth = c.maxHealth;
  o.health = c.maxHealth;
  o.goals.EatsInLevel = 1;  // a quest still to do
  Build(o);
  Kill();
  ASSERT_TRUE(qm->isFailed);
  ASSERT_TRUE(qm->RevivePnl->activeInHierarchy()) << "a dead spider is offered a revive";
  ASSERT_FALSE(qm->AllControls->activeSelf());
  // Here true asks for the revive paid with coins. With too few, the same call opens the shop and
  // leaves the spider dead, so callers cannot assume that it revives.
  qm->RevivePlayer(true);
  EXPECT_EQ(Coins(), c.coinsAfter);
  EXPECT_EQ(status->health, c.healthAfter);
  EXPECT_EQ(status->dead, !c.revived);
  EXPECT_EQ(player->activeSelf(), c.revived);
  EXPECT_EQ(qm->isFailed, !c.revived);
  if (c.revived) {
    EXPECT_FALSE(qm->FailurePanel->activeSelf()) << "play goes on without the failure panel";
    EXPECT_TRUE(qm->AllControls->activeSelf());
    EXPECT_EQ(player->tag(), "Player");
    EXPECT_EQ(status->mana, 80.f) << "10 + 70";
    EXPECT_EQ(Currency::Ledger(SaveKeys::kCoins).back().reason, "revive");
  } else {
    EXPECT_TRUE(qm->IAPCanvas->activeSelf()) << "the shop instead";
    EXPECT_FALSE(qm->MainCanvas->activeSelf());
    EXPECT_TRUE(qm->RevivePnl->activeInHierarchy()) << "the offer waits for the way back";
  }
}

// 499 and 500 lie on either side of the price. With a maximum of 300 the full 210 health shows; in
// the last case 700 - 500 leaves 200 coins, and the maximum cuts 210 to 200.
INSTANTIATE_TEST_SUITE_P(Coins, CashReviveTest,
                         ::testing::Values(CashCase{"499 coins: the shop", 499, 300, false, 499, 0},
                                           CashCase{"500 coins: 210 health", 500, 300, true, 0, 210},
                                           CashCase{"210 is capped at the maximum", 700, 200, true, 200, 200}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(PanelsTest, AVideoReviveHealsOneTwentyAndFortyAndTheSpiderCanDieAndReviveAgain) {
  StoryOptions o;
  o.services = true;
  o.maxHealth = 300;
  o.health = 300;
  o.goals.EatsInLevel = 1;
  Build(o);
  // With the countdown stopped, 42 is only a marker: a revive that restarted the countdown would
  // change it.
  qm->time = 42.f;  // the controller's countdown, stopped
  // Set before the death, so that the spider leaves a body behind and the revive has one to
  // remove.
  status->deathBody = Template("Body");
  Kill();
  ASSERT_TRUE(GameObject::Find("Body(Clone)"));
  // The flags are raised and the pause button is hidden by hand, as a death in mid-action might
  // leave them. Otherwise the checks after the revive would pass without anything having been
  // reset.
  animator->SetBool("hurt", true);
  animator->SetBool("isRunning", true);
  qm->pauseBtn->gameObject()->SetActive(false);

  // The number picks the reward: 1 revives, 2 doubles the coins, 3 adds attacks. All three are
  // counted under the same event name, which is why a revive raises the double reward count.
  qm->WatchVideoForReviveAndReward(1);
  EXPECT_EQ(Count("StoryModeDoubleRewardVideo"), 1);
  ASSERT_TRUE(AdShowing());
  EXPECT_TRUE(status->dead) << "nothing before the ad is closed";
  CloseAd(false);  // an interstitial rewards its close, watched to the end or not
  EXPECT_FALSE(status->dead);
  EXPECT_EQ(status->health, 120);
  // 10 + 40, where the revive for coins gives 10 + 70.
  EXPECT_EQ(status->mana, 50.f);
  EXPECT_TRUE(player->activeSelf());
  EXPECT_EQ(player->tag(), "Player");
  for (const char* b : {"isRunning", "hurt", "isEating", "jump"}) EXPECT_FALSE(animator->GetBool(b)) << b;
  EXPECT_TRUE(qm->pauseBtn->gameObject()->activeSelf());
  EXPECT_TRUE(qm->pauseBtn->interactable);
  EXPECT_FALSE(qm->timerIsRunning);
  EXPECT_EQ(qm->time, 42.f) << "the countdown is not restarted";
  EXPECT_EQ(Coins(), 0);
  EXPECT_FALSE(GameObject::Find("Body(Clone)")) << "no body of its own left beside it";

  // The next death counts as the first did.
  Kill();
  EXPECT_TRUE(qm->isFailed);
  EXPECT_FALSE(player->activeSelf());
  EXPECT_TRUE(qm->RevivePnl->activeInHierarchy());
  EXPECT_EQ(Count("level_fail_StoryMode3"), 2);
}

TEST_F(PanelsTest, AReviveAfterTheGoalsWereMetWhileTheSpiderLayDeadCompletesTheQuest) {
  Currency::Add(SaveKeys::kCoins, 500, "test");
  StoryOptions o;
  o.goals.EnemyKillInLevel = 1;
  Build(o);
  Kill();
  qm->CountEnemyDead();  // its companion finished the last scorpion
  // The only goal is now met, but a failed quest does not complete, so the progress made meanwhile
  // has to wait.
  qm->CheckQuestProgress();
  EXPECT_FALSE(qm->isCompleted);
  // The revive must check the progress again by itself. No further kill is coming that would do
  // it, and the quest would stay open for good.
  qm->RevivePlayer(true);
  EXPECT_TRUE(qm->isCompleted);
}

TEST_F(PanelsTest, DoublingAfterOneHundredFiftyCollectedCoinsAddsThreeHundredFiftyAndShowsSevenHundred) {
  StoryOptions o;
  o.services = true;
  o.goals.EatsInLevel = 1;
  Build(o);
  // Three times 50 goes to both the score and the wallet, giving 150. Completing the quest adds
  // 200, which makes the 350 read below.
  for (int i = 0; i < 3; ++i) qm->AddScore(50, Currency::Add(SaveKeys::kCoins, 50, "story"));
  gp->EatCount = 1;
  qm->CheckQuestProgress();
  // The success panel does not come up at once on completion; 5.1 seconds are enough for it to
  // appear.
  RunFor(5.1f);
  ASSERT_TRUE(qm->SuccessPanel->activeSelf());
  ASSERT_TRUE(qm->DblRwrd->activeSelf());
  EXPECT_EQ(qm->score->text, "350");
  EXPECT_EQ(Coins(), 350);

  // The reward equals what this quest has earned so far, so 350 more makes 700 in the wallet, in
  // both scores and on the panel. The button then goes away, so the same reward cannot be asked
  // for twice.
  qm->WatchVideoForReviveAndReward(2);
  EXPECT_EQ(Count("StoryModeDoubleRewardVideo"), 1);
  CloseAd();
  EXPECT_EQ(Coins(), 700);
  EXPECT_EQ(qm->TotalScore, 700);
  EXPECT_EQ(qm->currentScore, 700);
  EXPECT_EQ(qm->score->text, "700");
  EXPECT_FALSE(qm->DblRwrd->activeSelf());
  EXPECT_EQ(Currency::Ledger(SaveKeys::kCoins).back().amount, 350);
  EXPECT_EQ(Currency::Ledger(SaveKeys::kCoins).back().reason, "double reward");
}

TEST_F(PanelsTest, AVideoThatCannotBeShownGrantsNothingAndTheLastRequestsRewardComesOnce) {
  StoryOptions o;
  o.services = true;
  o.adOverrides = {"close_reports=3"};
  Build(o);
  // The score is set directly and the wallet stays at 0, so doubling pays exactly 200 coins and
  // brings the score to 400. The button is shown by hand because no quest was completed here.
  qm->currentScore = 200;
  qm->DblRwrd->SetActive(true);
  attack->AttackCount = 0;
  Kill();

  // Offline: the requests are reported, nothing is shown and nothing is granted.
  Device::SetInternetReachability(NetworkReachability::NotReachable);
  // Both requests are counted although no ad can be shown. Neither may stay pending, or the close
  // of a later ad would also revive the spider or add attacks.
  qm->WatchVideoForReviveAndReward(1);
  qm->WatchVideoForReviveAndReward(3);
  RunFor(1.f);
  EXPECT_EQ(Count("StoryModeDoubleRewardVideo"), 2);
  EXPECT_FALSE(AdShowing());
  EXPECT_TRUE(status->dead);
  EXPECT_TRUE(qm->RevivePnl->activeInHierarchy()) << "the offer stays open";
  EXPECT_EQ(attack->AttackCount, 0);

  // Back online, a request for the doubled coins: its close (reported three times) doubles once.
  Device::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  qm->WatchVideoForReviveAndReward(2);
  ASSERT_TRUE(AdShowing());
  // Three close reports must pay once: a reward for each would leave more than 200 coins.
  CloseAd();
  EXPECT_EQ(Coins(), 200);
  EXPECT_EQ(qm->currentScore, 400);
  EXPECT_TRUE(status->dead) << "not the earlier revive";
  EXPECT_EQ(attack->AttackCount, 0) << "nor the earlier attacks";
  EXPECT_EQ(Count("StoryModeDoubleRewardVideo"), 3);
}

// The two modes differ only in whether the new count reaches the save, so savedAfter is the one
// expected value that varies.
struct AttacksCase {
  const char* what;
  bool freeMode;
  int savedAfter;  // "AttackCount" after the reward
};

class AttacksTest : public PanelsTest, public ::testing::WithParamInterface<AttacksCase> {};

TEST_P(AttacksTest, GetAttacksAddsTwo) {
  const AttacksCase& c = GetParam();
  StoryOptions o;
  o.freeMode = c.freeMode;
  o.savedAttacks = 5;  // what an earlier story quest left
  Build(o);
  // The count in play starts at 0 in both modes, whatever was saved. In Free mode the save then
  // gets 5, a value the reward would not produce, so finding 5 afterwards shows that nothing was
  // written.
  attack->AttackCount = 0;
  Settings::SetInt(SaveKeys::kAttackCount, 0);
  if (c.freeMode) Settings::SetInt(SaveKeys::kAttackCount, 5);
  // These three lines set up the state of an open offer: panel shown, controls hidden, player
  // untagged. GetAttacks has to undo all of it.
  qm->watchVideoPnl->SetActive(true);
  qm->AllControls->SetActive(false);
  qm->TagPlayer(false);
  qm->GetAttacks();
  EXPECT_EQ(attack->AttackCount, 2);
  EXPECT_EQ(qm->AttacksLeft->text, "2");
  EXPECT_EQ(Settings::GetInt(SaveKeys::kAttackCount, -1), c.savedAfter);
  EXPECT_FALSE(qm->watchVideoPnl->activeSelf());
  EXPECT_TRUE(qm->AllControls->activeSelf());
  EXPECT_TRUE(qm->mapPnl->activeSelf());
  EXPECT_EQ(player->tag(), "Player");
}

INSTANTIATE_TEST_SUITE_P(Modes, AttacksTest,
                         ::testing::Values(AttacksCase{"a story quest saves the count", false, 2},
                                           AttacksCase{"Free mode saves nothing", true, 5}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(PanelsTest, DecliningTheAttacksOrTheReviveLeavesTheOfferForTheGameOrTheFinalPanel) {
  Build({});
  qm->watchVideoPnl->SetActive(true);
  qm->AllControls->SetActive(false);
  qm->TagPlayer(false);
  // Declining restores the game just as accepting does, only without the attacks. Skipping the tag
  // would leave a player that tag checks no longer recognise.
  qm->NowatchVideo();
  EXPECT_FALSE(qm->watchVideoPnl->activeSelf());
  EXPECT_TRUE(qm->AllControls->activeSelf());
  EXPECT_EQ(player->tag(), "Player");

  for (bool freeMode : {false, true}) {
    Engine::Reset();
    Save::OpenInMemory();
    // One coin short of the price. In a story quest the button still works, since it leads to the
    // shop; in Free mode it is disabled.
    Currency::Add(SaveKeys::kCoins, 499, "test");
    StoryOptions o;
    o.freeMode = freeMode;
    Build(o);
    // The score gets a value no event here would give, so the text on the failure panel must come
    // from it.
    qm->currentScore = 150;
    Kill();
    EXPECT_EQ(qm->ReviveWithCash->interactable, !freeMode) << "in Free mode only with 500 coins";
    // Only the offer closes. The failure panel around it stays with the final score, and the quest
    // remains failed.
    qm->DoNotRevive();
    EXPECT_FALSE(qm->RevivePnl->activeSelf());
    EXPECT_TRUE(qm->FailurePanel->activeSelf());
    EXPECT_EQ(qm->YouDiedPanel->activeSelf(), freeMode);
    EXPECT_TRUE(qm->isFailed);
    EXPECT_EQ(qm->scoreOnFail->text, "150");
  }

  Engine::Reset();
  Save::OpenInMemory();
  // Exactly the price is enough to enable the button in Free mode.
  Currency::Add(SaveKeys::kCoins, 500, "test");
  StoryOptions o;
  o.freeMode = true;
  Build(o);
  Kill();
  EXPECT_TRUE(qm->ReviveWithCash->interactable);
}

TEST_F(PanelsTest, RetryAfterAFailureInQuestSevenStartsQuestSevenAndHomeKeepsTheSavedNumber) {
  StoryOptions o;
  o.services = true;
  o.savedQuest = 7;
  // Services and scenes are set up one by one here, because RetryQuest loads GamePlay by name and
  // the scene must be registered before that.
  StartServices();
  Scenes(o);
  Settings::SetInt(SaveKeys::kCurrentQuest, 7);
  // The tutorial is marked as done, so that the reloaded scene starts the saved quest and not the
  // first-run tutorial.
  Settings::SetInt(SaveKeys::kTutorial, 1);
  BuildObjects(o);
  Step(1);
  Kill();
  Currency::Add(SaveKeys::kCoins, 100, "kill");
  qm->RetryQuest();
  EXPECT_FALSE(qm->FailurePanel->activeSelf());
  Step(2);
  ASSERT_EQ(SceneManager::GetActiveScene().name(), "GamePlay");
  // The scene was loaded anew, so the controller is read through QuestManager::ins and not through
  // the pointer from before the retry.
  ASSERT_NE(QuestManager::ins.get(), nullptr);
  EXPECT_EQ(QuestManager::ins->currentQuest, 7);
  // Quests are counted from 0 inside and from 1 on screen, so quest 7 reads as 8.
  EXPECT_EQ(QuestManager::ins->QuestName->text, "8/30");
  EXPECT_FALSE(QuestManager::ins->isFailed);
  EXPECT_EQ(Coins(), 100) << "coins earned stay earned";
  EXPECT_EQ(Count("Restart"), 1);

  // Completed, then home: the next story start plays the same quest.
  qm = QuestManager::ins.get();
  // The options set no goals, so the first check of progress completes the quest.
  qm->CheckQuestProgress();
  RunFor(5.1f);
  ASSERT_TRUE(qm->SuccessPanel->activeSelf());
  // Frozen on purpose, to show that going home sets the time scale back to 1; otherwise the menu
  // would start with time standing still.
  Time::timeScale = 0.f;
  qm->GotoHome();
  EXPECT_EQ(Time::timeScale, 1.f);
  EXPECT_FALSE(qm->SuccessPanel->activeSelf());
  Step(2);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "MainMenu");
  // Still 7: completing a quest and going home does not move the saved number on to 8.
  EXPECT_EQ(Settings::GetInt(SaveKeys::kCurrentQuest, -1), 7);
  EXPECT_EQ(Count("GamePlayToHome"), 1);
}

TEST_F(PanelsTest, RetryInFreeModeSavesNothing) {
  StoryOptions o;
  o.freeMode = true;
  o.savedQuest = 4;
  Scenes(o);
  Settings::SetInt(SaveKeys::kCurrentQuest, 4);
  Settings::SetInt(SaveKeys::kTutorial, 1);
  // The static flag is set before the objects are built, so that the controller starts in Free
  // mode.
  QuestManager::freeModeActive = true;
  BuildObjects(o);
  Step(1);
  qm->currentQuest = 9;  // whatever the controller holds, Free mode keeps it out of the save
  Kill();
  qm->RetryQuest();
  Step(2);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "GamePlay");
  // 4 is what was saved before; a 9 here would mean that the retry had written the controller's
  // number.
  EXPECT_EQ(Settings::GetInt(SaveKeys::kCurrentQuest, -1), 4);
  EXPECT_EQ(QuestManager::ins->QuestDiscription->text, "SURVIVE");
}

TEST_F(PanelsTest, TheRewardedVideosRefillTheFirePowerA2AndTheWebPowerA1) {
  StoryOptions o;
  o.services = true;
  o.abilities = true;
  Build(o);
  // Both powers are the same component type and only their order on the player tells them apart:
  // the web comes first and is saved under A1, the fire second under A2. Changing that order would
  // send a refill to the wrong power.
  auto powers = player->GetComponents<Venmor::PlayerFireAbility>();
  ASSERT_EQ(powers.size(), 2u);
  Venmor::PlayerFireAbility* web = powers[0];
  Venmor::PlayerFireAbility* fire = powers[1];
  for (auto* p : powers) p->totalAttack = 0;

  qm->OnWatchVideoFire();
  ASSERT_TRUE(AdShowing());
  CloseAd();
  EXPECT_EQ(fire->totalAttack, 2);
  EXPECT_EQ(Settings::GetInt("A2", -1), 2);
  EXPECT_EQ(web->totalAttack, 0);

  RunFor(1.2f);  // the next rewarded ad loads
  qm->OnWatchVideoWeb();
  ASSERT_TRUE(AdShowing());
  // Unlike the interstitial behind the revive, closing this ad early earns nothing, so the web is
  // asked for a second time below.
  CloseAd(false);  // closed early: no reward
  EXPECT_EQ(web->totalAttack, 0);
  RunFor(1.2f);
  qm->OnWatchVideoWeb();
  CloseAd();
  EXPECT_EQ(web->totalAttack, 2);
  EXPECT_EQ(Settings::GetInt("A1", -1), 2);
}

TEST_F(PanelsTest, WithoutThePowersOrTheAdServiceTheRefillsDoNothing) {
  StoryOptions o;
  o.services = true;
  Build(o);
  // The ad still comes up without the powers and can be closed, but no count is saved: -1 is the
  // default for a missing key.
  qm->OnWatchVideoFire();
  CloseAd();
  EXPECT_EQ(Settings::GetInt("A2", -1), -1);

  // Second half: the game is built without services, and a request must not create an ads manager
  // as a side effect.
  Engine::Reset();
  Build({});
  qm->OnWatchVideoWeb();
  qm->OnWatchVideoFire();
  Step();
  EXPECT_EQ(FindObjectOfType<AdsManager>(), nullptr) << "no service is made for them";
}

TEST_F(PanelsTest, TheShopPaysFiveHundredForAVideoAndLeadsBackToTheGame) {
  StoryOptions o;
  o.services = true;
  Build(o);
  // Opening the shop swaps the two canvases, hides the map and removes the player's tag.
  // BackToGame has to reverse all four.
  qm->GoToShop();
  EXPECT_TRUE(qm->IAPCanvas->activeSelf());
  EXPECT_FALSE(qm->MainCanvas->activeSelf());
  EXPECT_FALSE(qm->mapPnl->activeSelf());
  EXPECT_EQ(player->tag(), "Untagged");
  EXPECT_EQ(shop->scoretxt->text, "0");

  shop->watchVideo();
  EXPECT_EQ(Count("ShopWatchVideo"), 1);
  CloseAd();
  EXPECT_EQ(Coins(), 500);
  // The payment must reach three places: the wallet, the controller's total and the shop's own
  // text.
  EXPECT_EQ(qm->TotalScore, 500);
  EXPECT_EQ(shop->scoretxt->text, "500");
  EXPECT_EQ(Currency::Ledger(SaveKeys::kCoins).back().reason, "shop video");

  shop->BackToGame();
  EXPECT_FALSE(qm->IAPCanvas->activeSelf());
  EXPECT_TRUE(qm->MainCanvas->activeSelf());
  EXPECT_TRUE(qm->mapPnl->activeSelf());
  EXPECT_EQ(player->tag(), "Player");
}

TEST_F(PanelsTest, RateUsOpensTheStorePageThroughTheDevice) {
  Build({});
  qm->RateUsNow();
  // An assert, since the next line reads the first entry and needs it to exist.
  ASSERT_EQ(Application::openedURLs().size(), 1u);
  EXPECT_EQ(Application::openedURLs()[0], "https://store.example/silkfang");
}

TEST_F(PanelsTest, OnceAQuestIsCompleteNothingHurtsTheSpider) {
  StoryOptions o;
  o.goals.EatsInLevel = 1;
  Build(o);
  GameObject* scorpion = Biter(60);
  // Long enough for a first bite, which proves that the scorpion can hurt the spider before
  // completion is tested.
  RunFor(0.6f);
  ASSERT_LT(status->health, 200);
  gp->EatCount = 1;
  qm->CheckQuestProgress();
  // Taken after completion, so any later loss counts as a failure, while the earlier bites do not
  // matter.
  const int health = status->health;
  EXPECT_FALSE(scorpion->GetComponent<EnemyAIC>()->followTarget) << "its enemies lose it";
  // 500 is more than the spider can have, so damage that got through would kill it and not merely
  // lower its health.
  status->OnDamage(500, 0);  // a shot still in flight
  RunFor(5.1f);
  // Ten seconds more, well past the success panel, cover late bites as well.
  RunFor(10.f);
  EXPECT_EQ(status->health, health);
  EXPECT_FALSE(status->dead);
  EXPECT_TRUE(qm->SuccessPanel->activeSelf());
  EXPECT_FALSE(qm->isFailed);
}

TEST_F(PanelsTest, ALevelTimerFailsAQuestInPlayWithItsOwnPanelButNotACompletedOrFailedOne) {
  struct Case {
    const char* what;
    int end;  // 0 in play, 1 completed, 2 failed
  };
  for (Case c : {Case{"in play", 0}, Case{"completed", 1}, Case{"failed", 2}}) {
    Engine::Reset();
    Save::OpenInMemory();
    Timer* timer = nullptr;
    GameObject* timeUp = nullptr;
    StoryOptions o;
    Build(o);
    {
      ConstructionScope scope;
      // The timer hangs under the content of quest 3, the one played when no other number is asked
      // for.
      GameObject* content = qm->Quests[3].Quest.get();
      timer = With<Timer>("LevelTimer", true, content->transform());
      timeUp = Obj("TimeUp", false, timer->transform());
      timeUp->AddComponent<LevelTimeUp>();
      timer->pnlLevelFail = timeUp;
      timer->timeValue = 1.f;
    }
    // The quest ends before the timer's one second is up, so the timer runs out on a quest that is
    // already decided and must leave it alone.
    if (c.end == 1) qm->CheckQuestProgress();
    if (c.end == 2) Kill();
    RunFor(1.5f);
    EXPECT_EQ(timeUp->activeSelf(), c.end == 0) << c.what;
    // Only a quest in play is frozen by the timer. Freezing a completed one would also stop its
    // success panel from coming up.
    EXPECT_EQ(Time::timeScale, c.end == 0 ? 0.f : 1.f) << c.what;
    if (c.end == 0) {
      EXPECT_FALSE(qm->FailurePanel->activeSelf()) << "no revive for lost time";
      // Lost time is not recorded as a failure in the controller, so code that asks isFailed does
      // not learn of it; the time scale of 0 and the hidden controls are the signs to look for.
      EXPECT_FALSE(qm->isFailed);
      EXPECT_FALSE(qm->AllControls->activeSelf()) << "only the panel's own buttons are left";
      EXPECT_FALSE(qm->mapPnl->activeSelf());
      EXPECT_FALSE(qm->pauseBtn->interactable);
    }
  }
}

}  // namespace

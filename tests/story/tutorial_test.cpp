// The first-run tutorial (a control at a time, Next and skip, the first character on show) and
// quest 0's in-level instructions.

#include <gtest/gtest.h>

#include "platform/core/time.h"
#include "story/tutorial.h"
#include "support/story_fixture.h"

using namespace engine;

namespace {

class TutorialTest : public StoryTest {
 protected:
  void SetUp() override {
    StoryTest::SetUp();
    // Both scenes are empty. The tests only need their names, to see whether the tutorial has left
    // for the main menu.
    SceneManager::SetSceneList({"TutorialTest", "MainMenu"});
    SceneManager::RegisterBuilder("TutorialTest", [] {});
    SceneManager::RegisterBuilder("MainMenu", [] {});
    ASSERT_TRUE(SceneManager::LoadNow("TutorialTest"));
  }

  // A fresh install: the quest controller shows the tutorial's panel, whose five steps each
  // introduce a control (shown at first: the tutorial hides them).
  void BuildTutorial(StoryOptions o = {}) {
    o.tutorial = 0;
    o.savedQuest = 0;
    // Build runs this once qm exists, and the tutorial must be fully wired here because it starts
    // during Build: the tests read its first step right after.
    o.more = [this] {
      tutorial = qm->tutorialPnl->AddComponent<Tutorial>();
      tutorial->InfoPnl = Obj("InfoPanel", false, qm->tutorialPnl->transform());
      tutorial->Nextbtn = Obj("Next", false, tutorial->InfoPnl->transform());
      tutorial->Discription = With<Text>("Text", true, tutorial->InfoPnl->transform());
      tutorial->deacivateItems = {Obj("Tray"), Obj("Help")};
      for (int i = 0; i < 5; ++i) {
        BtnsInfo& step = tutorial->btnInfo[size_t(i)];
        step.Obj = Obj("Control" + std::to_string(i));
        // Hands start hidden, so one found active was switched on by the tutorial.
        step.animatedHand = Obj("Hand" + std::to_string(i), false, qm->tutorialPnl->transform());
        step.info = "about control " + std::to_string(i);
      }
      // A spot away from the origin, so a character found there was moved there and did not merely
      // stay at its default position.
      qm->Quests[0].Quest->transform()->SetPosition({7, 1, 3});
    };
    Build(o);
  }
  bool Shown(int i) const { return tutorial->btnInfo[size_t(i)].Obj->activeSelf(); }
  bool Pointed(int i) const { return tutorial->btnInfo[size_t(i)].animatedHand->activeSelf(); }

  // Null until BuildTutorial has run, so Shown and Pointed may only be called after it. The
  // panel's object holds the component.
  Tutorial* tutorial = nullptr;
};

TEST_F(TutorialTest, FiveStepsShowTheirControlsOneByOneAndTheFifthNextEndsInTheMainMenu) {
  BuildTutorial();
  ASSERT_TRUE(qm->tutorialPnl->activeSelf());
  EXPECT_FALSE(qm->pauseBtn->gameObject()->activeSelf());
  for (const auto& item : tutorial->deacivateItems) EXPECT_FALSE(item->activeSelf()) << item->name;
  EXPECT_TRUE(Shown(0));
  for (int i = 1; i < 5; ++i) EXPECT_FALSE(Shown(i)) << i;
  EXPECT_TRUE(Pointed(0));
  EXPECT_TRUE(tutorial->InfoPnl->activeSelf());
  EXPECT_TRUE(tutorial->Nextbtn->activeSelf());
  EXPECT_EQ(tutorial->Discription->text, "about control 0");

  for (int step = 1; step < 5; ++step) {
    tutorial->Next();
    EXPECT_EQ(tutorial->x, step);
    // Controls add up while the hand moves on: at step 2, controls 0 to 2 are shown but only hand
    // 2 points.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Shown(i), i <= step) << "step " << step << ", control " << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Pointed(i), i == step) << "step " << step << ", hand " << i;
    EXPECT_EQ(tutorial->Discription->text, "about control " + std::to_string(step));
    EXPECT_TRUE(tutorial->Nextbtn->activeSelf());
    // A frame is run so that a scene change asked for too early would show up in the next check.
    Step();
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "TutorialTest");
  }
  EXPECT_EQ(Settings::GetInt(SaveKeys::kTutorial, 0), 0);
  // Set off its normal value, so that the 1 below can only come from the last Next.
  Time::timeScale = 0.5f;
  tutorial->Next();
  EXPECT_EQ(Settings::GetInt(SaveKeys::kTutorial, 0), 1);
  EXPECT_EQ(Time::timeScale, 1.f);
  EXPECT_FALSE(qm->tutorialPnl->activeSelf());
  EXPECT_FALSE(Pointed(4));
  Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "MainMenu");
}

TEST_F(TutorialTest, SkippingAtAnyStepSavesTheTutorialAsDoneAndLoadsTheMainMenu) {
  for (int at = 0; at < 5; ++at) {
    // The previous pass ended in the main menu with the tutorial saved as done, so each one needs
    // a new engine, save and scene.
    Engine::Reset();
    Save::OpenInMemory();
    SetUp();
    BuildTutorial();
    for (int i = 0; i < at; ++i) tutorial->Next();
    tutorial->SkipTutorial();
    EXPECT_EQ(Settings::GetInt(SaveKeys::kTutorial, 0), 1) << "skipped at step " << at;
    // Skipping leaves the step where it was; it does not run through the remaining ones.
    EXPECT_EQ(tutorial->x, at);
    Step();
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "MainMenu") << "skipped at step " << at;
  }
}

TEST_F(TutorialTest, TheFirstCharacterIsShownAtQuestZerosStartWhicheverWasChosen) {
  // Saved before Build, because the quest manager picks up the chosen character while the scene is
  // set up.
  Settings::SetInt(SaveKeys::kPlayer, 1);
  StoryOptions o;
  o.secondCharacter = true;
  BuildTutorial(o);
  // The saved choice stays 1 although the first character is the one shown.
  EXPECT_EQ(qm->currentPlayer, 1);
  EXPECT_TRUE(player->activeSelf());
  EXPECT_FALSE(second->activeSelf()) << "the chosen one keeps out of the way";
  EXPECT_EQ(player->transform()->position(), (Vector3{7, 1, 3}));
}

TEST_F(TutorialTest, QuestZerosInstructionsShowAStepAtATime) {
  Level1Tutorial* steps = nullptr;
  GameObject* hidden = nullptr;
  StoryOptions o;
  o.savedQuest = 0;
  // Captures the locals by reference, which holds because Build calls it before this test returns.
  o.more = [&] {
    steps = qm->tutorialPnlInLevel->AddComponent<Level1Tutorial>();
    steps->txtInstruction = With<Text>("Hint", true, qm->tutorialPnlInLevel->transform());
    for (int i = 0; i < 3; ++i)
      steps->steps.push_back(
          {"do " + std::to_string(i), Obj("Ring" + std::to_string(i), false), Obj("Hand" + std::to_string(i), false)});
    hidden = Obj("FireAbility");
    steps->deactivateUi = {hidden};
  };
  Build(o);
  ASSERT_TRUE(qm->tutorialPnlInLevel->activeSelf());
  EXPECT_FALSE(hidden->activeSelf());
  // True only when both the button and the hand are active. Its false does not prove that both are
  // gone, so step 0's two objects are checked one by one below.
  auto shown = [&](int i) {
    return steps->steps[size_t(i)].btns->activeSelf() && steps->steps[size_t(i)].tutorialHand->activeSelf();
  };
  EXPECT_EQ(steps->txtInstruction->text, "do 0");
  EXPECT_TRUE(shown(0));
  EXPECT_FALSE(shown(1));
  steps->NextStep();
  EXPECT_EQ(steps->txtInstruction->text, "do 1");
  EXPECT_FALSE(steps->steps[0].btns->activeSelf());
  EXPECT_FALSE(steps->steps[0].tutorialHand->activeSelf());
  EXPECT_TRUE(shown(1));
  steps->NextStep();
  steps->NextStep();  // one more than the scene calls for: the last step's things go, nothing breaks
  // Three steps were built, so index 3 is one past the last. With no text to move on to, the hint
  // stays at "do 2".
  EXPECT_EQ(steps->index, 3);
  EXPECT_EQ(steps->txtInstruction->text, "do 2");
  EXPECT_FALSE(shown(2));
}

}  // namespace

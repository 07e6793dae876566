// Special attacks: spending the saved count, the buttons' cooldowns and which buttons a quest
// offers.

#include <gtest/gtest.h>

#include "support/story_fixture.h"
#include "platform/core/time.h"
#include "story/game_controller.h"

using namespace engine;

namespace {

// Adds two special-attack buttons and a controller to the story scene. The pointers below stay
// null until BuildWithButtons runs, so each test calls it first, after saving any settings the
// scene should start from.
class AttackTest : public StoryTest {
 protected:
  // The buttons and their images are wired into attack before the single frame runs, so that frame
  // already sees the complete setup.
  void BuildWithButtons(StoryOptions o = {}) {
    Build(o);
    one = With<Button>("Special1");
    two = With<Button>("Special2");
    one->image = one->gameObject()->AddComponent<Image>();
    two->image = two->gameObject()->AddComponent<Image>();
    attack->specialAtk = one;
    attack->specialAtk2 = two;
    attack->specialAtk01 = one->gameObject();
    attack->specialAtk02 = two->gameObject();
    gc = With<GameController>("Controller");
    Step(1);
  }
  Button* one = nullptr;
  Button* two = nullptr;
  GameController* gc = nullptr;
};

TEST_F(AttackTest, MagicAttackSpendsTheSavedCountThenOffersAVideo) {
  // Two saved attacks allow two casts, 2 to 1 to 0; the third call finds none left and opens the
  // offer.
  Settings::SetInt(SaveKeys::kAttackCount, 2);
  BuildWithButtons();
  ASSERT_EQ(gc->Attack.get(), attack);
  gc->MagicAttack();
  EXPECT_EQ(Settings::GetInt(SaveKeys::kAttackCount, -1), 1);
  EXPECT_TRUE(attack->isCasting);
  RunFor(7.f);
  gc->MagicAttack();
  EXPECT_EQ(Settings::GetInt(SaveKeys::kAttackCount, -1), 0);
  EXPECT_EQ(qm->AttacksLeft->text, "0");
  EXPECT_FALSE(qm->watchVideoPnl->activeSelf());
  // Checked open first, so the later check proves that the third call closed the map.
  ASSERT_TRUE(qm->mapPnl->activeSelf());
  gc->MagicAttack();
  EXPECT_TRUE(qm->watchVideoPnl->activeSelf());
  EXPECT_FALSE(qm->AllControls->activeSelf());
  EXPECT_FALSE(qm->mapPnl->activeSelf()) << "no map over the offer";
  EXPECT_EQ(player->tag(), "Untagged");
  EXPECT_EQ(qm->AttacksLeft->text, "0");
  EXPECT_EQ(attack->AttackCount, 0);
}

TEST_F(AttackTest, FreeModeSpendsAttacksForThisSceneOnly) {
  Settings::SetInt(SaveKeys::kAttackCount, 1);
  StoryOptions o;
  o.freeMode = true;
  BuildWithButtons(o);
  EXPECT_EQ(attack->AttackCount, 2) << "free mode starts with two";
  // Lowered to match the saved 1, so one cast brings the scene's count to 0 while the saved value
  // must stay 1.
  attack->AttackCount = 1;
  gc->MagicAttack();
  EXPECT_EQ(qm->AttacksLeft->text, "0");
  EXPECT_EQ(Settings::GetInt(SaveKeys::kAttackCount, -1), 1);
}

TEST_F(AttackTest, ButtonsRefillInGameTimeAndNeverEmptyInTheDemo) {
  BuildWithButtons();
  const double t0 = Time::time;
  attack->specialAttack();
  attack->specialAttack2();
  EXPECT_FALSE(one->interactable);
  EXPECT_EQ(float(one->image->fillAmount), 0.f);
  double firstBack = -1, secondBack = -1;
  // At 60 frames a second this stops after 11 seconds, so a button that never refills leaves -1
  // and fails the checks below instead of looping forever.
  for (int i = 0; i < 60 * 11 && secondBack < 0; ++i) {
    Step(1);
    if (firstBack < 0 && one->interactable) firstBack = Time::time - t0;
    if (secondBack < 0 && two->interactable) secondBack = Time::time - t0;
  }
  // A refill of 0.15 a second takes 1 / 0.15, about 6.67 seconds.
  EXPECT_NEAR(firstBack, 1.0 / 0.15, 0.05);
  EXPECT_NEAR(secondBack, 10.0, 0.05);

  Time::timeScale = 0.f;
  attack->specialAttack();
  RunFor(3.f);
  EXPECT_EQ(float(one->image->fillAmount), 0.f) << "paused: no refill";
  Time::timeScale = 1.f;
  // Seven seconds exceeds the 6.67 the first button needs, so it is full again before the demo
  // cast.
  RunFor(7.f);

  Settings::SetInt(SaveKeys::kDemo, 1);
  attack->specialAttack();
  EXPECT_TRUE(one->interactable);
  EXPECT_EQ(float(one->image->fillAmount), 1.f);
}

TEST_F(AttackTest, QuestsOfferTheFirstSpecialAttackFromFiveAndTheSecondFromEleven) {
  struct Case {
    int quest;
    bool first, second;
  };
  // Quest 4 sits just below the first threshold, 5 on it and 11 on the second.
  for (Case c : {Case{4, false, false}, Case{5, true, false}, Case{11, true, true}}) {
    // Each case starts from an empty engine, and BuildWithButtons then replaces the button
    // pointers left from the previous round.
    Engine::Reset();
    StoryOptions o;
    o.savedQuest = c.quest;
    BuildWithButtons(o);
    attack->UpdateAttacks();
    EXPECT_EQ(one->gameObject()->activeSelf(), c.first) << "quest " << c.quest;
    EXPECT_EQ(two->gameObject()->activeSelf(), c.second) << "quest " << c.quest;
  }
  // Continues in the quest 11 scene, where both buttons already show; what changes is the count,
  // refilled from 0 to 2.
  QuestManager::freeModeActive = true;
  attack->AttackCount = 0;
  attack->UpdateAttacks();
  EXPECT_TRUE(one->gameObject()->activeSelf());
  EXPECT_TRUE(two->gameObject()->activeSelf());
  EXPECT_EQ(attack->AttackCount, 2);
  EXPECT_EQ(qm->AttacksLeft->text, "2");
}

TEST_F(AttackTest, ASpecialAttackLaunchesItsSkillFromTheAttackPoint) {
  BuildWithButtons();
  GameObject* blast = Template("Blast");
  attack->skill = {blast};
  attack->specialAttack();
  GameObject* shot = GameObject::Find("Blast(Clone)");
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(shot->activeSelf());
  attack->skill.clear();
  attack->specialAttack2();  // no template for skill 1: nothing launched, nothing broken
  EXPECT_TRUE(attack->isCasting);
}

}  // namespace

// The status component: damage with defence and elements, the ways a hit is refused, and the
// death rules of the story.

#include <gtest/gtest.h>

#include "support/story_fixture.h"
#include "platform/core/debug.h"
#include "platform/map/minimap.h"
#include "platform/render/model.h"
#include "world/spawn_enemy.h"

using namespace engine;

namespace {

// Sends hits of known size into OnDamage and checks the text it returns together with the health
// that is left. The text is either a number or a word such as Evaded, which is why the table keeps
// its expected values as strings. A hit that takes the last health leads on to the death rules,
// and these reach the quest manager, the spawners, the coins and the body left behind. Those rules
// depend on the current quest, so the story tests choose the saved quest before Build.
struct DamageCase {
  int amount, def, addDef, buffDef, percent, element;
  const char* want;
};

TEST_F(StoryTest, DamageSubtractsDefenceScalesByElementAndNeverFallsBelowOne) {
  const DamageCase cases[] = {
      {5, 10, 0, 0, 100, 0, "1"},                                // more defence than damage: still 1, never a heal
      {30, 10, 0, 0, 150, 1, "30"},                              // (30 - 10) x 150%
      {20, 0, 0, 0, 100, 0, "20"},  {40, 5, 3, 2, 50, 2, "15"},  // every kind of defence counts
      {3, 0, 0, 0, 10, 3, "1"},                                  // 30 percent-points is below one whole point
      {25, 0, 0, 0, 0, 4, "1"},                                  // an element it is immune to still scratches
      {12, 0, 0, 0, 100, 9, "12"},                               // no record for that element: plain damage
  };
  for (const DamageCase& c : cases) {
    Engine::Reset();
    auto* s = With<StatusC>("Target");
    // 100 is more than the largest expected damage of 30, so no case ends in death and the whole
    // loss can be read from the health.
    s->maxHealth = s->health = 100;
    s->def = c.def;
    s->addDef = c.addDef;
    s->buffDef = c.buffDef;
    // Element 9 has no record to fill in, and writing one would run past the end of the table.
    if (c.element < 5) s->elementEffective[size_t(c.element)].effective = c.percent;
    // For the row with 40 damage the three defences add up to 10, and half of the remaining 30
    // gives 15.
    EXPECT_EQ(s->OnDamage(c.amount, c.element), c.want)
        << c.amount << " vs def " << c.def << " at " << c.percent << "%";
    EXPECT_EQ(s->health, 100 - std::stoi(c.want));
  }
}

TEST_F(StoryTest, DodgeImmortalityGuardAndDeathRefuseAHit) {
  auto* s = With<StatusC>("Target");
  s->dodge = s->immortal = true;
  // Both flags are set, so this also fixes the order: dodging is checked before immortality.
  EXPECT_EQ(s->OnDamage(50, 0), "Evaded");
  s->dodge = false;
  EXPECT_EQ(s->OnDamage(50, 0), "Invulnerable");
  s->immortal = false;
  s->hiddenStatus.autoGuard = 100;
  // Repeated because the guard is a matter of chance; at 100 percent no hit may slip through.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(s->OnDamage(50, 0), "Guard");
  EXPECT_EQ(s->health, 100);
  s->hiddenStatus.autoGuard = 0;
  EXPECT_EQ(s->OnDamage(40, 0), "40");
  // Only 60 health is left, but the full 70 is reported and the health stops at 0.
  EXPECT_EQ(s->OnDamage(70, 0), "70");
  EXPECT_TRUE(s->dead);
  EXPECT_EQ(s->health, 0);
  EXPECT_FALSE(s->enabled());
  EXPECT_EQ(s->OnDamage(33, 0), "33") << "a dead character only echoes the amount";
  EXPECT_EQ(s->health, 0);
  EXPECT_TRUE(Debug::Contains("This Object didn't assign the Death Body"));
}

TEST_F(StoryTest, AnEnemysDeathPaysAndCountsExceptNonQueensInQuestsTwentyEightAndTwentyNine) {
  struct Case {
    int quest;
    const char* bodyTag;
    int wantKills;
  };
  for (Case c : {Case{3, "Untagged", 1}, Case{28, "Untagged", 0}, Case{28, "Queen", 1}, Case{29, "DeathBody", 0},
                 Case{30 - 1, "Queen", 1}}) {
    Engine::Reset();
    // A fresh store for each case, so that the 100 coins below come from this one kill.
    Save::OpenInMemory();
    StoryOptions o;
    o.savedQuest = c.quest;
    o.goals.EnemyKillInLevel = 5;
    Build(o);
    GameObject* body = Template("BodyTemplate");
    // The queen is known by the tag of the body she leaves; the dying creature itself is tagged
    // Enemy in each case.
    body->SetTag(c.bodyTag);
    auto* spawner = With<spawnEnemy>("Spawner");
    auto* e = With<StatusC>("Beetle_Pooled");
    e->gameObject()->SetTag("Enemy");
    e->deathBody = body;
    auto* marker = e->gameObject()->AddComponent<MinimapMarker>();
    Step(1);
    spawner->stopEnemy = true;  // a halted spawner recounts on every enemy death
    spawner->SpawnLimit = 5;
    e->OnDamage(1000, 0);
    EXPECT_EQ(qm->enemyDead, c.wantKills) << "quest " << c.quest << ", body " << c.bodyTag;
    // Coins and score are paid in the cases without a counted kill as well.
    EXPECT_EQ(Coins(), 100);
    EXPECT_EQ(qm->currentScore, 100);
    EXPECT_EQ(qm->TotalScore, 100);
    EXPECT_EQ(qm->CurrentScore->text, "100");
    EXPECT_FALSE(marker->isActive);
    EXPECT_EQ(spawner->total, 1) << "the spawner counts before the dying enemy is gone";
    // The dead creature is removed at the end of a frame, so its absence can be checked only now.
    Step(1);
    EXPECT_EQ(GameObject::Find("Beetle_Pooled"), nullptr);
    EXPECT_NE(GameObject::Find("BodyTemplate(Clone)"), nullptr);
  }
}

TEST_F(StoryTest, ThePlayersDeathSavesFailsAndLeavesAHeroBodyInTheChosenSkin) {
  Build({});
  qm->Players[0].PlayerTexture = {4, 5, 6};
  // Choice 2 picks the third entry of PlayerTexture, which is 6, and that is the skin expected on
  // the body.
  Settings::SetInt(SaveKeys::kSetTexture, 2);
  GameObject* body = Template("HeroBody");
  body->SetTag("HeroBody");
  auto* look = body->AddComponent<MeshModel>();
  // Skin 6 needs seven slots.
  look->skins.resize(7);
  status->deathBody = body;
  status->OnDamage(100000, 0);
  EXPECT_TRUE(qm->isFailed);
  EXPECT_TRUE(qm->FailurePanel->activeSelf());
  EXPECT_FALSE(qm->pauseBtn->interactable);
  EXPECT_TRUE(GamePlay::mateIsDead);
  EXPECT_FALSE(player->activeSelf());
  EXPECT_EQ(Settings::GetInt(SaveKeys::kCurrentQuest, -1), 3);
  ASSERT_TRUE(status->heroDB);
  EXPECT_EQ(status->heroDB->skin, 6);
  EXPECT_FALSE(status->temp);
  // Another run would leave a second body, which the count below would show.
  status->Death();  // a second call (a direct kill) runs nothing again
  EXPECT_EQ(static_cast<int>(GameObject::FindGameObjectsWithTag("HeroBody").size()), 1);
}

TEST_F(StoryTest, AnEscortsDeathFailsQuestsNineAndFifteenOnly) {
  // Quest 10 is the control: the same death there neither fails the quest nor halts the spawner.
  for (int quest : {9, 15, 10}) {
    Engine::Reset();
    Save::OpenInMemory();
    StoryOptions o;
    o.savedQuest = quest;
    Build(o);
    auto* spawner = With<spawnEnemy>("Spawner");
    auto* mate = With<StatusC>("Mate");
    mate->gameObject()->SetTag("Ally");
    Step(1);
    mate->OnDamage(1000, 0);
    const bool escort = quest != 10;
    EXPECT_EQ(qm->isFailed, escort) << "quest " << quest;
    EXPECT_EQ(spawner->stopEnemy, escort);
    EXPECT_EQ(GamePlay::mateIsDead, escort);
  }
}

}  // namespace

// The shipped quests whose rules hang on their number: the escorts of quests 9 and 15 fail with
// their ally's death, and the queen fights of quests 28 and 29 count only queens.

#include "story/game_play.h"
#include "support/shipped_story.h"
#include "world/status_c.h"

using namespace engine;

namespace {

class ShippedQuestsTest : public ShippedStoryTest {
 protected:
  static GameObject* InQuest(int quest, const std::string& name) {
    return GameObject::Find("Quests/Quest" + std::to_string(quest) + "/" + name);
  }
  // Hurt to death, as a creature's bite would.
  static void Kill(GameObject* g) {
    ASSERT_NE(g, nullptr);
    auto* s = g->GetComponent<StatusC>();
    ASSERT_NE(s, nullptr) << g->name;
    s->OnDamage(10000, 0);
    Step(1);
  }
};

TEST_F(ShippedQuestsTest, AnEscortsDeathFailsItsQuestAndKeepsTheQuestNumber) {
  for (int quest : {9, 15}) {
    SCOPED_TRACE("quest " + std::to_string(quest));
    QuestManager* qm = StartQuest(quest);
    ASSERT_NE(qm, nullptr);
    GameObject* sister = InQuest(quest, "Sister");
    ASSERT_NE(sister, nullptr);
    ASSERT_TRUE(sister->CompareTag("Ally"));
    RunFor(1.f);  // she has come to the spider's side
    EXPECT_FALSE(qm->isFailed);
    Kill(sister);
    EXPECT_TRUE(qm->isFailed);
    EXPECT_TRUE(GameObject::Find("Panels/FailurePanel"));
    EXPECT_TRUE(GamePlay::mateIsDead);
    EXPECT_EQ(Settings::GetInt(SaveKeys::kCurrentQuest, -1), quest);
  }
}

TEST_F(ShippedQuestsTest, OnlyAQueensKillCountsInTheQueenQuests) {
  struct Case {
    int quest;
    std::vector<std::string> queens;
  };
  for (const Case& c : {Case{28, {"Queen"}}, Case{29, {"Queen1", "Queen2"}}}) {
    SCOPED_TRACE("quest " + std::to_string(c.quest));
    QuestManager* qm = StartQuest(c.quest);
    ASSERT_NE(qm, nullptr);
    ASSERT_EQ(qm->Quests[size_t(c.quest)].EnemyKillInLevel, int(c.queens.size()));
    const int coins = Currency::Balance(SaveKeys::kCoins);
    Kill(InQuest(c.quest, "Guard1"));
    EXPECT_EQ(qm->enemyDead, 0);
    EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), coins + 100);  // a guard still pays
    for (size_t i = 0; i < c.queens.size(); ++i) {
      EXPECT_FALSE(qm->isCompleted);
      Kill(InQuest(c.quest, c.queens[i]));
      if (i + 1 < c.queens.size()) {
        EXPECT_EQ(qm->enemyDead, int(i + 1));
      }
    }
    EXPECT_TRUE(qm->isCompleted);  // the last queen's death met the goal
  }
}

}  // namespace

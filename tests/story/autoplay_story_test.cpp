// The whole story played by the autoplayer from a fresh save, headless: every quest completes,
// pays what its success panel says (200 and its finds' coins, 1000 for the last), keeps its number
// until "next" and then goes on to the next one; the last ends the story back at quest 0.

#include <cstdio>
#include <vector>

#include "cli/autoplay.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui.h"
#include "story/game_play.h"
#include "support/shipped_story.h"

using namespace engine;

namespace {

struct QuestRun {
  int quest = -1;
  double startedAt = 0, completedAt = -1;
  int coinsAtStart = 0, coinsAfter = -1, scoreShown = -1, savedAfter = -1;
};

int Coins() { return Currency::Balance(SaveKeys::kCoins); }

class AutoplayStoryTest : public ShippedStoryTest {};

TEST_F(AutoplayStoryTest, EveryQuestFromAFreshSaveCompletesPaysAndLeadsToTheNextUntilTheStoryEnds) {
  Settings::SetInt(SaveKeys::kTutorial, 1);
  ASSERT_TRUE(SceneManager::LoadNow("GamePlay"));
  Autoplayer player([](const std::string& path, std::string* why) { return UI::Click(path, why); });

  std::vector<QuestRun> runs;
  std::vector<QuestInfo> records;  // the goals, read once from the first scene
  bool inStory = false;            // the story scene was up last frame
  double t = 0;
  const double kLimit = 3000;  // game seconds; the story takes about a third of this
  while (t < kLimit && !player.storyEnded() && !player.failed()) {
    player.Think(kFrame);
    Engine::Frame(kFrame);
    t += kFrame;
    QuestManager* qm = QuestManager::ins.get();
    if (!qm || SceneManager::GetActiveScene().name() != "GamePlay") {
      inStory = false;
      continue;
    }
    if (!inStory) {  // a new load of the story scene: a new quest
      inStory = true;
      if (records.empty()) records = qm->Quests;
      QuestRun r;
      r.quest = qm->currentQuest;
      r.startedAt = t;
      r.coinsAtStart = Coins();
      runs.push_back(r);
    }
    QuestRun& r = runs.back();
    if (qm->isCompleted && r.completedAt < 0) r.completedAt = t;
    if (r.coinsAfter < 0 && (GameObject::Find("Panels/SuccessPanel") || GameObject::Find("Panels/QuestEndPanel"))) {
      r.coinsAfter = Coins();
      r.scoreShown = std::stoi(qm->score->text);
      r.savedAfter = Settings::GetInt(SaveKeys::kCurrentQuest, -1);
    }
  }
  ASSERT_FALSE(player.failed()) << "quest " << (runs.empty() ? -1 : runs.back().quest) << " failed while "
                                << player.doing();
  ASSERT_TRUE(player.storyEnded()) << "stopped at quest " << runs.back().quest << " while " << player.doing();
  ASSERT_GE(records.size(), 30u);
  ASSERT_EQ(runs.size(), records.size());

  std::printf("quest  seconds  coins  balance  saved\n");
  for (size_t i = 0; i < runs.size(); ++i) {
    const QuestRun& r = runs[i];
    const QuestInfo& g = records[i];
    const bool last = i + 1 == runs.size();
    SCOPED_TRACE("quest " + std::to_string(i));
    EXPECT_EQ(r.quest, int(i));
    ASSERT_GE(r.completedAt, 0.0);
    ASSERT_GE(r.coinsAfter, 0);
    const int gained = r.coinsAfter - r.coinsAtStart;
    // Every coin of the quest is on its panel: the score shows the quest's earnings, the 1000 of
    // the story's end comes on top of them.
    EXPECT_EQ(gained, r.scoreShown + (last ? 1000 : 0));
    const int least = (last ? 1000 : 200) + 50 * (g.EatsInLevel + g.DropCountInLevel) + 100 * g.EnemyKillInLevel;
    EXPECT_GE(gained, least);
    EXPECT_EQ(r.savedAfter, last ? 0 : int(i));  // "next" advances the number, completion does not
    std::printf("%5zu  %7.1f  %5d  %7d  %5d\n", i, r.completedAt - r.startedAt, gained, r.coinsAfter, r.savedAfter);
  }
  EXPECT_EQ(Settings::GetInt(SaveKeys::kCurrentQuest, -1), 0);
  EXPECT_EQ(Settings::GetInt(SaveKeys::kGameEnd, 0), 1);
  EXPECT_EQ(Settings::GetInt(SaveKeys::kActiveP2, 0), 1);
  EXPECT_EQ(Settings::GetInt(SaveKeys::kActiveP3, 0), 1);
  std::printf("whole story: %.0f game seconds\n", t);
}

}  // namespace

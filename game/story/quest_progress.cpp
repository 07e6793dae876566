/*
 * Adds up the current quest's goals and counters afresh on every Update, and rewrites the label
 * only when a total has changed.
 */
#include "story/quest_progress.h"

#include <algorithm>
#include <string>

#include "platform/ui/graphics.h"
#include "story/game_play.h"
#include "story/quest_manager.h"

using namespace engine;

void QuestProgress::Update() {
  QuestManager* q = QuestManager::ins.get();
  int nowDone = 0, nowGoal = 0;
  // The index test protects the Quests lookup below. When this is false both totals stay 0, which
  // hides the panel.
  const bool playing = q && !QuestManager::freeModeActive && !(q->tutorialPnl && q->tutorialPnl->activeSelf()) &&
                       q->currentQuest >= 0 && q->currentQuest < int(q->Quests.size());
  if (playing) {
    const QuestInfo& g = q->Quests[size_t(q->currentQuest)];
    const GamePlay* gp = q->GP.get();
    // Kills 5 of 2 and finds 1 of 3 give 2 + 1 over 2 + 3, so "3/5".
    auto count = [&](int have, int want) {
      if (want <= 0) return;
      nowGoal += want;
      nowDone += std::clamp(have, 0, want);
    };
    count(q->enemyDead, g.EnemyKillInLevel);
    count(gp ? gp->EatCount : 0, g.EatsInLevel);
    count(gp ? gp->DropCount : 0, g.DropCountInLevel);
    count(gp ? gp->FindCount : 0, g.FindsInLevel);
    count(gp ? gp->CheckPoint : 0, g.CheckPointsInLevel);
  }
  Show(panel, nowGoal > 0);
  // An empty label is still filled when the totals match the stored ones.
  if (nowDone == done && nowGoal == goal && text && !text->text.empty()) return;
  done = nowDone;
  goal = nowGoal;
  SetText(text, std::to_string(done) + "/" + std::to_string(goal));
}

ENGINE_DESCRIBE(QuestProgress, engine::Behaviour) {
  d.Field("panel", &QuestProgress::panel);
  d.Field("text", &QuestProgress::text);
  d.Field("done", &QuestProgress::done);
  d.Field("goal", &QuestProgress::goal);
}

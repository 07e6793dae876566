/*
 * Runs two guides that show one step at a time. Tutorial puts the first character at quest 0's
 * pose, and each Next moves x on and lets TutInfo show that step. Running out of steps or skipping
 * leads to Finish, which saves the tutorial flag and loads the main menu. Level1Tutorial walks its
 * own list by index and stays in the scene after its last step.
 */
#include "story/tutorial.h"

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/map/minimap.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "state/save_keys.h"
#include "story/quest_manager.h"

using namespace engine;

// --- the first-run tutorial -------------------------------------------------------------------

void Tutorial::Start() {
  QuestManager* q = QuestManager::ins.get();
  if (q && q->pauseBtn) q->pauseBtn->gameObject()->SetActive(false);
  for (const BtnsInfo& step : btnInfo) Show(step.Obj, false);
  for (const auto& item : deacivateItems) Show(item, false);
  if (q && !q->Players.empty()) {
    GameObject* first = q->Players[0].Player.get();
    // With no quests or no quest object the character keeps its own pose but is still activated
    // and followed by the map.
    GameObject* start = q->Quests.empty() ? nullptr : q->Quests[0].Quest.get();
    if (first) {
      // The first character, whichever was chosen: the chosen one stays out of the way, and the
      // map follows the one on show.
      for (size_t i = 1; i < q->Players.size(); ++i) Show(q->Players[i].Player, false);
      if (start)
        first->transform()->SetPositionAndRotation(start->transform()->position(), start->transform()->rotation());
      first->SetActive(true);
      if (q->mapScript) q->mapScript->SetTarget(first->transform());
    }
  }
  TutInfo(0);
}

// Hides the previous step's hand but not its Obj, so the objects of earlier steps stay on screen.
// An index out of range only clears the text.
void Tutorial::TutInfo(int a) {
  if (Text* t = Discription.get()) t->text.clear();
  if (a < 0 || a >= int(btnInfo.size())) return;
  if (a > 0) {
    Show(btnInfo[size_t(a - 1)].animatedHand, false);
    Show(InfoPnl, false);
  }
  const BtnsInfo& step = btnInfo[size_t(a)];
  Show(step.Obj, true);
  Show(step.animatedHand, true);
  Show(InfoPnl, true);
  if (Text* t = Discription.get()) t->text = step.info;
  Show(Nextbtn, true);
}

// Start shows step 0 without reading x, so x must be 0 for the first press to reach step 1. With
// three steps, the third press makes x 3 and ends the tutorial.
void Tutorial::Next() {
  x += 1;
  Show(Nextbtn, false);
  if (x < int(btnInfo.size())) {
    TutInfo(x);
    return;
  }
  gameObject()->SetActive(false);
  // TutInfo hides a hand only when a later step follows, so the last one is hidden here.
  if (!btnInfo.empty()) Show(btnInfo.back().animatedHand, false);
  Time::timeScale = 1.f;
  Finish();
}

void Tutorial::SkipTutorial() { Finish(); }

// Skipping sets the same flag as completing. It is set before the load is requested.
void Tutorial::Finish() {
  Settings::SetInt(SaveKeys::kTutorial, 1);
  SceneManager::LoadScene("MainMenu");
}

ENGINE_DESCRIBE_STRUCT(BtnsInfo) {
  d.Field("Obj", &BtnsInfo::Obj);
  d.Field("animatedHand", &BtnsInfo::animatedHand);
  d.Field("info", &BtnsInfo::info);
}

ENGINE_DESCRIBE(Tutorial, engine::Behaviour) {
  using C = Tutorial;
  d.Field("InfoPnl", &C::InfoPnl);
  d.Field("Nextbtn", &C::Nextbtn);
  d.Field("Discription", &C::Discription);
  d.Field("deacivateItems", &C::deacivateItems);
  d.Field("x", &C::x);
  d.Field("btnInfo", &C::btnInfo);
  d.Op("Next", &C::Next);
  d.Op("SkipTutorial", &C::SkipTutorial);
}

// --- quest 0's instructions -------------------------------------------------------------------

void Level1Tutorial::Start() {
  DeactivateUI();
  StartTutorial();
}

void Level1Tutorial::DeactivateUI() {
  for (const auto& o : deactivateUi) Show(o, false);
}

// The previous step is hidden before the range check, so moving past the end still clears the last
// one. With two steps, index 2 hides steps[1] and returns, leaving its text in place; index 3
// touches nothing.
void Level1Tutorial::StartTutorial() {
  if (index > 0 && index - 1 < int(steps.size())) {
    Show(steps[size_t(index - 1)].btns, false);
    Show(steps[size_t(index - 1)].tutorialHand, false);
  }
  // Past the last step there is nothing more to say.
  if (index < 0 || index >= int(steps.size())) return;
  const TutorialSteps& step = steps[size_t(index)];
  if (Text* t = txtInstruction.get()) t->text = step.stepInfo;
  Show(step.btns, true);
  Show(step.tutorialHand, true);
}

// The index is not capped here; StartTutorial's range checks handle extra presses.
void Level1Tutorial::NextStep() {
  index += 1;
  StartTutorial();
}

ENGINE_DESCRIBE_STRUCT(TutorialSteps) {
  d.Field("stepInfo", &TutorialSteps::stepInfo);
  d.Field("btns", &TutorialSteps::btns);
  d.Field("tutorialHand", &TutorialSteps::tutorialHand);
}

ENGINE_DESCRIBE(Level1Tutorial, engine::Behaviour) {
  using C = Level1Tutorial;
  d.Field("txtInstruction", &C::txtInstruction);
  d.Field("steps", &C::steps);
  d.Field("deactivateUi", &C::deactivateUi);
  d.Field("index", &C::index);
  d.Op("NextStep", &C::NextStep);
  d.Op("DeactivateUI", &C::DeactivateUI);
}

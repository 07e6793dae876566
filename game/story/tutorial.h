#pragma once
// The two step-by-step instructions of the story scene.
//
// Tutorial is the first-run tutorial: until "Tutorial" is saved as 1 the quest controller shows
// its panel instead of a quest. Each step shows one on-screen control with a pointing hand and an
// explanation; Next moves on, and a control once shown stays. After the last step, or on a skip,
// "Tutorial" is saved as 1 and the main menu loads. It always shows the first character.
//
// Level1Tutorial leads quest 0: each step shows a text, the buttons it is about and a pointing
// hand. The scene advances it (trigger relays, the scene's events), once per step.

#include <string>
#include <vector>

#include "platform/core/describe.h"

namespace engine {
class Text;
}

struct BtnsInfo {
  ENGINE_STRUCT(BtnsInfo)
 public:
  engine::Ref<engine::GameObject> Obj;           // the control being introduced
  engine::Ref<engine::GameObject> animatedHand;  // the hand that points at it
  std::string info;
};

class Tutorial : public engine::Behaviour {
  ENGINE_COMPONENT(Tutorial)
 public:
  engine::Ref<engine::GameObject> InfoPnl;
  engine::Ref<engine::GameObject> Nextbtn;
  engine::Ref<engine::Text> Discription;
  std::vector<engine::Ref<engine::GameObject>> deacivateItems;  // hidden for the whole tutorial
  int x = 0;
  std::vector<BtnsInfo> btnInfo{{}, {}, {}, {}, {}};

  void Next();
  void SkipTutorial();

  void Start() override;

 private:
  void TutInfo(int a);
  void Finish();
};

struct TutorialSteps {
  ENGINE_STRUCT(TutorialSteps)
 public:
  std::string stepInfo;
  engine::Ref<engine::GameObject> btns;          // the buttons this step is about
  engine::Ref<engine::GameObject> tutorialHand;  // the hand that points at them
};

class Level1Tutorial : public engine::Behaviour {
  ENGINE_COMPONENT(Level1Tutorial)
 public:
  engine::Ref<engine::Text> txtInstruction;
  std::vector<TutorialSteps> steps;
  std::vector<engine::Ref<engine::GameObject>> deactivateUi;  // hidden at start
  int index = 0;

  void NextStep();
  void DeactivateUI();

  void Start() override;

 private:
  void StartTutorial();
};

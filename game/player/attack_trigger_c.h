#pragma once
// The player's attack component: the two special attacks with their buttons' cooldowns, and which
// special-attack buttons a quest offers. A special attack launches its skill template from the
// attack point at once; its button empties and refills over game time (6.7 s for the first, 10 s
// for the second and for the call-help button). In the demo the buttons never empty.

#include <vector>

#include "platform/core/describe.h"
#include "platform/core/routine.h"

namespace engine {
class Button;
}

enum class AimType { Normal = 0, Raycast = 1 };

class AttackTriggerC : public engine::Behaviour {
  ENGINE_COMPONENT(AttackTriggerC)
 public:
  engine::Ref<engine::GameObject> mainModel;
  engine::Ref<engine::Transform> cameraZoomPoint;
  bool useMecanim = false;
  engine::Ref<engine::Button> specialAtk;
  engine::Ref<engine::Button> specialAtk2;
  engine::Ref<engine::GameObject> specialAtk01;
  engine::Ref<engine::GameObject> specialAtk02;
  engine::Ref<engine::Button> CallHelp;
  AimType aimingType = AimType::Normal;
  bool isCasting = false;
  bool flinch = false;
  int AttackCount = 2;
  engine::Ref<engine::Transform> Maincam;
  engine::Ref<engine::GameObject> pet;
  // The special skills' templates (skill 0 and skill 1), launched from `attackPoint`.
  std::vector<engine::Ref<engine::GameObject>> skill;
  engine::Ref<engine::Transform> attackPoint;
  float castDuration = 0.5f;  // seconds `isCasting` stays set

  void specialAttack();
  void specialAttack2();
  void UpdateAttacks();

  void Start() override;
  void Update() override;

 private:
  engine::Routine Cast(int skillIndex);
  static void Refill(engine::Button* b, float rate);
};

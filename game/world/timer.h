#pragma once
// The level timer: counts `timeValue` down in game time and shows it as mm:ss in
// `countdownTimer`. When it runs out, a scene with the boss controller ends the level through the
// controller's Fail (once; the controller freezes the game itself); anywhere else the timer shows
// its own `pnlLevelFail` and freezes the game. A timer that starts at 0 never runs out.

#include <string>

#include "platform/core/describe.h"

namespace engine {
class Text;
}

class Timer : public engine::Behaviour {
  ENGINE_COMPONENT(Timer)
 public:
  engine::Ref<engine::Text> countdownTimer;
  engine::Ref<engine::GameObject> pnlLevelFail;
  float timeValue = 0.f;

  // Boss mode's face: set by its controller while one exists. It ends the level as lost and
  // returns true, or returns false when the scene has no controller.
  using LevelFailHook = bool (*)();
  static inline LevelFailHook bossLevelFail = nullptr;

  // "{0:00}:{1:00}" of whole minutes and whole seconds: 90 shows 01:30, 0.4 shows 00:00.
  static std::string Format(float t);

  void Update() override;

 private:
  void TimeCalculationFunction(float calculationValue);
};

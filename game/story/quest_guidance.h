#pragma once
// What quest content is built from to guide the player: an off-screen indicator on each target to
// find, trigger relays that turn someone walking into a volume into actions wired in the scene,
// and the slide-in quest tray with its toggle button. None of them knows a quest number; the
// scene places and configures them. (The arrow over a target is ArrowScript, in game_play.h; the
// level timer is Timer, in world/timer.h.)

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/event_list.h"
#include "platform/core/routine.h"

namespace engine {
class Animator;
class Button;
class Collider;
class OffScreenIndicator;
}  // namespace engine

// On a target: an off-screen indicator for it on the quest controller's IconCanvas. The indicator
// shows 1 second of game time after each enabling of this component and hides at each disabling;
// a target that is picked up or destroyed is disabled first and so loses it.
class AddTargetInticatorCanvas : public engine::Behaviour {
  ENGINE_COMPONENT(AddTargetInticatorCanvas)
 public:
  engine::Ref<engine::GameObject> indicatorCanvas;  // template carrying the off-screen indicator
  engine::Ref<engine::GameObject> canvas;           // replaced at start by the controller's IconCanvas
  engine::Ref<engine::OffScreenIndicator> targetCanvasLocal;
  engine::Vector3 Offset{0, 0.2f, 0};
  engine::Vector3 Icon_Size{0.3f, 0.3f, 0.3f};

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override {}

 private:
  void CreateTargetInCanvas();
  engine::Routine enable(bool val);
  engine::Coroutine pending_{};
};

// Who is in a trigger volume, by object: a character's controller and its own trigger volume
// report the same visit, and only its first arrival and last departure count.
class Visits {
 public:
  bool Arrive(const engine::Collider& c);  // true for the object's first collider
  bool Leave(const engine::Collider& c);   // true for its last
  bool FirstThisStep(const engine::Collider& c);
  void Clear() {
    in_.clear();
    stayed_.clear();
  }

 private:
  std::unordered_map<uint64_t, int> in_;
  std::unordered_map<uint64_t, double> stayed_;  // the physics step of the last stay
};

// A step of quest content that ends when the player walks into this trigger volume.
class OnStepComplete : public engine::Behaviour {
  ENGINE_COMPONENT(OnStepComplete)
 public:
  engine::EventList OnComplete;

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
  void OnDisable() override { visits_.Clear(); }  // a deactivated volume gets no exits

 private:
  Visits visits_;
};

// Raises `Enter`, `Exit` or `Stay` (every physics step) for objects tagged `tagToCompare` that
// enter, leave or stay in this trigger volume, once per object. An object that leaves the world
// (eaten, destroyed) leaves the volume too.
class TriggerEventHandler : public engine::Behaviour {
  ENGINE_COMPONENT(TriggerEventHandler)
 public:
  std::string tagToCompare = "Animal";
  engine::EventList Enter;
  engine::EventList Exit;
  engine::EventList Stay;

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
  void OnTriggerStay(engine::Collider& other) override;
  void OnDisable() override { visits_.Clear(); }

 private:
  Visits visits_;
};

// The quest tray's toggle. Each press slides the tray out ("QuestSlide") or back in
// ("QuestSlideR") on its animation controller and swaps the button's picture: `questTray[0]`
// while the tray is open, `questTray[1]` while it is closed. The button is hidden for 1 second of
// game time after a press, so it cannot be pressed while the tray moves (nor while the game stands
// paused in that second).
class questOpenClose : public engine::Behaviour {
  ENGINE_COMPONENT(questOpenClose)
 public:
  engine::Ref<engine::Animator> anim;  // taken from this object at start
  bool isOpen = true;
  std::vector<std::string> questTray;  // two pictures for the button
  engine::Ref<engine::Button> openCloseBtn;

  void OpenClose();

  void Start() override;
  // A tray hidden in the middle of a move (the HUD goes when the shop opens) comes back pressable.
  void OnEnable() override;

 private:
  engine::Routine wait();
};

// Moves the quest tray's rectangle with its animation controller: open in the controller's other
// states, sliding to `closedPosition` through "QuestSlide" and back to `openPosition` through
// "QuestSlideR", as far as each state has played.
class QuestTraySlide : public engine::Behaviour {
  ENGINE_COMPONENT(QuestTraySlide)
 public:
  engine::Ref<engine::Animator> animator;  // this object's, when not set
  engine::Vector2 openPosition{0, 0};
  engine::Vector2 closedPosition{0, -120};

  void Start() override;
  void LateUpdate() override;
};

// On a story quest's time-up panel (the level timer's pnlLevelFail): when the panel comes up over
// the frozen game, the controls, the map, the special-attack offer and the pause button go, so
// that only its own buttons can be pressed. Its canvas sits under the story's panels.
class LevelTimeUp : public engine::Behaviour {
  ENGINE_COMPONENT(LevelTimeUp)
 public:
  void OnEnable() override;
};

// A pointing hand of the tutorials: it nudges its rectangle `distance` pixels along `direction`
// and back, every `period` seconds of real time (it moves while the game stands still too).
class PointingHand : public engine::Behaviour {
  ENGINE_COMPONENT(PointingHand)
 public:
  engine::Vector2 direction{0, 1};
  float distance = 14.f;
  float period = 0.9f;

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  engine::Vector2 rest_{};
  bool resting_ = false;
};

#pragma once
// On-screen touch controls that a scene lays out on its own canvas: a stick that drives the
// virtual axes while a press that began on it is held, and keys that hold a virtual key or a
// virtual button for as long as they are held. They read the pointer (the mouse, or a finger as
// the front end reports it) and feed the touch input, so what they set is read from the next
// frame on, like every other input. A scene that carries a stick or a key has its own controls,
// and the front end leaves out its generic ones there (GenericTouchControlsWanted), so a scene
// never shows two sets over the same corners.
//
//   "Joystick":  {"type": "TouchStick"}
//   "EatButton": {"type": "TouchKey", "key": "E"}
//   "JumpButton": {"type": "TouchKey", "button": "Jump"}

#include <string>

#include "platform/core/describe.h"

namespace engine {

class TouchStick : public Behaviour {
  ENGINE_COMPONENT(TouchStick)
 public:
  std::string horizontalAxis = "Horizontal";
  std::string verticalAxis = "Vertical";
  float deadZone = 0.08f;  // of the stick's radius; smaller offsets read as centred

  // Where the knob is: -1..1 on each axis, up positive; zero when not held.
  Vector2 value() const { return value_; }
  bool held() const { return held_; }
  // Shown and working: active, enabled, and on an enabled canvas.
  bool usable() const;
  // Any usable stick in the loaded scenes.
  static bool AnyActive();
  // Any stick in the loaded scenes, shown or hidden: the scene lays out controls of its own (and
  // hides them on purpose when it does).
  static bool AnyInScene();

  void Update() override;
  void OnDisable() override;

 private:
  void Release();
  bool held_ = false;
  Vector2 value_{0, 0};
};

class TouchKey : public Behaviour {
  ENGINE_COMPONENT(TouchKey)
 public:
  std::string key;     // a key name ("E", "P", "Space"); empty for none
  std::string button;  // a virtual button ("Jump"); empty for none

  bool held() const { return held_; }

  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  void Feed(bool down);
  bool held_ = false;
};

// Whether the window should draw its generic stick and action buttons: only for a scene with a
// player to move (an object tagged "Player") and no touch controls of its own, shown or hidden.
// Menus and loading screens have no player, so they get none.
bool GenericTouchControlsWanted();

}  // namespace engine

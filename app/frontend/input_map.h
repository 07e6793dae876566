#pragma once
// Keyboard, mouse, touch and gamepad events into the game's input and into ImGui, and the
// on-screen touch controls (a stick and the action buttons) for touch screens and mice. Gamepads
// come and go while the game runs (SDL's game controller layer, which needs its subsystem).

#include <SDL.h>

#include <map>

struct ImGuiIO;

namespace frontend {

class InputMap {
 public:
  InputMap() = default;
  InputMap(const InputMap&) = delete;
  InputMap& operator=(const InputMap&) = delete;
  ~InputMap();
  void Handle(const SDL_Event& ev, ImGuiIO& io);
  // Draws the stick and the action buttons (ImGui), reading how they are held. Without `shown`
  // (the scene lays out its own touch controls) nothing is drawn and nothing is held.
  void DrawTouchControls(int width, int height, bool shown);
  // Feeds the axes and held controls to the game when they changed, so a scene's own touch
  // controls keep what they set while the keyboard and the generic controls are idle.
  void Apply();
  // Call after ImGui::NewFrame: lets go of clicks that began and ended within the last frame.
  void BeginImGuiFrame();

 private:
  void SetImGuiButton(int button, bool down);
  bool pressedThisFrame_[3] = {};
  bool releaseNextFrame_[3] = {};
  bool left_ = false, right_ = false, up_ = false, down_ = false;
  float stickX_ = 0, stickY_ = 0;
  bool jumpHeld_ = false, jumpKey_ = false;
  bool vkeys_[4] = {};  // E, P, F, R on screen
  // What was fed last; the first Apply feeds everything.
  bool fedOnce_ = false;
  float fedH_ = 0, fedV_ = 0;
  bool fedJump_ = false, fedKeys_[4] = {};
  SDL_FingerID finger_ = -1;
  SDL_FingerID lookFinger_ = -1;             // a second finger turning the camera
  std::map<int, SDL_GameController*> pads_;  // by joystick instance id
};

}  // namespace frontend

#include "services/key_help.h"

#include <algorithm>

#include "platform/core/run_statics.h"

ENGINE_RUN_STATIC(KeyHelp::shown);

using engine::KeyCode;

const std::vector<KeyBinding>& KeyHelp::Bindings() {
  // The gamepad lines follow the controller layer's mapping: left stick moves, right stick turns the
  // camera, A jumps, X, Y and B are the action keys, Start pauses.
  static const std::vector<KeyBinding> kBindings = {
      {HelpDevice::Keyboard,
       "W A S D / arrows",
       "move (up: away from the camera)",
       {KeyCode::W, KeyCode::A, KeyCode::S, KeyCode::D, KeyCode::UpArrow, KeyCode::DownArrow, KeyCode::LeftArrow,
        KeyCode::RightArrow}},
      {HelpDevice::Keyboard, "Space", "jump", {KeyCode::Space}},
      {HelpDevice::Keyboard, "R", "run or walk", {KeyCode::R}},
      {HelpDevice::Keyboard, "E (hold)", "eat the insect or body in reach", {KeyCode::E}},
      {HelpDevice::Keyboard, "P", "pick up", {KeyCode::P}},
      {HelpDevice::Keyboard, "F", "drop what you carry", {KeyCode::F}},
      {HelpDevice::Keyboard, "Q", "throw a fireball", {KeyCode::Q}},
      {HelpDevice::Keyboard, "M", "show or hide the map", {KeyCode::M}},
      {HelpDevice::Keyboard, "Escape", "pause, resume; back in menus", {KeyCode::Escape}},
      {HelpDevice::Keyboard, "F1", "this help", {KeyCode::F1}},
      {HelpDevice::Keyboard, "F3", "frame times", {KeyCode::F3}},
      {HelpDevice::Mouse, "Move or drag", "turn the camera"},
      {HelpDevice::Mouse, "Left button", "press buttons"},
      {HelpDevice::Touch, "Stick, bottom left", "move"},
      {HelpDevice::Touch, "Drag on the right half", "turn the camera"},
      {HelpDevice::Touch, "JUMP, EAT, WEB...", "the actions, as labelled"},
      {HelpDevice::Touch, "Pause button, top", "pause"},
      {HelpDevice::Gamepad, "Left stick", "move"},
      {HelpDevice::Gamepad, "Right stick", "turn the camera"},
      {HelpDevice::Gamepad, "A", "jump"},
      {HelpDevice::Gamepad, "X / Y / B", "eat, pick up, drop"},
      {HelpDevice::Gamepad, "Start", "pause and resume"},
  };
  return kBindings;
}

const char* KeyHelp::DeviceName(HelpDevice d) {
  switch (d) {
    case HelpDevice::Keyboard: return "Keyboard";
    case HelpDevice::Mouse: return "Mouse";
    case HelpDevice::Touch: return "Touch";
    case HelpDevice::Gamepad: return "Gamepad";
  }
  return "";
}

bool KeyHelp::Lists(KeyCode k) {
  return std::any_of(Bindings().begin(), Bindings().end(),
                     [k](const KeyBinding& b) { return std::find(b.keys.begin(), b.keys.end(), k) != b.keys.end(); });
}

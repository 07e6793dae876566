#pragma once
// The key and button help: every way the player can steer the game, by device, for the help
// overlay. The window shows it while `shown` is set (F1, or the "?" on the settings panel), so
// headless runs and tests can open it as the player would.
//
//   for (const KeyBinding& b : KeyHelp::Bindings()) Draw(b.device, b.input, b.action);

#include <vector>

#include "platform/input/input.h"

enum class HelpDevice { Keyboard, Mouse, Touch, Gamepad };

struct KeyBinding {
  HelpDevice device = HelpDevice::Keyboard;
  const char* input = "";   // what the player presses, as the overlay prints it
  const char* action = "";  // what it does
  // The keys this line stands for (empty for the mouse, touch and the gamepad), so a key the game
  // reads and the help forgets is caught.
  std::vector<engine::KeyCode> keys;
};

class KeyHelp {
 public:
  static const std::vector<KeyBinding>& Bindings();
  static const char* DeviceName(HelpDevice d);
  // True when some line names `k`.
  static bool Lists(engine::KeyCode k);

  // Whether the overlay is up; kept for the whole run, so it stays open across a scene load.
  static inline bool shown = false;
  static void Toggle() { shown = !shown; }
};

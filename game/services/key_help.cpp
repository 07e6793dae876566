/*
 * Builds the help table once, on first request, and answers questions about it. The keyboard,
 * mouse and touch lines and three gamepad lines are written out by hand; the other gamepad lines
 * are derived by asking the controller layer which key a button stands for and borrowing the
 * action of the keyboard line that names that key. The overlay's lines and the check for a
 * forgotten key therefore read the same table.
 */
#include "services/key_help.h"

#include <algorithm>

#include "platform/core/run_statics.h"
#include "platform/input/gamepad.h"

ENGINE_RUN_STATIC(KeyHelp::shown);

using engine::KeyCode;

namespace {

// Returns string literals, so a KeyBinding can keep the bare pointer for as long as it likes. A
// button without a case gets an empty label.
const char* PadButtonName(engine::PadButton b) {
  using engine::PadButton;
  switch (b) {
    case PadButton::A: return "A";
    case PadButton::B: return "B";
    case PadButton::X: return "X";
    case PadButton::Y: return "Y";
    case PadButton::Back: return "Back";
    case PadButton::Start: return "Start";
    case PadButton::LeftShoulder: return "Left shoulder";
    case PadButton::RightShoulder: return "Right shoulder or trigger";
    case PadButton::LeftStick: return "Left stick, pressed";
    case PadButton::RightStick: return "Right stick, pressed";
    default: return "";
  }
}

std::vector<KeyBinding> MakeBindings() {
  std::vector<KeyBinding> lines = {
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
      {HelpDevice::Keyboard, "K", "bite; in the arenas, spit a web", {KeyCode::K}},
      {HelpDevice::Keyboard, "Q", "throw a fireball", {KeyCode::Q}},
      {HelpDevice::Keyboard, "M", "show or hide the map", {KeyCode::M}},
      {HelpDevice::Keyboard, "Escape", "pause, resume; back in menus", {KeyCode::Escape}},
      {HelpDevice::Keyboard, "F1", "this help", {KeyCode::F1}},
      {HelpDevice::Keyboard, "F3", "frame times", {KeyCode::F3}},
      {HelpDevice::Mouse, "Drag, or move while locked", "turn the camera"},
      {HelpDevice::Mouse, "Left button", "press buttons"},
      {HelpDevice::Touch, "Stick, bottom left", "move"},
      {HelpDevice::Touch, "Drag on the right half", "turn the camera"},
      {HelpDevice::Touch, "JUMP, EAT, WEB...", "the actions, as labelled"},
      {HelpDevice::Touch, "Pause button, top", "pause"},
      {HelpDevice::Gamepad, "Left stick or d-pad", "move"},
      {HelpDevice::Gamepad, "Right stick", "turn the camera"},
      {HelpDevice::Gamepad, "A", "jump"},
  };
  // The other buttons stand for keys (the controller layer's own mapping), so they do what those
  // keys do and the help cannot drift from the mapping.
  const size_t keyboardLines = lines.size();
  // The cast from index to button relies on the enumerators running from 0 up to Count without
  // gaps.
  for (size_t b = 0; b < size_t(engine::PadButton::Count); ++b) {
    const auto key = engine::Gamepad::KeyFor(engine::PadButton(b));
    if (!key) continue;
    // The bound is the size taken before anything was appended, so derived gamepad lines are not
    // searched.
    for (size_t i = 0; i < keyboardLines; ++i) {
      const KeyBinding& k = lines[i];
      // A line with several keys matches on any one of them: a button mapped to UpArrow would take
      // the action of the first line, "move".
      if (k.device != HelpDevice::Keyboard || std::find(k.keys.begin(), k.keys.end(), *key) == k.keys.end()) continue;
      // The new element copies the action pointer before push_back can reallocate the vector.
      // After that `k` may dangle, so the break must follow at once.
      lines.push_back({HelpDevice::Gamepad, PadButtonName(engine::PadButton(b)), k.action});
      break;
    }
  }
  return lines;
}

}  // namespace

const std::vector<KeyBinding>& KeyHelp::Bindings() {
  // The local static is filled by the first call; later calls return the same vector.
  static const std::vector<KeyBinding> kBindings = MakeBindings();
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
  // Mouse, touch and gamepad lines have no keys, so only keyboard lines can match.
  return std::any_of(Bindings().begin(), Bindings().end(),
                     [k](const KeyBinding& b) { return std::find(b.keys.begin(), b.keys.end(), k) != b.keys.end(); });
}

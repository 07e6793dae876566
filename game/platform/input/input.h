#pragma once
// Input for a frame: keyboard keys, the pointer, and the on-screen touch controls (the virtual
// axes "Horizontal" and "Vertical", the button "Jump", and virtual keys that read like keyboard
// keys). The front end and the headless input script feed it; changes fed between frames take
// effect at the next frame's input step, so "pressed this frame" holds for exactly one frame.
//
// The camera has two inputs of its own: the look axes "LookHorizontal" and "LookVertical" (a
// gamepad's right stick, -1..1, right and up positive: a turning speed), and the look delta (a
// locked mouse's motion in screen pixels, summed over the frame: a turn by so much).

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/math.h"

namespace engine {

enum class KeyCode {
  None,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Alpha0,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  Space,
  Return,
  Escape,
  Tab,
  Backspace,
  LeftShift,
  RightShift,
  LeftControl,
  RightControl,
  LeftAlt,
  UpArrow,
  DownArrow,
  LeftArrow,
  RightArrow,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Mouse0,
  Mouse1,
  Mouse2,
  Count
};

// "E", "Space", "Escape", "LeftShift", "UpArrow", "Alpha1", "1", "F3"... (case-insensitive).
std::optional<KeyCode> ParseKeyCode(std::string_view name);
const char* KeyCodeName(KeyCode k);

class Input {
 public:
  // Reading, for game code.
  static bool GetKey(KeyCode k);
  static bool GetKeyDown(KeyCode k);
  static bool GetKeyUp(KeyCode k);
  static bool anyKey();
  static Vector2 mousePosition();  // screen pixels, origin at the top left
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);

  // Feeding, for the front end and the input script.
  static void SetKey(KeyCode k, bool down);
  static void SetPointer(Vector2 position);
  static void SetMouseButton(int button, bool down);
  // Adds a locked pointer's motion, in pixels (x right, y down), to the next frame's look delta.
  static void AddLookDelta(Vector2 pixels);
  // The pointer motion fed for this frame by AddLookDelta.
  static Vector2 lookDelta();

  // Screen size in pixels, for code that maps the pointer (the front end keeps it current).
  static inline Vector2 screenSize{1280, 720};

  // Applies what was fed since the last frame. The frame loop calls it at its input step.
  static void BeginFrame();
  static void Reset();
};

// The touch controls: virtual axes and buttons by name. A virtual key pressed here reads through
// Input::GetKey like a keyboard key.
class TouchInput {
 public:
  static float GetAxis(std::string_view name);
  static float GetAxisRaw(std::string_view name) { return GetAxis(name); }
  static bool GetButton(std::string_view name);
  static bool GetButtonDown(std::string_view name);
  static bool GetButtonUp(std::string_view name);

  // Values are clamped to -1..1.
  static void SetAxis(std::string_view name, float value);
  static void SetButton(std::string_view name, bool down);
  static void SetVirtualKey(KeyCode k, bool down);
  static bool AxisExists(std::string_view name);
};

}  // namespace engine

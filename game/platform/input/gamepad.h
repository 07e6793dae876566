#pragma once
// Gamepads, as SDL's game controller layer reports them (the front end translates its events):
// the left stick moves (read by whoever feeds the movement axes, through `move()`), the right stick
// turns the camera (the look axes), A jumps, X eats (E), Y picks up (P), B drops (F), the right
// shoulder bites (K), the left shoulder throws fire (Q), a click of the left stick runs (R), back
// shows the map (M), and start pauses (Escape). Several pads may be plugged in; they add up. A pad
// unplugged lets go of everything it held.

#include <optional>

#include "platform/core/math.h"
#include "platform/input/input.h"

namespace engine {

enum class PadButton {
  A,
  B,
  X,
  Y,
  Back,
  Start,
  LeftShoulder,
  RightShoulder,
  LeftStick,
  RightStick,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  Count
};
enum class PadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

class Gamepad {
 public:
  // Sticks from -1 to 1 with y growing DOWN, as the pads report them; triggers from 0 to 1.
  static void SetAxis(int pad, PadAxis axis, float value);
  static void SetButton(int pad, PadButton button, bool down);
  static void Connected(int pad);
  static void Disconnected(int pad);
  static int connectedCount();

  // The left stick and the d-pad, past the dead zone: x right, y up, length up to 1.
  static Vector2 move();
  // The keyboard key a button works as; none for A (the "Jump" button) and the d-pad (moves).
  static std::optional<KeyCode> KeyFor(PadButton button);

  // Forgets every pad (a new run).
  static void Reset();

  static constexpr float kDeadZone = 0.2f;
};

}  // namespace engine

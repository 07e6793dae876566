/*
 * Turns controller events into the keyboard, jump and look input the game already reads. Button
 * events update a state per pad and a count shared by all pads, and the count decides when a press
 * or release goes on to Input or TouchInput. Axis events store the clamped reading and then sum
 * the right sticks of all pads into the look axes. The left stick and d-pad are not pushed
 * anywhere; `move()` works them out on request. A pad must come through `Connected` first, since
 * events from an unknown pad are dropped.
 */
#include "platform/input/gamepad.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "platform/core/debug.h"

namespace engine {
namespace {

struct Pad {
  std::array<float, size_t(PadAxis::Count)> axes{};
  std::array<bool, size_t(PadButton::Count)> buttons{};
};

struct Pads {
  std::map<int, Pad> pads;
  // What was fed, so a pad feeds only its changes and pads add up instead of fighting.
  std::array<int, size_t(PadButton::Count)> held{};
  // The look values last fed, kept so that an unchanged stick does not overwrite what something
  // else set on the same axes.
  float lookX = 0.f, lookY = 0.f;
  bool biting = false;
};

Pads& P() {
  static Pads p;
  return p;
}

// A stick's reading past the dead zone, scaled back to 0..1 from its edge.
Vector2 Stick(float x, float y) {
  const float len = std::sqrt(x * x + y * y);
  // Written as a negated test so that a NaN length also counts as centred.
  if (!(len > Gamepad::kDeadZone)) return {0, 0};
  // A length of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, so output grows from 0 at the edge of the dead
  // zone instead of jumping to 0.2. The cap keeps a corner reading such as (1, 1) at length 1. The
  // last division turns the new length into a factor for x and y.
  const float k = std::min(1.f, (len - Gamepad::kDeadZone) / (1.f - Gamepad::kDeadZone)) / len;
  return {x * k, y * k};
}

void FeedButton(PadButton b, bool down) {
  if (b == PadButton::A) TouchInput::SetButton("Jump", down);
  else if (auto k = Gamepad::KeyFor(b)) Input::SetKey(*k, down);
}

void FeedLook() {
  Pads& s = P();
  float x = 0.f, y = 0.f;
  bool bite = false;
  for (const auto& [_, pad] : s.pads) {
    const Vector2 v = Stick(pad.axes[size_t(PadAxis::RightX)], pad.axes[size_t(PadAxis::RightY)]);
    x += v.x;
    // Subtracted because pads report y growing down while the look axis is positive upwards.
    y -= v.y;
    bite = bite || pad.axes[size_t(PadAxis::RightTrigger)] > 0.5f;
  }
  x = std::clamp(x, -1.f, 1.f);
  y = std::clamp(y, -1.f, 1.f);
  if (x != s.lookX) TouchInput::SetAxis("LookHorizontal", s.lookX = x);
  if (y != s.lookY) TouchInput::SetAxis("LookVertical", s.lookY = y);
  // The right trigger bites like the right shoulder.
  if (bite != s.biting) {
    s.biting = bite;
    // Pad -1 skips the per-pad state but still counts in `held`, so K stays down until both
    // trigger and shoulder are let go.
    Gamepad::SetButton(-1, PadButton::RightShoulder, bite);
  }
}

}  // namespace

std::optional<KeyCode> Gamepad::KeyFor(PadButton b) {
  switch (b) {
    case PadButton::X: return KeyCode::E;
    case PadButton::Y: return KeyCode::P;
    case PadButton::B: return KeyCode::F;
    case PadButton::RightShoulder: return KeyCode::K;
    case PadButton::LeftShoulder: return KeyCode::Q;
    case PadButton::LeftStick: return KeyCode::R;
    case PadButton::Back: return KeyCode::M;
    case PadButton::Start: return KeyCode::Escape;
    default: return std::nullopt;
  }
}

void Gamepad::SetAxis(int pad, PadAxis axis, float value) {
  if (axis >= PadAxis::Count || !std::isfinite(value)) return;
  auto it = P().pads.find(pad);
  if (it == P().pads.end()) return;
  it->second.axes[size_t(axis)] = std::clamp(value, -1.f, 1.f);
  FeedLook();
}

void Gamepad::SetButton(int pad, PadButton button, bool down) {
  if (button >= PadButton::Count) return;
  Pads& s = P();
  const size_t i = size_t(button);
  if (pad >= 0) {  // the trigger's stand-in bite (pad -1) belongs to no pad
    auto it = s.pads.find(pad);
    // A repeated event with the same state stops here; otherwise it would be counted twice and the
    // button would stick.
    if (it == s.pads.end() || it->second.buttons[i] == down) return;
    it->second.buttons[i] = down;
  }
  // Fed only when the first pad presses it or the last lets go.
  const int before = s.held[i];
  // Two pads pressing X take the count 0, 1, 2 and feed one press; letting go takes it 2, 1, 0 and
  // feeds one release at the end.
  s.held[i] = std::max(0, before + (down ? 1 : -1));
  if ((before == 0) != (s.held[i] == 0)) FeedButton(button, down);
}

void Gamepad::Connected(int pad) {
  // A number that is already connected keeps its state, because emplace does not replace an entry.
  P().pads.emplace(pad, Pad{});
  Debug::Log("Gamepad " + std::to_string(pad) + " connected");
}

void Gamepad::Disconnected(int pad) {
  Pads& s = P();
  auto it = s.pads.find(pad);
  if (it == s.pads.end()) return;
  // Releases go through SetButton while the pad is still in the map; once erased, it would be
  // ignored and its share of the counts would remain.
  for (size_t b = 0; b < size_t(PadButton::Count); ++b)
    if (it->second.buttons[b]) SetButton(pad, PadButton(b), false);
  s.pads.erase(pad);
  // Must follow the erase, so that the sum no longer includes this pad's stick and trigger.
  FeedLook();
  Debug::Log("Gamepad " + std::to_string(pad) + " disconnected");
}

int Gamepad::connectedCount() { return int(P().pads.size()); }

Vector2 Gamepad::move() {
  float x = 0.f, y = 0.f;
  for (const auto& [_, pad] : P().pads) {
    const Vector2 v = Stick(pad.axes[size_t(PadAxis::LeftX)], pad.axes[size_t(PadAxis::LeftY)]);
    x += v.x + float(pad.buttons[size_t(PadButton::DpadRight)]) - float(pad.buttons[size_t(PadButton::DpadLeft)]);
    y += -v.y + float(pad.buttons[size_t(PadButton::DpadUp)]) - float(pad.buttons[size_t(PadButton::DpadDown)]);
  }
  return {std::clamp(x, -1.f, 1.f), std::clamp(y, -1.f, 1.f)};
}

void Gamepad::Reset() { P() = Pads{}; }

}  // namespace engine

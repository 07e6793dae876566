/*
 * Collects input as it arrives and turns it into a steady picture for one frame. The feeding calls
 * write pending state, and `Input::BeginFrame`, called through a registered engine system, moves
 * it into the held, down, up, pointer and look values that game code reads. Virtual axes are the
 * exception: they have no pending copy, so a new value can be read at once. Everything lives in
 * one shared state, which a world reset replaces with a fresh one.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>

#include "platform/core/engine.h"

namespace engine {
namespace {

constexpr size_t kKeys = size_t(KeyCode::Count);
constexpr int kMouseButtons = 3;

// One key or button. Feed may run many times between frames; Apply runs once per frame and folds
// those calls into the flags. A press and release between two frames gives held false with down
// and up both true for that frame, and the next Apply clears both.
struct ButtonState {
  bool held = false, down = false, up = false;
  bool pending = false;                              // the state fed for the next frame
  bool pressedSince = false, releasedSince = false;  // a tap shorter than a frame still counts
  void Feed(bool d) {
    // Only a change against `pending` counts, so the repeated presses a keyboard sends while a key
    // is held do not raise `down` again.
    if (d && !pending) pressedSince = true;
    if (!d && pending) releasedSince = true;
    pending = d;
  }
  void Apply() {
    bool was = held;
    held = pending;
    // The second half catches changes that comparing the two frames misses: a key released and
    // pressed again between frames is held in both, yet reports down and up.
    down = (!was && held) || pressedSince;
    up = (was && !held) || releasedSince;
    pressedSince = releasedSince = false;
  }
};

struct InputState {
  std::array<ButtonState, kKeys> keys{};
  // Kept apart from the real keys so that letting go of an on-screen key does not release the same
  // key held on the keyboard.
  std::array<ButtonState, kKeys> virtualKeys{};
  std::array<ButtonState, kMouseButtons> mouse{};
  Vector2 pointer{}, pendingPointer{};
  Vector2 look{}, pendingLook{};
  // The transparent comparison lets lookups take a string_view without building a string. The
  // names listed here exist before anything feeds them, so AxisExists finds them from the start.
  std::map<std::string, float, std::less<>> axes{
      {"Horizontal", 0.f}, {"Vertical", 0.f}, {"LookHorizontal", 0.f}, {"LookVertical", 0.f}};
  std::map<std::string, ButtonState, std::less<>> buttons{{"Jump", {}}};
};

// Built on first use, so it is ready whichever source file asks for it first during start-up.
InputState& S() {
  static InputState s;
  return s;
}

// Takes part in the frame loop: input is applied at step 2.
struct InputSystem final : EngineSystem {
  void BeginFrame() override { Input::BeginFrame(); }
  void WorldReset() override { Input::Reset(); }
};

// The initialiser registers the system during static initialisation. The system is itself static,
// so the pointer handed to the engine stays valid after the lambda returns.
[[maybe_unused]] const bool kRegistered = [] {
  static InputSystem system;
  Engine::AddSystem(&system);
  return true;
}();

// Indexed by the value of KeyCode, so the order must match the enum exactly. A key added there
// needs its name at the same place here.
const char* const kNames[kKeys] = {"None",        "A",
                                   "B",           "C",
                                   "D",           "E",
                                   "F",           "G",
                                   "H",           "I",
                                   "J",           "K",
                                   "L",           "M",
                                   "N",           "O",
                                   "P",           "Q",
                                   "R",           "S",
                                   "T",           "U",
                                   "V",           "W",
                                   "X",           "Y",
                                   "Z",           "Alpha0",
                                   "Alpha1",      "Alpha2",
                                   "Alpha3",      "Alpha4",
                                   "Alpha5",      "Alpha6",
                                   "Alpha7",      "Alpha8",
                                   "Alpha9",      "Space",
                                   "Return",      "Escape",
                                   "Tab",         "Backspace",
                                   "LeftShift",   "RightShift",
                                   "LeftControl", "RightControl",
                                   "LeftAlt",     "UpArrow",
                                   "DownArrow",   "LeftArrow",
                                   "RightArrow",  "F1",
                                   "F2",          "F3",
                                   "F4",          "F5",
                                   "F6",          "F7",
                                   "F8",          "F9",
                                   "F10",         "F11",
                                   "F12",         "Mouse0",
                                   "Mouse1",      "Mouse2"};

// None is excluded as well as Count, so an unset key reads as not pressed and cannot be fed.
bool Valid(KeyCode k) { return k > KeyCode::None && k < KeyCode::Count; }

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for negative values, which a plain char may hold for
  // non-ASCII bytes.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<KeyCode> ParseKeyCode(std::string_view name) {
  std::string n = Lower(name);
  // "7" becomes Alpha0 + 7, which is Alpha7. This relies on the ten Alpha codes being consecutive.
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return KeyCode(int(KeyCode::Alpha0) + (n[0] - '0'));
  static const std::map<std::string, KeyCode> aliases = {
      {"enter", KeyCode::Return},     {"esc", KeyCode::Escape},       {"shift", KeyCode::LeftShift},
      {"up", KeyCode::UpArrow},       {"down", KeyCode::DownArrow},   {"left", KeyCode::LeftArrow},
      {"right", KeyCode::RightArrow}, {"ctrl", KeyCode::LeftControl}, {"alt", KeyCode::LeftAlt}};
  if (auto it = aliases.find(n); it != aliases.end()) return it->second;
  // Starts at 1, so the text "None" yields no key rather than KeyCode::None.
  for (size_t i = 1; i < kKeys; ++i)
    if (Lower(kNames[i]) == n) return KeyCode(i);
  return std::nullopt;
}

// A negative code becomes a huge size_t and fails the bound, so it also gives "None".
const char* KeyCodeName(KeyCode k) { return size_t(k) < kKeys ? kNames[size_t(k)] : "None"; }

bool Input::GetKey(KeyCode k) { return Valid(k) && (S().keys[size_t(k)].held || S().virtualKeys[size_t(k)].held); }
// Either source is enough, so pressing the on-screen key while the keyboard key is already held
// reports a new press.
bool Input::GetKeyDown(KeyCode k) { return Valid(k) && (S().keys[size_t(k)].down || S().virtualKeys[size_t(k)].down); }
bool Input::GetKeyUp(KeyCode k) { return Valid(k) && (S().keys[size_t(k)].up || S().virtualKeys[size_t(k)].up); }
// Goes by held state, so a tap that began and ended between two frames is not seen here. Buttons
// fed through SetMouseButton or TouchInput::SetButton do not count.
bool Input::anyKey() {
  for (auto& k : S().keys)
    if (k.held) return true;
  for (auto& k : S().virtualKeys)
    if (k.held) return true;
  return false;
}
Vector2 Input::mousePosition() { return S().pointer; }
bool Input::GetMouseButton(int b) { return b >= 0 && b < kMouseButtons && S().mouse[size_t(b)].held; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < kMouseButtons && S().mouse[size_t(b)].down; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < kMouseButtons && S().mouse[size_t(b)].up; }

void Input::SetKey(KeyCode k, bool down) {
  if (Valid(k)) S().keys[size_t(k)].Feed(down);
}
// The last position before the frame wins, unlike look motion, which is summed.
void Input::SetPointer(Vector2 p) { S().pendingPointer = p; }
void Input::SetMouseButton(int b, bool down) {
  if (b >= 0 && b < kMouseButtons) S().mouse[size_t(b)].Feed(down);
}
void Input::AddLookDelta(Vector2 pixels) {
  // A driver's odd event must not fling the camera into NaN.
  if (std::isfinite(pixels.x) && std::isfinite(pixels.y)) S().pendingLook = S().pendingLook + pixels;
}
Vector2 Input::lookDelta() { return S().look; }

void Input::BeginFrame() {
  InputState& s = S();
  for (auto& k : s.keys) k.Apply();
  for (auto& k : s.virtualKeys) k.Apply();
  for (auto& m : s.mouse) m.Apply();
  for (auto& [_, b] : s.buttons) b.Apply();
  s.pointer = s.pendingPointer;
  s.look = s.pendingLook;
  // Cleared so that motion is used once. Deltas (3, 0) and (2, 1) fed before a frame read as (5,
  // 1) in it, and the next frame reads zero if nothing more arrives.
  s.pendingLook = {};
}

// Held keys are dropped without an up event, and axes or buttons added by name disappear until
// they are fed again.
void Input::Reset() { S() = InputState{}; }

float TouchInput::GetAxis(std::string_view name) {
  auto it = S().axes.find(name);
  return it == S().axes.end() ? 0.f : it->second;
}
bool TouchInput::AxisExists(std::string_view name) { return S().axes.find(name) != S().axes.end(); }
bool TouchInput::GetButton(std::string_view name) {
  auto it = S().buttons.find(name);
  return it != S().buttons.end() && it->second.held;
}
bool TouchInput::GetButtonDown(std::string_view name) {
  auto it = S().buttons.find(name);
  return it != S().buttons.end() && it->second.down;
}
bool TouchInput::GetButtonUp(std::string_view name) {
  auto it = S().buttons.find(name);
  return it != S().buttons.end() && it->second.up;
}
void TouchInput::SetAxis(std::string_view name, float value) {
  // Non-finite values are replaced first because clamp would let NaN through. An unknown name is
  // created here, after which AxisExists reports it.
  S().axes[std::string(name)] = std::isfinite(value) ? std::clamp(value, -1.f, 1.f) : 0.f;
}
// Creates the button on its first feed; readers see the press after the next BeginFrame.
void TouchInput::SetButton(std::string_view name, bool down) { S().buttons[std::string(name)].Feed(down); }
void TouchInput::SetVirtualKey(KeyCode k, bool down) {
  if (Valid(k)) S().virtualKeys[size_t(k)].Feed(down);
}

}  // namespace engine

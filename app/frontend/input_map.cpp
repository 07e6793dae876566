/*
 * Turns SDL events and the on-screen touch controls into input for the engine, and gives ImGui the
 * pointer, keys and text it needs. Handle passes most events straight on but also keeps the state
 * of the movement and jump keys, while DrawTouchControls keeps that of the stick and the screen
 * buttons. Apply merges both with the gamepad's movement and sends on what has changed.
 * BeginImGuiFrame belongs once in each frame, after the events and before ImGui starts its frame,
 * so that short clicks are seen.
 */
#include "frontend/input_map.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "platform/core/debug.h"
#include "platform/input/gamepad.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace frontend {
using engine::KeyCode;

namespace {

// Scancodes stand for key positions, not for the letters printed on them, so WASD keeps its shape
// on other keyboard layouts. The range tests rely on KeyCode listing letters, digits and function
// keys in SDL's order: the scancode for D is three past A, and so must KeyCode::D be.
KeyCode FromScancode(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return KeyCode(int(KeyCode::A) + (s - SDL_SCANCODE_A));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return KeyCode(int(KeyCode::Alpha1) + (s - SDL_SCANCODE_1));
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return KeyCode(int(KeyCode::F1) + (s - SDL_SCANCODE_F1));
  switch (s) {
    // SDL puts 0 after 9, so it falls outside the range from 1 to 9 above.
    case SDL_SCANCODE_0: return KeyCode::Alpha0;
    case SDL_SCANCODE_SPACE: return KeyCode::Space;
    case SDL_SCANCODE_RETURN: return KeyCode::Return;
    case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
    case SDL_SCANCODE_TAB: return KeyCode::Tab;
    case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
    case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
    case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
    case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
    case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
    case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
    case SDL_SCANCODE_UP: return KeyCode::UpArrow;
    case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
    case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
    case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
    default: return KeyCode::None;
  }
}

// An empty result means the button has no counterpart here, and Handle then drops the event.
std::optional<engine::PadButton> FromPadButton(Uint8 b) {
  using engine::PadButton;
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::B;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::X;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::Y;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadButton::RightStick;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::DpadRight;
    default: return std::nullopt;
  }
}

std::optional<engine::PadAxis> FromPadAxis(Uint8 a) {
  using engine::PadAxis;
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX: return PadAxis::LeftX;
    case SDL_CONTROLLER_AXIS_LEFTY: return PadAxis::LeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX: return PadAxis::RightX;
    case SDL_CONTROLLER_AXIS_RIGHTY: return PadAxis::RightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return PadAxis::LeftTrigger;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return PadAxis::RightTrigger;
    default: return std::nullopt;
  }
}

// Both arrays share their index with vkeys_ and fedKeys_, so a change of order must be made in
// keys and labels together.
const KeyCode kScreenKeys[4] = {KeyCode::E, KeyCode::P, KeyCode::F, KeyCode::R};
const char* const kScreenLabels[4] = {"Eat\n(E)", "Pick\n(P)", "Drop\n(F)", "Act\n(R)"};

}  // namespace

void InputMap::Handle(const SDL_Event& ev, ImGuiIO& io) {
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = ev.type == SDL_KEYDOWN;
      SDL_Scancode s = ev.key.keysym.scancode;
      // The raw scancode is the index, so the test keeps the write inside ImGui's array of 512
      // keys. This comes before the filters below, so ImGui also gets keys that the game does not
      // map.
      if (s < 512) io.KeysDown[s] = down;
      // A held key sends further key-down events; without this each would reach SetKey as if it
      // were a new press.
      if (ev.key.repeat) break;
      KeyCode k = FromScancode(s);
      if (k == KeyCode::None) break;
      engine::Input::SetKey(k, down);
      if (k == KeyCode::A || k == KeyCode::LeftArrow) left_ = down;
      if (k == KeyCode::D || k == KeyCode::RightArrow) right_ = down;
      if (k == KeyCode::W || k == KeyCode::UpArrow) up_ = down;
      if (k == KeyCode::S || k == KeyCode::DownArrow) down_ = down;
      if (k == KeyCode::Space) jumpKey_ = down;
      break;
    }
    case SDL_TEXTINPUT: io.AddInputCharactersUTF8(ev.text.text); break;
    case SDL_MOUSEMOTION:
      // SDL can also report a touch as a mouse event. The finger cases below handle touches, so
      // taking both would count each one twice.
      if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
      // A locked pointer stays put and only its motion counts: it turns the camera.
      if (SDL_GetRelativeMouseMode()) {
        engine::Input::AddLookDelta({float(ev.motion.xrel), float(ev.motion.yrel)});
        break;
      }
      io.MousePos = ImVec2(float(ev.motion.x), float(ev.motion.y));
      engine::Input::SetPointer({float(ev.motion.x), float(ev.motion.y)});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (ev.button.which == SDL_TOUCH_MOUSEID) break;
      bool down = ev.type == SDL_MOUSEBUTTONDOWN;
      // Left is 0, right is 1, and the middle and any further button share 2, which keeps b within
      // the three buttons tracked for ImGui.
      int b = ev.button.button == SDL_BUTTON_LEFT ? 0 : ev.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
      // The position goes in ahead of the button, so a press counts where it happened even if no
      // motion event came first.
      io.MousePos = ImVec2(float(ev.button.x), float(ev.button.y));
      SetImGuiButton(b, down);
      engine::Input::SetPointer({float(ev.button.x), float(ev.button.y)});
      // A press on the interface belongs to the interface, not to the world behind it.
      if (!down || !io.WantCaptureMouse) engine::Input::SetMouseButton(b, down);
      break;
    }
    case SDL_MOUSEWHEEL:
      // Added up, because several wheel events can arrive within one frame.
      io.MouseWheelH += float(ev.wheel.x);
      io.MouseWheel += float(ev.wheel.y);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // The first finger acts as the pointer; ImGui sees it as a mouse so the touch controls and
      // the interface's buttons work on a touch screen. Another finger put down on the right half
      // of the screen, off the interface, turns the camera while the first one steers.
      float x = ev.tfinger.x * io.DisplaySize.x, y = ev.tfinger.y * io.DisplaySize.y;
      // While a first finger is down, other fingers end here and leave the pointer alone. One that
      // was not taken as the look finger has no effect.
      if (finger_ != -1 && ev.tfinger.fingerId != finger_) {
        if (ev.type == SDL_FINGERDOWN && lookFinger_ == -1 && x >= io.DisplaySize.x / 2 && !io.WantCaptureMouse &&
            !engine::UI::HitTest({x, y})) {
          lookFinger_ = ev.tfinger.fingerId;
        } else if (ev.tfinger.fingerId == lookFinger_) {
          if (ev.type == SDL_FINGERMOTION)
            engine::Input::AddLookDelta({ev.tfinger.dx * io.DisplaySize.x, ev.tfinger.dy * io.DisplaySize.y});
          if (ev.type == SDL_FINGERUP) lookFinger_ = -1;
        }
        break;
      }
      io.MousePos = ImVec2(x, y);
      engine::Input::SetPointer({x, y});
      if (ev.type == SDL_FINGERDOWN) {
        finger_ = ev.tfinger.fingerId;
        SetImGuiButton(0, true);
        if (!io.WantCaptureMouse) engine::Input::SetMouseButton(0, true);
      } else if (ev.type == SDL_FINGERUP) {
        finger_ = -1;
        SetImGuiButton(0, false);
        engine::Input::SetMouseButton(0, false);
      }
      break;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      // Sent for every pad already plugged in at start-up too.
      SDL_GameController* pad = SDL_GameControllerOpen(ev.cdevice.which);
      if (!pad) {
        engine::Debug::LogWarning(std::string("A gamepad could not be opened: ") + SDL_GetError());
        break;
      }
      // SDL's added event carries a device index, but the removed, axis and button events carry
      // the instance id. Pads are therefore stored under the instance id.
      const int id = int(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)));
      if (pads_.count(id)) {
        // SDL counts how often a pad is opened, so this close undoes only the second opening and
        // the stored pointer stays valid.
        SDL_GameControllerClose(pad);  // the same pad announced twice
        break;
      }
      pads_[id] = pad;
      engine::Gamepad::Connected(id);
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      const int id = int(ev.cdevice.which);
      if (auto it = pads_.find(id); it != pads_.end()) {
        SDL_GameControllerClose(it->second);
        pads_.erase(it);
      }
      engine::Gamepad::Disconnected(id);
      break;
    }
    case SDL_CONTROLLERAXISMOTION:
      if (auto a = FromPadAxis(ev.caxis.axis))
        engine::Gamepad::SetAxis(int(ev.caxis.which), *a, float(ev.caxis.value) / 32767.f);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (auto b = FromPadButton(ev.cbutton.button))
        engine::Gamepad::SetButton(int(ev.cbutton.which), *b, ev.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    default: break;
  }
}

InputMap::~InputMap() {
  // After SDL has shut down, its pads are gone with it.
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
}

// ImGui sees only the button state at the start of a frame, so a press and release between two
// frames would go unnoticed. A release in the same frame as its press is therefore put off, and
// MouseDown stays true for that frame.
void InputMap::SetImGuiButton(int b, bool down) {
  ImGuiIO& io = ImGui::GetIO();
  if (down) {
    io.MouseDown[b] = true;
    pressedThisFrame_[b] = true;
  } else if (pressedThisFrame_[b]) {
    releaseNextFrame_[b] = true;  // a click shorter than a frame still reaches ImGui
  } else {
    io.MouseDown[b] = false;
  }
}

// For a click that starts and ends before frame 1, the first call finds pressedThisFrame_ set,
// leaves MouseDown true and clears the mark. The call before frame 2 then lets the button go.
void InputMap::BeginImGuiFrame() {
  ImGuiIO& io = ImGui::GetIO();
  for (int b = 0; b < 3; ++b) {
    if (releaseNextFrame_[b] && !pressedThisFrame_[b]) {
      io.MouseDown[b] = false;
      releaseNextFrame_[b] = false;
    }
    pressedThisFrame_[b] = false;
  }
}

void InputMap::DrawTouchControls(int width, int height, bool shown) {
  if (!shown) {
    // Controls hidden while held would otherwise leave the stick tilted or a key down, since
    // nothing below would run to reset them.
    stickX_ = stickY_ = 0;
    jumpHeld_ = false;
    for (bool& k : vkeys_) k = false;
    return;
  }
  // The controls scale with the window up to a limit: a height of 600 gives a radius of 66, and
  // from about 818 upwards it stays at 90.
  const float radius = std::min(float(height) * 0.11f, 90.f);
  const ImVec2 centre(radius * 1.6f, float(height) - radius * 1.6f);
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  ImGuiIO& io = ImGui::GetIO();

  // The stick: drag inside its ring.
  ImGui::SetNextWindowPos(ImVec2(centre.x - radius, centre.y - radius));
  ImGui::SetNextWindowSize(ImVec2(radius * 2, radius * 2));
  ImGui::Begin("##stick", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::InvisibleButton("stick", ImVec2(radius * 2, radius * 2));
  stickX_ = stickY_ = 0;
  // The button stays active while the pointer is held, even once it has been dragged out of the
  // ring, so the offset can be longer than the radius.
  if (ImGui::IsItemActive()) {
    float dx = (io.MousePos.x - centre.x) / radius, dy = (io.MousePos.y - centre.y) / radius;
    float len = std::sqrt(dx * dx + dy * dy);
    // Shortens the offset to length 1 but keeps its direction: (3, 4) becomes (0.6, 0.8).
    if (len > 1) dx /= len, dy /= len;
    stickX_ = dx;
    // Screen y grows downwards, but up is positive for Apply. The knob below subtracts stickY_ to
    // turn it back.
    stickY_ = -dy;
  }
  ImGui::End();
  dl->AddCircleFilled(centre, radius, IM_COL32(255, 255, 255, 40), 40);
  dl->AddCircle(centre, radius, IM_COL32(255, 255, 255, 110), 40, 2.f);
  // The knob travels 0.6 of the radius and is 0.38 wide from its centre, so at full tilt it
  // reaches 0.98 and stays inside the ring.
  dl->AddCircleFilled(ImVec2(centre.x + stickX_ * radius * 0.6f, centre.y - stickY_ * radius * 0.6f), radius * 0.38f,
                      IM_COL32(255, 255, 255, 130), 30);

  // The action buttons, held like keys.
  const float b = radius * 0.75f;
  const ImVec2 jumpAt(float(width) - b * 1.6f, float(height) - b * 1.6f);
  // The window has to enclose all five buttons to receive their presses: the small ones reach 2.6
  // + 0.62 = 3.22 b from the jump button's centre, within the 3.4 b above it and 4.6 b to its
  // left.
  ImGui::SetNextWindowPos(ImVec2(jumpAt.x - b * 4.6f, jumpAt.y - b * 3.4f));
  ImGui::SetNextWindowSize(ImVec2(b * 5.8f, b * 4.6f));
  ImGui::Begin("##actions", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::SetCursorScreenPos(ImVec2(jumpAt.x - b, jumpAt.y - b));
  ImGui::InvisibleButton("jump", ImVec2(b * 2, b * 2));
  jumpHeld_ = ImGui::IsItemActive();
  dl->AddCircleFilled(jumpAt, b, IM_COL32(255, 255, 255, jumpHeld_ ? 140 : 60), 30);
  dl->AddText(ImVec2(jumpAt.x - 14, jumpAt.y - 7), IM_COL32(20, 20, 20, 255), "Jump");
  for (int i = 0; i < 4; ++i) {
    // Spreads the four buttons over a quarter circle in steps of 30 degrees, from 180 (left of the
    // jump button) to 270, which is straight above it because screen y grows downwards.
    float angle = engine::kPi * (1.0f + 0.5f * float(i) / 3.f);
    ImVec2 at(jumpAt.x + std::cos(angle) * b * 2.6f, jumpAt.y + std::sin(angle) * b * 2.6f);
    float r = b * 0.62f;
    ImGui::SetCursorScreenPos(ImVec2(at.x - r, at.y - r));
    // The four buttons share the label "key"; the pushed index gives each its own ImGui id.
    ImGui::PushID(i);
    ImGui::InvisibleButton("key", ImVec2(r * 2, r * 2));
    vkeys_[i] = ImGui::IsItemActive();
    ImGui::PopID();
    dl->AddCircleFilled(at, r, IM_COL32(255, 255, 255, vkeys_[i] ? 140 : 60), 24);
    dl->AddText(ImVec2(at.x - 12, at.y - 13), IM_COL32(20, 20, 20, 255), kScreenLabels[i]);
  }
  ImGui::End();
}

void InputMap::Apply() {
  const engine::Vector2 pad = engine::Gamepad::move();
  // Sources add up, so left and right together cancel out, and a held right key with the stick at
  // 0.5 makes 1.5, which the clamp brings back to 1.
  float h = float(right_) - float(left_) + stickX_ + pad.x;
  float v = float(up_) - float(down_) + stickY_ + pad.y;
  h = std::clamp(h, -1.f, 1.f);
  v = std::clamp(v, -1.f, 1.f);
  const bool jump = jumpHeld_ || jumpKey_;
  // The assignment inside the call records what was sent, so an unchanged value is not sent again.
  // Until fedOnce_ is set everything goes out, even values equal to the stored ones.
  if (!fedOnce_ || h != fedH_) engine::TouchInput::SetAxis("Horizontal", fedH_ = h);
  if (!fedOnce_ || v != fedV_) engine::TouchInput::SetAxis("Vertical", fedV_ = v);
  if (!fedOnce_ || jump != fedJump_) engine::TouchInput::SetButton("Jump", fedJump_ = jump);
  for (int i = 0; i < 4; ++i)
    if (!fedOnce_ || vkeys_[i] != fedKeys_[i])
      engine::TouchInput::SetVirtualKey(kScreenKeys[i], fedKeys_[i] = vkeys_[i]);
  fedOnce_ = true;
}

}  // namespace frontend

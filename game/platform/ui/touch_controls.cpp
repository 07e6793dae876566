/*
 * Turns pointer presses on the scene's own sticks and keys into touch input. Each control's Update
 * waits for a press that begins on it, marks itself held, and feeds TouchInput until the pointer
 * is up or the control loses its rectangle or working canvas. Disabling a held control ends the
 * press too, so its axes, key or button are let go.
 */
#include "platform/ui/touch_controls.h"

#include <cmath>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/ui/canvas.h"

namespace engine {

namespace {

// The control's rectangle on screen; false when it has none or its canvas is off.
bool ScreenRectOf(const Component& c, Rect& out) {
  auto* rt = c.GetComponent<RectTransform>();
  if (!rt) return false;
  if (Canvas* canvas = rt->canvas(); !canvas || !canvas->isActiveAndEnabled()) return false;
  out = rt->screenRect();
  return true;
}

bool PressBeganOn(const Component& c) {
  Rect r;
  // Needs the button to go down in this frame, so a pointer pressed elsewhere and dragged onto the
  // control does not count. ScreenRectOf comes before ContainsScreenPoint because it proves there
  // is a RectTransform.
  return Input::GetMouseButtonDown(0) && ScreenRectOf(c, r) &&
         c.GetComponent<RectTransform>()->ContainsScreenPoint(Input::mousePosition());
}

}  // namespace

bool TouchStick::usable() const {
  Rect r;
  return isActiveAndEnabled() && ScreenRectOf(*this, r);
}

bool TouchStick::AnyActive() {
  for (TouchStick* s : FindObjectsOfType<TouchStick>())
    if (s->usable()) return true;
  return false;
}

bool TouchStick::AnyInScene() {
  for (GameObject* go : Engine::AllObjects())
    if (go && !go->destroyPending() && go->GetComponent<TouchStick>()) return true;
  return false;
}

bool GenericTouchControlsWanted() {
  for (GameObject* go : Engine::AllObjects())
    if (go && !go->destroyPending() && (go->GetComponent<TouchStick>() || go->GetComponent<TouchKey>())) return false;
  return GameObject::FindWithTag("Player") != nullptr;
}

void TouchStick::Update() {
  if (!held_ && PressBeganOn(*this)) held_ = true;
  if (!held_) return;
  Rect r;
  // Leaving the rectangle does not end the press; the pointer may be dragged well past the stick's
  // edge.
  if (!Input::GetMouseButton(0) || !ScreenRectOf(*this, r)) {
    Release();
    return;
  }
  const float radius = std::fmin(r.width, r.height) / 2.f;
  if (!(radius > 0.f)) return;
  const Vector2 p = Input::mousePosition();
  // The screen's y grows downwards, so it is negated to make up positive. With the centre at (200,
  // 500) and radius 100, a pointer at (350, 300) gives (1.5, 2), of length 2.5, which the next
  // step shortens to (0.6, 0.8).
  Vector2 v{(p.x - (r.x + r.width / 2.f)) / radius, -(p.y - (r.y + r.height / 2.f)) / radius};
  const float len = std::sqrt(v.x * v.x + v.y * v.y);
  if (len > 1.f) v = {v.x / len, v.y / len};
  // Offsets past the dead zone are not rescaled: with 0.08, an offset of 0.07 gives 0 and 0.1
  // stays 0.1.
  if (len < deadZone) v = {0, 0};
  value_ = v;
  TouchInput::SetAxis(horizontalAxis, v.x);
  TouchInput::SetAxis(verticalAxis, v.y);
}

void TouchStick::Release() {
  held_ = false;
  value_ = {0, 0};
  TouchInput::SetAxis(horizontalAxis, 0.f);
  TouchInput::SetAxis(verticalAxis, 0.f);
}

void TouchStick::OnDisable() {
  // A stick that is not held writes nothing here, so it does not zero axes that something else may
  // be driving.
  if (held_) Release();
}

ENGINE_DESCRIBE(TouchStick, Behaviour) {
  d.Field("horizontalAxis", &TouchStick::horizontalAxis);
  d.Field("verticalAxis", &TouchStick::verticalAxis);
  d.Field("deadZone", &TouchStick::deadZone);
}

void TouchKey::Start() {
  if (!key.empty() && !ParseKeyCode(key))
    Debug::LogWarning("TouchKey on \"" + transform()->Path() + "\": \"" + key +
                      "\" is not a key name; it holds nothing");
}

void TouchKey::Feed(bool down) {
  held_ = down;
  if (!key.empty())
    if (auto k = ParseKeyCode(key)) TouchInput::SetVirtualKey(*k, down);
  if (!button.empty()) TouchInput::SetButton(button, down);
}

void TouchKey::Update() {
  // Press and release are handled in different Updates, so even a very short tap holds the key
  // until the next one.
  if (!held_) {
    if (PressBeganOn(*this)) Feed(true);
    return;
  }
  Rect r;
  if (!Input::GetMouseButton(0) || !ScreenRectOf(*this, r)) Feed(false);
}

void TouchKey::OnDisable() {
  if (held_) Feed(false);
}

ENGINE_DESCRIBE(TouchKey, Behaviour) {
  d.Field("key", &TouchKey::key);
  d.Field("button", &TouchKey::button);
}

}  // namespace engine

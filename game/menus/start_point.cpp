/*
 * Starts the menu scene on its main panel, swaps that panel with the shop's, and sets the sleep
 * timeout and cursor state. Those settings are global rather than per object, so a value written
 * here stays until something writes another.
 */
#include "menus/start_point.h"

#include "platform/anim/animator.h"
#include "platform/device/device.h"
#include "platform/ui/graphics.h"

using namespace engine;

ENGINE_DESCRIBE(DontSleep, Behaviour) {}

ENGINE_DESCRIBE(gameStartPoint, Behaviour) {
  d.Field("MainMenu", &gameStartPoint::MainMenu);
  d.Field("InApp", &gameStartPoint::InApp);
  d.Field("DontSleep", &gameStartPoint::DontSleep);
  d.Op("gotoInApp", &gameStartPoint::gotoInApp);
  d.Op("gotoMainMenu", &gameStartPoint::gotoMainMenu);
}

ENGINE_DESCRIBE(LockMouseC, Behaviour) {}

ENGINE_DESCRIBE(playAnimation, Behaviour) { d.Field("anim", &playAnimation::anim); }

ENGINE_DESCRIBE(DontDestroyOnloadC, Behaviour) {}

void DontSleep::Start() {
  Screen::sleepTimeout = SleepTimeout::NeverSleep;
  Object::DontDestroyOnLoad(gameObject());
}

void gameStartPoint::Start() {
  Screen::sleepTimeout = SleepTimeout::NeverSleep;
  if (DontSleep) Object::DontDestroyOnLoad(DontSleep.get());
  Show(MainMenu, true);
  Show(InApp, false);
  // A game scene may have locked the cursor; the menu is worked with the pointer.
  Cursor::lockState = CursorLockMode::None;
  Cursor::visible = true;
}

void gameStartPoint::gotoInApp() {
  Show(MainMenu, false);
  Show(InApp, true);
}

void gameStartPoint::gotoMainMenu() {
  Show(InApp, false);
  Show(MainMenu, true);
}

void LockMouseC::Start() {
  Cursor::lockState = CursorLockMode::Locked;
  Cursor::visible = false;
  locked_ = true;
}

void LockMouseC::OnDestroy() {
  // locked_ is set in Start, so a component destroyed before it started leaves the cursor alone.
  // The second test covers a lock that was already released: the cursor state someone chose since
  // then is kept.
  if (!locked_ || Cursor::lockState != CursorLockMode::Locked) return;
  Cursor::lockState = CursorLockMode::None;
  Cursor::visible = true;
}

// Overwrites a value given through the described field, so the animator must sit on this same
// object.
void playAnimation::Start() { anim = GetComponent<Animator>(); }

void playAnimation::Update() {
  if (Animator* a = anim.get()) a->Play("Rex|Stand1B1");
}

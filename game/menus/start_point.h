#pragma once
// The menu scene's start point and the small components that scenes carry: keeping the screen
// awake, locking the cursor, holding a model in its standing animation, and a marker for objects
// kept across loads.

#include "platform/core/describe.h"

namespace engine {
class Animator;
}

class DontSleep : public engine::Behaviour {
  ENGINE_COMPONENT(DontSleep)
 public:
  void Start() override;
};

// Opens the menu scene on the main menu with the cursor free, and switches between the main menu
// and the skin shop.
class gameStartPoint : public engine::Behaviour {
  ENGINE_COMPONENT(gameStartPoint)
 public:
  engine::Ref<engine::GameObject> MainMenu;   // the main menu's panel
  engine::Ref<engine::GameObject> InApp;      // the skin shop's panel
  engine::Ref<engine::GameObject> DontSleep;  // made persistent at start

  void gotoInApp();
  void gotoMainMenu();
  void Start() override;
};

// Locks the cursor at the centre of the view and hides it, for as long as its object lives: the
// lock is let go when the object goes (its scene is left), so it never reaches the next scene.
// The window also lets it go on Escape and when it loses the focus.
class LockMouseC : public engine::Behaviour {
  ENGINE_COMPONENT(LockMouseC)
 public:
  void Start() override;
  void OnDestroy() override;

 private:
  bool locked_ = false;
};

// Keeps the skeletal model on its object in the standing state "Rex|Stand1B1".
class playAnimation : public engine::Behaviour {
  ENGINE_COMPONENT(playAnimation)
 public:
  engine::Ref<engine::Animator> anim;

  void Start() override;
  void Update() override;
};

// Marks an object meant to outlive scene loads; it does nothing itself.
class DontDestroyOnloadC : public engine::Behaviour {
  ENGINE_COMPONENT(DontDestroyOnloadC)
 public:
  void Awake() override {}
};

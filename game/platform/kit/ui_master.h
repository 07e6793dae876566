#pragma once
// The owner of a character's on-screen interface. When the character dies the game asks it to
// destroy all of that interface at once.

#include <vector>

#include "platform/core/describe.h"

namespace engine {

class UiMasterC : public Behaviour {
  ENGINE_COMPONENT(UiMasterC)
 public:
  std::vector<Ref<GameObject>> uiObjects;

  // Destroys every interface object it owns (at the end of the frame); already gone ones are skipped.
  void DestroyAllUi();
};

}  // namespace engine

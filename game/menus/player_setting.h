#pragma once
// One character's skins as the shops list them: the skin models in skin order and the price of
// each. A model's object name is the saved key that marks that skin owned, so names must be unique
// across every character.

#include <vector>

#include "platform/core/describe.h"

struct playerSetting {
  ENGINE_STRUCT(playerSetting)
 public:
  std::vector<engine::Ref<engine::GameObject>> player;
  std::vector<int> prices;
};

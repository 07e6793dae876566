#pragma once
// The showroom that the character shop opens by default: it shows the character stored under
// "PlayerIndex" in every skin the scene's InAppPlyersData lists for it, with the character's name.
// An index the showroom has no character for (a broken save) shows the first one and says so in
// the log.

#include <string>
#include <vector>

#include "platform/core/describe.h"

class InAppPlyersData;
namespace engine {
class Text;
}

class Showroom : public engine::Behaviour {
  ENGINE_COMPONENT(Showroom)
 public:
  engine::Ref<InAppPlyersData> data;
  std::vector<std::string> names;  // a character's name for each entry of data's playerData
  engine::Ref<engine::Text> title;
  int shown = 0;  // the character on show, from "PlayerIndex"

  void Start() override;
};

#pragma once
// Something that can be hurt, counting what it takes: a stand-in for a character's status.

#include <string>

#include "platform/core/component.h"
#include "platform/kit/damage.h"

namespace testing_support {

class Punchbag : public engine::Behaviour, public engine::DamageReceiver {
  ENGINE_COMPONENT(Punchbag)
 public:
  int health = 100;
  int hits = 0;
  std::string OnDamage(int amount, int) override {
    ++hits;
    health -= amount;
    return std::to_string(amount);
  }
  bool IsAlive() const override { return health > 0; }
};

}  // namespace testing_support

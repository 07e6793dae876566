#pragma once
// What can be hurt. The kit's attacks and bites deal damage through this interface, so the kit
// never needs to know the game's status component: that component implements it.

#include <string>

#include "platform/core/component.h"

namespace engine {

class DamageReceiver {
 public:
  virtual ~DamageReceiver() = default;
  // Applies `amount` of element `element` (0 is plain damage) and returns the text to show.
  virtual std::string OnDamage(int amount, int element) = 0;
  // False once the receiver is dead; dead receivers are not attacked.
  virtual bool IsAlive() const = 0;
};

// The receiver on `go` or on its nearest parent that has one; null when there is none.
DamageReceiver* FindDamageReceiver(const GameObject* go);

}  // namespace engine

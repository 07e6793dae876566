#pragma once
// Fire damage. BulletProp, on a projectile, hurts what it collides with: a creature (unless it
// has a weak spot, whose own means decide) and a status-carrying character, both from the same
// hit when an object has both. VelkorAIDamager, a trigger volume in the player character's
// hierarchy, hurts every creature that comes into it, each time it comes in.

#include "platform/core/describe.h"

namespace engine {
class Collider;
struct Collision;
}  // namespace engine

namespace Venmor {

class BulletProp : public engine::Behaviour {
  ENGINE_COMPONENT(BulletProp)
 public:
  engine::Ref<engine::GameObject> impactParticals;  // a child effect, shown on impact
  int damage = 10;
  engine::Ref<engine::Transform> playerTransform;  // the shooter, in Boss mode; else empty

  void Start() override;
  void OnCollisionEnter(engine::Collision& collision) override;

 private:
  void Impact();
  bool impacted_ = false;
};

}  // namespace Venmor

class VelkorAIDamager : public engine::Behaviour {
  ENGINE_COMPONENT(VelkorAIDamager)
 public:
  int DamageAmount = 10;
  engine::Ref<engine::Transform> playerTranform;

  void Awake() override;
  void OnTriggerEnter(engine::Collider& other) override;
};

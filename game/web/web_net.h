#pragma once
// The thrown web, beside the attack object's status that flies it along its forward axis. It
// opens as it goes (its net grows and its trigger widens from the collider's own radius to
// `openRadius`) and spins; a silk thread runs back to where it was thrown. A fly close to its line
// ahead pulls it round a little, so a web aimed at a fly that moves on still has a chance.
//
// Entering a "WebEnemy" catches it: the web switches that collider off (so no second web can catch
// it), calls the fly's Hit once and is gone; nothing else happens, no damage is dealt. Running into
// anything else solid (the ground, a trunk) leaves `splat` on its surface and ends the web too;
// only brushing past it, as an open web does over the ground under a low fly, does not.

#include "platform/core/describe.h"

namespace engine {
class Collider;
class SphereCollider;
}  // namespace engine

class WebNet : public engine::Behaviour {
  ENGINE_COMPONENT(WebNet)
 public:
  engine::Ref<engine::Transform> net;     // the web's look; scaled open and spun
  engine::Ref<engine::Transform> thread;  // a cylinder along its up axis, stretched back to the throw
  engine::Ref<engine::GameObject> splat;  // template; may be unset
  float openTime = 0.15f;
  float closedScale = 0.3f;
  float openRadius = 0.8f;
  float spin = 540.f;       // degrees per second round its forward axis
  float seekRadius = 1.2f;  // 0 never homes
  float turnRate = 200.f;   // degrees per second at most, while homing
  float landReach = 0.3f;   // how close ahead of its centre a surface must be for it to land

  bool landed() const { return done_; }

  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerStay(engine::Collider& other) override;

 private:
  void Seek(float dt);

  engine::Vector3 origin_{};
  engine::Ref<engine::SphereCollider> sphere_;
  float startRadius_ = 0.f;
  float age_ = 0.f;
  float spun_ = 0.f;
  bool done_ = false;
};

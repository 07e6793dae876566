#pragma once
// Motion and lifetime of attack objects (the damage itself is the attack status's), the damage
// zone that hurts the player, and the one-time experience grant. An attack object that carries
// BulletShotC should have its attack status's own speed at 0, or it flies twice as fast.

#include <string>
#include <vector>

#include "platform/core/describe.h"

namespace engine {
class Collider;
}

class BulletShotC : public engine::Behaviour {
  ENGINE_COMPONENT(BulletShotC)
 public:
  float Speed = 20.f;
  engine::Vector3 relativeDirection{0, 0, 1};
  float duration = 1.f;
  std::string shooterTag = "Player";  // not consulted here
  engine::Ref<engine::GameObject> hitEffect;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
};

class BulletSetParentC : public engine::Behaviour {
  ENGINE_COMPONENT(BulletSetParentC)
 public:
  float duration = 1.f;
  bool penetrate = false;
  engine::Ref<engine::GameObject> hitEffect;
  bool setRotation = false;
  engine::Vector3 rotationSetTo{0, 0, 0};

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;
};

class BulletChildGetDamageC : public engine::Behaviour {
  ENGINE_COMPONENT(BulletChildGetDamageC)
 public:
  engine::Ref<engine::GameObject> master;
  void Start() override;
};

// Hurts the player once per entry: standing still inside hurts no more, leaving and coming back
// hurts again. A character whose several colliders enter together is hurt once.
class DamageAreaC : public engine::Behaviour {
  ENGINE_COMPONENT(DamageAreaC)
 public:
  int damage = 50;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

 private:
  struct Inside {
    engine::Ref<engine::GameObject> who;
    int colliders = 0;
  };
  std::vector<Inside> inside_;
};

class GainEXPC : public engine::Behaviour {
  ENGINE_COMPONENT(GainEXPC)
 public:
  int expGain = 20;
  engine::Ref<engine::GameObject> player;
  void Start() override;
};

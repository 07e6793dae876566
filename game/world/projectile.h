#pragma once
// A flying projectile (fireballs). It turns to face along its rigid body's velocity and, every
// physics step, looks one step ahead with a sphere cast, so a fast shot cannot pass through a
// thin wall between two steps. When the look-ahead strikes something, the projectile is placed at
// the struck point `collideOffset` off the surface, leaves its impact effect there (up along the
// surface normal), lets its trails fade where they are, and is gone.
//
// Once it has no rigid body (a bullet component took it away on a hit), the look-ahead stops.

#include "platform/core/describe.h"

class Projectile : public engine::Behaviour {
  ENGINE_COMPONENT(Projectile)
 public:
  engine::Ref<engine::GameObject> impactParticle;      // template
  engine::Ref<engine::GameObject> projectileParticle;  // template; at start, the copy riding on it
  engine::Ref<engine::GameObject> muzzleParticle;      // template, optional; at start, its copy
  float colliderRadius = 1.f;                          // look-ahead radius when the projectile has no sphere collider
  float collideOffset = 0.15f;

  // The rotation whose up axis is `normal`, as the impact effect is turned.
  static engine::Quaternion UpAlong(const engine::Vector3& normal);

  void Start() override;
  void FixedUpdate() override;

 private:
  bool struck_ = false;
};

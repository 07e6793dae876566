/*
 * Moves nothing by itself: the rigid body carries the projectile, and each physics step only turns
 * it and checks the path ahead. Start replaces the effect templates with live copies, so the
 * strike in FixedUpdate can destroy the copy held in projectileParticle rather than a template. A
 * strike runs once, because struck_ is set before the effects are handled and the object is then
 * given up.
 */
#include "world/projectile.h"

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/fx/particles.h"
#include "platform/physics/physics.h"

using namespace engine;

// Turns world up onto the normal about their cross product. That product vanishes when the two are
// parallel, so the dot product decides there: (0, 1, 0) needs no turn, (0, -1, 0) gets a half turn
// about the right axis. A zero normal gives identity.
Quaternion Projectile::UpAlong(const Vector3& normal) {
  Vector3 n = normal.normalized();
  if (n.sqrMagnitude() < 0.5f) return Quaternion::identity();
  Vector3 axis = Vector3::Cross(Vector3::up(), n);
  if (axis.sqrMagnitude() < 1e-8f)
    return Vector3::Dot(n, Vector3::up()) > 0 ? Quaternion::identity() : Quaternion::AngleAxis(180.f, Vector3::right());
  return Quaternion::AngleAxis(Vector3::Angle(Vector3::up(), n), axis.normalized());
}

void Projectile::Start() {
  Transform* t = transform();
  if (GameObject* fx = projectileParticle.get()) {
    GameObject* copy = Instantiate(fx, t->position(), t->rotation());
    copy->transform()->SetParent(t);
    projectileParticle = copy;
  }
  if (GameObject* fx = muzzleParticle.get()) {
    GameObject* copy = Instantiate(fx, t->position(), t->rotation());
    muzzleParticle = copy;
    Object::Destroy(copy, 1.5f);
  }
}

void Projectile::FixedUpdate() {
  if (struck_) return;
  auto* rb = GetComponent<Rigidbody>();
  if (!rb || !rb->enabled() || rb->destroyPending()) return;
  const float dt = Time::fixedDeltaTime;
  Transform* t = transform();
  float speed = rb->velocity.magnitude();
  if (speed != 0.f) t->SetRotation(Quaternion::LookRotation(rb->velocity));
  auto* sphere = GetComponent<SphereCollider>();
  float radius = sphere ? sphere->radius : colliderRadius;
  // One step of gravity bends the cast toward where the body is about to go, while the length uses
  // the present speed: 20 units per second with a 0.02 s step looks 0.4 units ahead.
  Vector3 dir = rb->velocity + (rb->useGravity ? Physics::gravity * dt : Vector3{});
  dir = dir.normalized();
  RaycastHit hit;
  if (speed <= 0.f || dir.sqrMagnitude() < 0.5f || !Physics::SphereCast(t->position(), radius, dir, hit, speed * dt))
    return;
  struck_ = true;
  Vector3 at = hit.point + hit.normal * collideOffset;
  t->SetPosition(at);
  GameObject* impact = nullptr;
  if (GameObject* fx = impactParticle.get()) impact = Instantiate(fx, at, UpAlong(hit.normal));
  // The first system is the projectile's own glow; the trails behind it stay and fade.
  std::vector<ParticleSystem*> systems = gameObject()->GetComponentsInChildren<ParticleSystem>(true);
  for (size_t i = 1; i < systems.size(); ++i) {
    GameObject* trail = systems[i]->gameObject();
    if (trail->name.find("Trail") == std::string::npos || trail == gameObject()) continue;
    // Detached first, so the trail does not go with its parent when the projectile is destroyed
    // below.
    trail->transform()->SetParent(nullptr);
    systems[i]->Stop();
    Object::Destroy(trail, 2.f);
  }
  if (GameObject* flight = projectileParticle.get()) Object::Destroy(flight, 3.f);
  if (impact) Object::Destroy(impact, 3.5f);
  Object::Destroy(gameObject());
}

ENGINE_DESCRIBE(Projectile, engine::Behaviour) {
  using C = Projectile;
  d.Field("impactParticle", &C::impactParticle);
  d.Field("projectileParticle", &C::projectileParticle);
  d.Field("muzzleParticle", &C::muzzleParticle);
  d.Field("colliderRadius", &C::colliderRadius);
  d.Field("collideOffset", &C::collideOffset);
}

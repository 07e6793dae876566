/*
 * Opens, spins and steers a thrown web, and ends it on its first catch or landing. Start records
 * the throw point and the collider's own radius, which LateUpdate and Update then measure from.
 * Update widens the web and lets Seek bend its course, while the trigger callbacks decide how it
 * ends. Both endings set `done_`, which blocks further hits until the object is really gone.
 */
#include "web/web_net.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "web/my_status_c.h"
#include "world/projectile.h"

using namespace engine;

namespace {
constexpr const char* kTargetTag = "WebEnemy";

// A fly already caught has its collider off, so it no longer draws other webs.
bool Catchable(const GameObject* g) {
  if (!g || !g->CompareTag(kTargetTag) || g->destroyPending()) return false;
  const Collider* c = g->GetComponent<Collider>();
  return c && c->enabled();
}
}  // namespace

void WebNet::Start() {
  origin_ = transform()->position();
  sphere_ = GetComponent<SphereCollider>();
  if (SphereCollider* s = sphere_.get()) startRadius_ = s->radius;
  if (Transform* n = net.get()) n->SetLocalScale(Vector3::one() * closedScale);
}

void WebNet::Update() {
  const float dt = Time::deltaTime;
  if (dt <= 0.f || done_) return;
  age_ += dt;
  // With openTime 0.15, an age of 0.075 gives 0.5 here and 0.75 once eased, so the net's scale is
  // 0.825. An openTime of 0 opens it at once.
  float open = openTime > 0.f ? Mathf::Clamp01(age_ / openTime) : 1.f;
  // Eases out: it bursts open and then settles.
  float eased = 1.f - (1.f - open) * (1.f - open);
  if (Transform* n = net.get()) {
    spun_ = Mathf::Repeat(spun_ + spin * dt, 360.f);
    n->SetLocalScale(Vector3::one() * Mathf::Lerp(closedScale, 1.f, eased));
    n->SetLocalRotation(Quaternion::Euler(0.f, 0.f, spun_));
  }
  if (SphereCollider* s = sphere_.get())
    s->radius = Mathf::Lerp(startRadius_, std::max(openRadius, startRadius_), eased);
  Seek(dt);
}

void WebNet::Seek(float dt) {
  if (seekRadius <= 0.f) return;
  Transform* t = transform();
  const Vector3 pos = t->position(), fwd = t->forward();
  GameObject* best = nullptr;
  float bestOff = seekRadius;
  // Picks the fly closest to the line of flight, not the nearest one: 3 units ahead and 0.5 aside
  // beats 1 ahead and 0.9 aside. As `bestOff` starts at seekRadius, flies further off the line are
  // never chosen.
  for (GameObject* g : GameObject::FindGameObjectsWithTag(kTargetTag)) {
    if (!Catchable(g)) continue;
    Vector3 rel = g->transform()->position() - pos;
    float along = Vector3::Dot(rel, fwd);
    if (along <= 0.f) continue;  // behind it: gone past
    float off = (rel - fwd * along).magnitude();
    if (off < bestOff) {
      bestOff = off;
      best = g;
    }
  }
  if (!best) return;
  Quaternion want = Quaternion::LookRotation(best->transform()->position() - pos);
  t->SetRotation(Quaternion::RotateTowards(t->rotation(), want, turnRate * dt));
}

void WebNet::LateUpdate() {
  Transform* line = thread.get();
  if (!line) return;
  const Vector3 to = transform()->position();
  const Vector3 span = to - origin_;
  float length = span.magnitude();
  // A span of almost no length gives no direction to turn the thread along, so it is hidden for
  // this frame.
  if (length < 1e-3f) {
    line->SetLocalScale(Vector3::zero());
    return;
  }
  // The thread's cylinder is 2 units along its up axis at a scale of 1.
  line->SetPosition(origin_ + span * 0.5f);
  line->SetRotation(Projectile::UpAlong(span));
  // A span of 5 units needs a scale of 2.5.
  line->SetLocalScale({1.f, length * 0.5f, 1.f});
}

void WebNet::OnTriggerEnter(Collider& other) {
  if (done_ || other.isTrigger) return;
  GameObject* g = other.gameObject();
  if (!g->CompareTag(kTargetTag) || !other.enabled()) return;
  done_ = true;
  other.SetEnabled(false);
  if (auto* status = g->GetComponent<MyStatusC>()) status->Hit();
  Object::Destroy(gameObject());
}

void WebNet::OnTriggerStay(Collider& other) {
  if (done_ || other.isTrigger || other.gameObject()->CompareTag(kTargetTag)) return;
  // The open web brushes the ground under a low fly without stopping: it lands only where its
  // centre runs into the surface.
  Transform* t = transform();
  RaycastHit surface;
  const float back = 0.5f;
  // The ray starts half a unit behind the centre, so a surface the centre has just entered is
  // still struck. By default it is 0.8 long and reaches 0.3 ahead.
  if (!Physics::Raycast(t->position() - t->forward() * back, t->forward(), surface, back + landReach)) return;
  // Another collider is struck first here, so contact with this one does not count as a landing.
  if (surface.collider.get() != &other) return;
  done_ = true;
  if (GameObject* s = splat.get())
    Instantiate(s, surface.point + surface.normal * 0.03f, Projectile::UpAlong(surface.normal));
  Object::Destroy(gameObject());
}

ENGINE_DESCRIBE(WebNet, engine::Behaviour) {
  using C = WebNet;
  d.Field("net", &C::net);
  d.Field("thread", &C::thread);
  d.Field("splat", &C::splat);
  d.Field("openTime", &C::openTime);
  d.Field("closedScale", &C::closedScale);
  d.Field("openRadius", &C::openRadius);
  d.Field("spin", &C::spin);
  d.Field("seekRadius", &C::seekRadius);
  d.Field("turnRate", &C::turnRate);
  d.Field("landReach", &C::landReach);
}

#include "platform/kit/orbit_camera.h"

#include <algorithm>
#include <cmath>

#include "platform/camera/camera.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/fx/camera_shake.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/save/player_options.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui.h"

namespace engine {
namespace {

// Degrees clockwise from +z, seen from above, of a flat direction.
float YawOf(Vector3 v) { return std::atan2(v.x, v.z) * kRad2Deg; }
Vector3 FlatForward(float yawDeg) {
  const float r = yawDeg * kDeg2Rad;
  return {std::sin(r), 0.f, std::cos(r)};
}
float Ease(float rate, float dt) { return rate <= 0.f ? 1.f : 1.f - std::exp(-rate * dt); }

// A press here belongs to the interface (a button, the stick, a panel), not to the camera.
bool OnInterface(Vector2 p) {
  for (const UIElement& e : UI::DrawList())
    if ((!e.graphic || e.graphic->raycastTarget) && e.screenRect.Contains(p)) return true;
  return false;
}

bool Moves(const GameObject* g) {
  for (const Transform* t = g->transform(); t; t = t->parent()) {
    const GameObject* o = t->gameObject();
    if (o->GetComponent<CharacterController>() || o->GetComponent<Rigidbody>()) return true;
  }
  return false;
}

bool Within(const Transform* t, const Transform* root) {
  for (; t; t = t->parent())
    if (t == root) return true;
  return false;
}

}  // namespace

float OrbitCameraC::RestPitch() const { return std::atan2(height, std::max(distance, 1e-3f)) * kRad2Deg; }
float OrbitCameraC::RestRadius() const { return std::max(0.5f, std::sqrt(distance * distance + height * height)); }

void OrbitCameraC::Turn(float yawDegrees, float pitchDegrees) {
  if (!std::isfinite(yawDegrees) || !std::isfinite(pitchDegrees)) return;
  yaw_ = std::remainder(yaw_ + yawDegrees, 360.f);
  pitch_ = std::clamp(pitch_ + pitchDegrees, minPitch, maxPitch);
}

void OrbitCameraC::ReadPlayerInput(float dt) {
  const PlayerOptions& o = PlayerOptions::Current();
  const float sens = o.cameraSensitivity;
  const float flip = o.invertCamera ? -1.f : 1.f;
  Vector2 pixels = Input::lookDelta();

  // A drag: a press that began off the interface, on the right half of the screen (the left half
  // is the stick's), or with another mouse button anywhere.
  if (dragging_ && !Input::GetMouseButton(dragButton_)) dragging_ = false;
  if (dragging_) {
    const Vector2 p = Input::mousePosition();
    pixels = pixels + (p - dragFrom_);
    dragFrom_ = p;
  } else {
    for (int b = 0; b < 3 && !dragging_; ++b) {
      if (!Input::GetMouseButtonDown(b)) continue;
      const Vector2 p = Input::mousePosition();
      if (b == 0 && p.x < Input::screenSize.x / 2.f) continue;
      if (OnInterface(p)) continue;
      dragging_ = true;
      dragButton_ = b;
      dragFrom_ = p;
    }
  }
  const float stickX = TouchInput::GetAxis("LookHorizontal"), stickY = TouchInput::GetAxis("LookVertical");
  const float yawBy = (pixels.x * dragSpeed + stickX * stickSpeed * dt) * sens;
  // Pushing the stick up or dragging up looks up, which lowers the camera.
  const float pitchBy = (pixels.y * dragSpeed - stickY * stickSpeed * dt) * sens * flip;
  if (yawBy != 0.f || pitchBy != 0.f) {
    Turn(yawBy, pitchBy);
    idleFor_ = 0.f;
  }
}

float OrbitCameraC::FightRadius(const Transform& t, float* lookToward) const {
  const Vector3 at = t.position();
  const GameObject* nearest = nullptr;
  float best = fightRange;
  for (GameObject* g : GameObject::FindGameObjectsWithTag("Enemy")) {
    if (g->destroyPending() || Within(g->transform(), &t)) continue;
    Vector3 d = g->transform()->position() - at;
    d.y = 0.f;
    const float m = d.magnitude();
    if (m < best) best = m, nearest = g;
  }
  const float rest = RestRadius();
  if (!nearest) return rest;
  // Keep the enemy inside most of the view's width and well in front of the lens.
  const Camera* cam = GetComponent<Camera>();
  const float fov = cam ? cam->fieldOfView : 60.f, aspect = cam ? cam->aspect() : 16.f / 9.f;
  const float halfWide = std::atan(std::tan(fov * 0.5f * kDeg2Rad) * aspect) * 0.75f;
  Vector3 p = nearest->transform()->position() - at;
  p.y = 0.f;
  const Vector3 f = FlatForward(yaw_), r = Vector3::Cross(Vector3::up(), f);
  const float along = Vector3::Dot(p, f), side = std::fabs(Vector3::Dot(p, r));
  const float behind = std::max(side / std::tan(halfWide) - along, 4.f - along);
  const float c = std::max(std::cos(pitch_ * kDeg2Rad), 0.2f);
  const float needed = behind / c + 1.f, most = std::max(rest, maxDistance);
  // Too far round to frame by pulling back (behind the lens, say): backing into it would only
  // bury the lens in the enemies, so stay and say where to look instead.
  if (needed > most) {
    if (lookToward) *lookToward = YawOf(p);
    return rest;
  }
  return std::max(needed, rest);
}

float OrbitCameraC::ClearLength(const Transform& t, const Vector3& from, const Vector3& dir, float len) const {
  float clear = len;
  for (const RaycastHit& h : Physics::RaycastAll(from, dir, len + clearance * 5.f)) {
    const Collider* c = h.collider.get();
    if (!c) continue;
    // The camera looks past creatures, the target itself and anything else that moves.
    if (Within(c->transform(), &t) || Moves(c->gameObject())) continue;
    // Stop `clearance` off the surface itself, not just along the ray: a ray grazing the ground
    // would otherwise leave the lens a hair above it.
    const float slant = std::max(0.2f, -Vector3::Dot(dir, h.normal));
    clear = std::min(clear, std::max(0.f, h.distance - clearance / slant));
    break;
  }
  return clear;
}

void OrbitCameraC::Snap() {
  if (!target) return;
  placed_ = false;
  LateUpdate();
}

void OrbitCameraC::LateUpdate() {
  if (!target) {
    // Nothing set in the scene: follow whoever plays.
    if (GameObject* p = GameObject::FindWithTag("Player")) target = p->transform();
  }
  Transform* t = target.get();
  if (!t) return;
  const float dt = Time::deltaTime;
  const Vector3 at = t->position();
  Vector3 heading = t->forward();
  heading.y = 0.f;
  const float headingYaw = heading.sqrMagnitude() > 1e-6f ? YawOf(heading) : yaw_;
  const bool snap = !placed_ || followSpeed <= 0.f;
  if (!placed_) {
    yaw_ = headingYaw;
    pitch_ = std::clamp(RestPitch(), minPitch, maxPitch);
    pivot_ = at;
    radius_ = clear_ = RestRadius();
    idleFor_ = 0.f;
    dragging_ = false;
    placed_ = true;
  }

  if (dt > 0.f) {
    idleFor_ += dt;
    ReadPlayerInput(dt);
    if (std::fabs(TouchInput::GetAxis("Horizontal")) + std::fabs(TouchInput::GetAxis("Vertical")) > 0.05f)
      idleFor_ = 0.f;
  }
  float fightYaw = NAN;
  const float want = FightRadius(*t, &fightYaw);
  if (lockOn) {
    yaw_ = snap ? headingYaw : yaw_ + Mathf::DeltaAngle(yaw_, headingYaw) * Ease(followSpeed, dt);
  } else if (idleFor_ >= recentreDelay) {
    // Back behind the target, or round to the fight when the enemy cannot be framed from here.
    const float k = Ease(recentreSpeed, dt);
    yaw_ += Mathf::DeltaAngle(yaw_, std::isnan(fightYaw) ? headingYaw : fightYaw) * k;
    pitch_ += (std::clamp(RestPitch(), minPitch, maxPitch) - pitch_) * k;
  }

  pivot_ = snap ? at : Vector3::Lerp(pivot_, at, Ease(followSpeed, dt));
  radius_ = snap ? want : radius_ + (want - radius_) * Ease(2.f, dt);

  const float p = pitch_ * kDeg2Rad;
  const Vector3 back = FlatForward(yaw_) * -1.f;
  Vector3 offset = back * (std::cos(p) * radius_) + Vector3::up() * (std::sin(p) * radius_);
  // It looks at the point it follows, not at the target itself, so its heading is its own yaw
  // even while it is catching up.
  const Vector3 look = pivot_ + Vector3::up() * targetHeight;
  // Keep out of the terrain and obstacles: seen from the target's head, the lens stops short of
  // whatever stands in between. It comes in at once and eases back out.
  const Vector3 base = pivot_ + offset;
  Vector3 ray = base - look;
  float len = ray.magnitude();
  Vector3 pos = base;
  if (len > 1e-4f) {
    ray = ray / len;
    const float clear = ClearLength(*t, look, ray, len);
    clear_ = (snap || clear < clear_) ? clear : clear_ + (clear - clear_) * Ease(3.f, dt);
    pos = look + ray * std::min(len, clear_);
  }
  if (TerrainCollider* terrain = TerrainCollider::Active()) {
    const float floor = terrain->SampleHeight(pos) + clearance + 0.15f;
    if (pos.y < floor) pos.y = floor;
  }
  shown_ = Vector3::Distance(pos, at);
  transform()->SetPosition(pos + CameraShake::Offset());
  Vector3 aim = look;
  if (lockOn) aim = aim + t->forward() * 10.f;
  if ((aim - pos).sqrMagnitude() > 1e-6f) transform()->LookAt(aim);
}

ENGINE_DESCRIBE(OrbitCameraC, Behaviour) {
  using C = OrbitCameraC;
  d.Field("target", &C::target);
  d.Field("targetHeight", &C::targetHeight);
  d.Field("distance", &C::distance);
  d.Field("height", &C::height);
  d.Field("followSpeed", &C::followSpeed);
  d.Field("lockOn", &C::lockOn);
  d.Field("dragSpeed", &C::dragSpeed);
  d.Field("stickSpeed", &C::stickSpeed);
  d.Field("minPitch", &C::minPitch);
  d.Field("maxPitch", &C::maxPitch);
  d.Field("recentreDelay", &C::recentreDelay);
  d.Field("recentreSpeed", &C::recentreSpeed);
  d.Field("clearance", &C::clearance);
  d.Field("fightRange", &C::fightRange);
  d.Field("maxDistance", &C::maxDistance);
}

}  // namespace engine

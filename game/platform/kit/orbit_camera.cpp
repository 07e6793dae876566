#include "platform/kit/orbit_camera.h"

#include <cmath>

#include "platform/core/time.h"
#include "platform/fx/camera_shake.h"

namespace engine {

Vector3 OrbitCameraC::Desired() const {
  Transform* t = target.get();
  Vector3 back = t->forward();
  back.y = 0.f;
  back = back.sqrMagnitude() > 1e-6f ? back.normalized() : Vector3::forward();
  return t->position() - back * distance + Vector3::up() * height;
}

void OrbitCameraC::Snap() {
  if (!target) return;
  base_ = Desired();
  placed_ = true;
  LateUpdate();
}

void OrbitCameraC::LateUpdate() {
  if (!target) {
    // Nothing set in the scene: follow whoever plays.
    if (GameObject* p = GameObject::FindWithTag("Player")) target = p->transform();
  }
  Transform* t = target.get();
  if (!t) return;
  Vector3 want = Desired();
  if (!placed_ || followSpeed <= 0.f) {
    base_ = want;
    placed_ = true;
  } else {
    float k = 1.f - std::exp(-followSpeed * Time::deltaTime);
    base_ = Vector3::Lerp(base_, want, k);
  }
  transform()->SetPosition(base_ + CameraShake::Offset());
  Vector3 look = t->position() + Vector3::up() * targetHeight;
  if (lockOn) look = look + t->forward() * 10.f;
  if ((look - base_).sqrMagnitude() > 1e-6f) transform()->LookAt(look);
}

ENGINE_DESCRIBE(OrbitCameraC, Behaviour) {
  using C = OrbitCameraC;
  d.Field("target", &C::target);
  d.Field("targetHeight", &C::targetHeight);
  d.Field("distance", &C::distance);
  d.Field("height", &C::height);
  d.Field("followSpeed", &C::followSpeed);
  d.Field("lockOn", &C::lockOn);
}

}  // namespace engine

#pragma once
// The orbit camera: stays `distance` behind and `height` above its target, looking at the point
// `targetHeight` above it. With lock-on it looks where the target looks instead of at the target.
// Without a target it takes the object tagged "Player", and without one it stays where it is.

#include "platform/core/describe.h"

namespace engine {

class OrbitCameraC : public Behaviour {
  ENGINE_COMPONENT(OrbitCameraC)
 public:
  Ref<Transform> target;
  float targetHeight = 1.6f;
  float distance = 6.f;
  float height = 3.f;
  float followSpeed = 8.f;  // how fast it catches up, per second; 0 snaps
  bool lockOn = false;

  void LateUpdate() override;
  // Puts the camera where it wants to be now, without catching up.
  void Snap();

 private:
  Vector3 Desired() const;
  Vector3 base_{};
  bool placed_ = false;
};

}  // namespace engine

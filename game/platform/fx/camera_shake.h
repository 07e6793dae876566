#pragma once
// Camera shake. An impulse source emits one shake per request; the cameras that follow the player
// add the summed offset of the shakes still running. Shakes count game time and end with the world.

#include "platform/core/describe.h"

namespace engine {

class CameraShake {
 public:
  static void AddImpulse(float amplitude, float duration);
  // The offset to add to a camera's position this frame; zero when nothing shakes.
  static Vector3 Offset();
  static int activeCount();
  static void Clear();
};

class CameraImpulseSource : public Behaviour {
  ENGINE_COMPONENT(CameraImpulseSource)
 public:
  float amplitude = 0.3f;  // units at the start of the shake
  float duration = 0.4f;   // seconds

  void GenerateImpulse() { CameraShake::AddImpulse(amplitude, duration); }
};

}  // namespace engine

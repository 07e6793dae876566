#pragma once
// One generator for the whole run, seeded by the runner, so runs with the same seed and inputs
// are identical. The distributions are our own so results do not depend on the standard library.

#include <cstdint>

#include "platform/core/math.h"

namespace engine {

class Random {
 public:
  static void InitState(uint64_t seed);
  // Float in [min, max].
  static float Range(float min, float max);
  // Integer in [min, max), like a list index; returns min when max <= min.
  static int Range(int min, int max);
  static float value();  // [0, 1]
  static Vector3 insideUnitSphere();
  static Vector2 insideUnitCircle();
  static Vector3 onUnitSphere();
  static uint64_t Next();
};

}  // namespace engine

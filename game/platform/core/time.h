#pragma once
// Game time. The frame loop writes these; game code reads them and sets `timeScale`.
// `deltaTime` is the frame's real time (capped at `maximumDeltaTime`) times `timeScale`; inside
// fixed steps and their callbacks it reads as `fixedDeltaTime`. The time scale is global and
// survives scene loads.

#include <cstdint>

namespace engine {

struct Time {
  static inline float timeScale = 1.f;
  static inline float fixedDeltaTime = 0.02f;
  static inline float maximumDeltaTime = 1.f / 3.f;

  static inline float deltaTime = 0.f;
  static inline float unscaledDeltaTime = 0.f;
  static inline double time = 0.0;          // game time since the run began
  static inline double unscaledTime = 0.0;  // real time since the run began
  static inline double fixedTime = 0.0;     // game time of the last fixed step
  static inline double realtimeSinceStartup = 0.0;
  static inline int64_t frameCount = 0;
  static inline bool inFixedTimeStep = false;

  // Back to the state of a fresh run (tests and the runner's start).
  static void Reset() {
    timeScale = 1.f;
    fixedDeltaTime = 0.02f;
    maximumDeltaTime = 1.f / 3.f;
    deltaTime = unscaledDeltaTime = 0.f;
    time = unscaledTime = fixedTime = realtimeSinceStartup = 0.0;
    frameCount = 0;
    inFixedTimeStep = false;
  }
};

}  // namespace engine

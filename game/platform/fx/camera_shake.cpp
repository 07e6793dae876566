/*
 * Turns the running shakes into one summed camera offset. Nothing ticks them: each is stored with
 * its start time, and reading the offset works out its strength from its age and drops the
 * finished ones.
 */
#include "platform/fx/camera_shake.h"

#include <cmath>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/time.h"

namespace engine {
namespace {

struct Shake {
  double start = 0;
  float amplitude = 0.f;
  float duration = 0.f;
};

std::vector<Shake>& Shakes() {
  static std::vector<Shake> s;
  return s;
}

class ShakeSystem final : public EngineSystem {
 public:
  void WorldReset() override { Shakes().clear(); }
};

[[maybe_unused]] const bool registered = [] {
  static ShakeSystem system;
  Engine::AddSystem(&system);
  return true;
}();

}  // namespace

void CameraShake::AddImpulse(float amplitude, float duration) {
  // The negated tests also turn away NaN, and a positive duration keeps the division in Offset
  // valid.
  if (!(duration > 0.f) || !(amplitude > 0.f)) return;
  Shakes().push_back({Time::time, amplitude, duration});
}

Vector3 CameraShake::Offset() {
  auto& s = Shakes();
  Vector3 sum{};
  double now = Time::time;
  std::erase_if(s, [now](const Shake& k) { return now - k.start >= k.duration; });
  for (const Shake& k : s) {
    float t = float(now - k.start);
    // Linear fade: amplitude 0.3 over 0.4 s has 0.225 left after 0.1 s.
    float fade = 1.f - t / k.duration;
    float a = k.amplitude * fade;
    // Differing frequencies and a phase shift keep the two axes from moving in step.
    sum = sum + Vector3{a * std::sin(t * 61.f), a * std::sin(t * 47.f + 1.f), 0.f};
  }
  return sum;
}

int CameraShake::activeCount() {
  // Called only for its side effect of dropping finished shakes before the count.
  Offset();
  return int(Shakes().size());
}

void CameraShake::Clear() { Shakes().clear(); }

ENGINE_DESCRIBE(CameraImpulseSource, Behaviour) {
  d.Field("amplitude", &CameraImpulseSource::amplitude);
  d.Field("duration", &CameraImpulseSource::duration);
  d.Op("GenerateImpulse", &CameraImpulseSource::GenerateImpulse);
}

}  // namespace engine

/*
 * Produces the run's random numbers from one shared four-word state that InitState fills and Next
 * advances; the float, integer and vector draws are built on Next, so the order of calls decides
 * what each caller gets.
 */
#include "platform/core/random.h"

namespace engine {
namespace {
// splitmix64 seeding a xoshiro256** state.
uint64_t g_state[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 1};
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::InitState(uint64_t seed) {
  uint64_t z = seed;
  for (uint64_t& s : g_state) {
    z += 0x9E3779B97F4A7C15ull;
    uint64_t x = z;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    s = x ^ (x >> 31);
  }
}

uint64_t Random::Next() {
  uint64_t* s = g_state;
  uint64_t result = Rotl(s[1] * 5, 7) * 9;
  uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 45);
  return result;
}

float Random::value() { return float(Next() >> 40) / float((1ull << 24) - 1); }
float Random::Range(float min, float max) { return min + (max - min) * value(); }
int Random::Range(int min, int max) {
  if (max <= min) return min;
  // The span is taken in 64 bits, so even the full int range does not overflow; Range(-2, 3) has
  // span 5 and yields -2 to 2.
  uint64_t span = uint64_t(int64_t(max) - int64_t(min));
  return int(int64_t(min) + int64_t(Next() % span));
}
Vector3 Random::insideUnitSphere() {
  for (;;) {
    Vector3 v{Range(-1.f, 1.f), Range(-1.f, 1.f), Range(-1.f, 1.f)};
    if (v.sqrMagnitude() <= 1.f) return v;
  }
}
Vector2 Random::insideUnitCircle() {
  for (;;) {
    Vector2 v{Range(-1.f, 1.f), Range(-1.f, 1.f)};
    if (v.x * v.x + v.y * v.y <= 1.f) return v;
  }
}
Vector3 Random::onUnitSphere() {
  for (;;) {
    Vector3 v = insideUnitSphere();
    // Points too close to the centre are drawn again, since normalising them would divide by
    // almost zero.
    if (v.sqrMagnitude() > 1e-4f) return v.normalized();
  }
}

}  // namespace engine

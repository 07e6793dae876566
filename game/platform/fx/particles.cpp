/*
 * Simulates simple particles: Play starts emission with a burst, Update ages and moves the living
 * ones, removes the expired and then emits what the rate owes. Colour, size and world position are
 * derived on request from a particle's age and the emitter's settings. Randomness comes from a
 * per-object seed that Awake sets before any Play of its own, because the burst already draws from
 * it.
 */
#include "platform/fx/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/core/time.h"

namespace engine {

void ParticleSystem::Awake() {
  // A sequence of its own, fixed by where the object sits in the world's table.
  seed_ = 0x9E3779B97F4A7C15ull ^ (uint64_t(slotIndex()) * 0xBF58476D1CE4E5B9ull);
  if (playOnAwake) Play();
}

// A xorshift step; the top 24 bits over 2^24 give a value from 0 up to but not including 1, exact
// in a float.
float ParticleSystem::Next01() {
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 7;
  seed_ ^= seed_ << 17;
  return float(seed_ >> 40) / float(1ull << 24);
}

// Restarts the clock and the emission debt but keeps particles still alive.
void ParticleSystem::Play() {
  emitting_ = true;
  elapsed_ = 0.f;
  owed_ = 0.f;
  Emit(burst);
}

// Living particles go on moving and age out in Update.
void ParticleSystem::Stop() { emitting_ = false; }

void ParticleSystem::Emit(int count) {
  Transform* t = transform();
  Quaternion rot = t->rotation();
  for (int i = 0; i < count; ++i) {
    // At the cap the rest of the request is dropped, not postponed.
    if (int(particles_.size()) >= std::max(maxParticles, 0)) break;
    // A direction within the cone around local up.
    float cosMax = std::cos(std::clamp(spread, 0.f, 180.f) * kDeg2Rad);
    // Drawing the cosine evenly spreads directions evenly over the cone's cap instead of crowding
    // its axis. A spread of 60 degrees gives cosines from 0.5 to 1.
    float c = 1.f - Next01() * (1.f - cosMax);
    float s = std::sqrt(std::max(0.f, 1.f - c * c));
    float a = Next01() * 2.f * kPi;
    Vector3 local{s * std::cos(a), c, s * std::sin(a)};
    Particle p;
    // Varies by a quarter either way: 2 s becomes 1.5 to 2.5 s. The floor keeps the lifetime above
    // zero.
    p.lifetime = std::max(0.05f, startLifetime * (0.75f + 0.5f * Next01()));
    if (worldSpace) {
      p.position = t->position();
      p.velocity = rot * local * (startSpeed * (0.6f + 0.8f * Next01()));
    } else {
      p.velocity = local * (startSpeed * (0.6f + 0.8f * Next01()));
    }
    particles_.push_back(p);
  }
}

void ParticleSystem::Update() {
  float dt = Time::deltaTime;
  if (dt <= 0.f) return;
  for (Particle& p : particles_) {
    p.age += dt;
    // Gravity pulls along y of the space the particle lives in, so in local space it tilts with
    // the emitter.
    p.velocity.y -= gravity * dt;
    p.position += p.velocity * dt;
  }
  // Removal comes before emission, so expired particles free room under the cap.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (!emitting_) return;
  elapsed_ += dt;
  owed_ += std::max(emissionRate, 0.f) * dt;
  // The fraction is carried over: at 10 per second and 0.25 s steps, 2.5 owed emits 2, then 0.5 +
  // 2.5 emits 3.
  int n = int(owed_);
  owed_ -= float(n);
  Emit(n);
  // Tested after emitting, so the frame that reaches the duration still emits its share.
  if (!looping && elapsed_ >= duration) emitting_ = false;
}

Color ParticleSystem::ColorOf(const Particle& p) const {
  return Color::Lerp(startColor, endColor, p.lifetime > 0.f ? p.age / p.lifetime : 1.f);
}

float ParticleSystem::SizeOf(const Particle& p) const {
  return Mathf::Lerp(startSize, endSize, p.lifetime > 0.f ? p.age / p.lifetime : 1.f);
}

Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
  return worldSpace ? p.position : transform()->TransformPoint(p.position);
}

ENGINE_DESCRIBE(ParticleSystem, Behaviour) {
  using C = ParticleSystem;
  d.Field("playOnAwake", &C::playOnAwake);
  d.Field("looping", &C::looping);
  d.Field("duration", &C::duration);
  d.Field("emissionRate", &C::emissionRate);
  d.Field("burst", &C::burst);
  d.Field("startLifetime", &C::startLifetime);
  d.Field("startSpeed", &C::startSpeed);
  d.Field("startSize", &C::startSize);
  d.Field("endSize", &C::endSize);
  d.Field("startColor", &C::startColor);
  d.Field("endColor", &C::endColor);
  d.Field("spread", &C::spread);
  d.Field("gravity", &C::gravity);
  d.Field("worldSpace", &C::worldSpace);
  d.Field("maxParticles", &C::maxParticles);
  d.Op("Play", &C::Play);
  d.Op("Stop", &C::Stop);
}

}  // namespace engine

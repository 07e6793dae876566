#pragma once
// Particle systems, as models: sparks, flames, smoke puffs and trails. A system emits from its
// object along its local up axis, within `spread` degrees of it, at `emissionRate` per second and
// `burst` at once when it starts; each particle flies, falls by `gravity`, shrinks from
// `startSize` to `endSize` and fades from `startColor` to `endColor` over its life. With
// `worldSpace` the particles stay where they were emitted when the object moves on, so a moving
// system leaves a trail. Time is game time; the front end draws the particles as glowing specks.
//
// Each system has its own random sequence, so effects never disturb the run's generator.

#include <cstdint>
#include <vector>

#include "platform/core/describe.h"

namespace engine {

class ParticleSystem : public Behaviour {
  ENGINE_COMPONENT(ParticleSystem)
 public:
  struct Particle {
    Vector3 position;  // world space, or local to the object without worldSpace
    Vector3 velocity;
    float age = 0.f;
    float lifetime = 1.f;
  };

  bool playOnAwake = true;
  bool looping = true;
  float duration = 1.f;       // seconds of emission when not looping
  float emissionRate = 20.f;  // particles per second while emitting
  int burst = 0;              // particles emitted at once when it starts playing
  float startLifetime = 0.6f;
  float startSpeed = 1.f;
  float startSize = 0.2f;
  float endSize = 0.f;
  Color startColor{1.f, 0.8f, 0.3f, 1.f};
  Color endColor{1.f, 0.2f, 0.f, 0.f};
  float spread = 25.f;  // degrees around the local up axis; 180 emits every way
  float gravity = 0.f;  // downward acceleration of the particles
  bool worldSpace = true;
  int maxParticles = 48;

  void Play();
  // Stops emitting; the particles alive live out their time.
  void Stop();
  bool isEmitting() const { return emitting_; }
  // Emitting, or still showing particles.
  bool isPlaying() const { return emitting_ || !particles_.empty(); }
  const std::vector<Particle>& particles() const { return particles_; }
  size_t particleCount() const { return particles_.size(); }
  // How a particle looks now.
  Color ColorOf(const Particle& p) const;
  float SizeOf(const Particle& p) const;
  // Where a particle is in the world.
  Vector3 WorldPosition(const Particle& p) const;

  void Awake() override;
  void Update() override;

 private:
  void Emit(int count);
  float Next01();
  std::vector<Particle> particles_;
  bool emitting_ = false;
  float elapsed_ = 0.f;
  float owed_ = 0.f;
  uint64_t seed_ = 0;
};

}  // namespace engine

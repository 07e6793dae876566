#pragma once
// Audio as a model. Sources keep what they play and for how long; the layer keeps the list of
// voices sounding now and a list of sound events (started, stopped, paused, resumed). The front
// end drains the events (or mirrors the voices) and really plays them; tests read both.
//
// Clips are named by strings ("click", "music/boss"). Their lengths come from AudioClips, a small
// registry filled from content; an unknown clip lasts AudioClips::defaultLength seconds.
//
// Sound runs on real time: a time scale of 0 (pause) does not stop or hold it. A source stops
// when its object is deactivated or the source is disabled. AudioListener::volume scales
// everything the front end plays; voices and events carry the source's own volume.
//
//   source->clip = "web";
//   source->Play();
//   AudioSource::PlayClipAtPoint("click", Camera::main()->transform()->position(), 0.5f);

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/describe.h"

namespace engine {

class AudioClips {
 public:
  static inline float defaultLength = 1.f;
  // Seconds; a length that is not positive is refused with a log line.
  static void Register(const std::string& name, float lengthSeconds);
  static float Length(const std::string& name);
  static bool Known(const std::string& name);
  static void Clear();
};

// The listener: the point the front end hears from (usually on the main camera), and the global
// volume.
class AudioListener : public Behaviour {
  ENGINE_COMPONENT(AudioListener)
 public:
  // 0..1; 0 silences everything. Kept across scene loads.
  static inline float volume = 1.f;
  // While set, nothing is heard (sources keep their time).
  static inline bool pause = false;
};

struct SoundEvent {
  enum class Kind { Started, Stopped, Paused, Resumed };
  Kind kind = Kind::Started;
  uint64_t voice = 0;   // the voice's id (a source's main voice keeps its id while it plays)
  uint64_t source = 0;  // the source's instance id; 0 for a clip played at a point
  std::string clip;
  Vector3 position;
  float volume = 1.f;
  float pitch = 1.f;
  bool loop = false;
  bool oneShot = false;
  double time = 0.0;  // Time::unscaledTime of the event
};

class AudioSource;

struct Voice {
  uint64_t id = 0;
  uint64_t source = 0;
  Ref<AudioSource> owner;  // empty for a clip played at a point
  std::string clip;
  Vector3 position;
  float volume = 1.f;  // the source's volume times the one-shot scale; 0 when muted
  float pitch = 1.f;
  bool loop = false;
  bool oneShot = false;
  bool paused = false;
  float time = 0.f;    // seconds played
  float length = 0.f;  // the clip's length
};
// Voices follow their source: position, volume, pitch and mute are read again every frame, so
// the front end should mirror Voices() rather than replay only the events.

class AudioSource : public Behaviour {
  ENGINE_COMPONENT(AudioSource)
 public:
  std::string clip;
  float volume = 1.f;  // 0..1
  float pitch = 1.f;   // playback rate; a clip lasts length / pitch
  bool loop = false;
  bool playOnAwake = true;
  bool mute = false;
  float spatialBlend = 0.f;  // 0: heard the same everywhere; 1: fully from the source's position

  // Plays `clip` from its start (restarting it when it already plays). A disabled or inactive
  // source, or one without a clip, plays nothing and says so in the log.
  void Play();
  void Stop();
  void Pause();
  void UnPause();
  // True from Play until a non-looping clip has run its length, or until Stop, Pause or the
  // source is deactivated. One-shots do not count.
  bool isPlaying() const;
  float time() const;  // seconds into the main clip
  // Plays `clip` once over whatever the source plays, at volume × volumeScale.
  void PlayOneShot(const std::string& clip, float volumeScale = 1.f);
  // Plays `clip` once at a point in the world, without a source.
  static void PlayClipAtPoint(const std::string& clip, const Vector3& position, float volume = 1.f);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Audio;
  uint64_t voice_ = 0;  // the main voice, 0 when none
};

class Audio {
 public:
  // The sound events since the last drain, oldest first (at most the latest 4,096).
  static const std::vector<SoundEvent>& Events();
  static std::vector<SoundEvent> DrainEvents();
  // Every voice sounding now (paused ones included).
  static const std::vector<Voice>& Voices();
  // Advances the voices by `seconds` of real time; the frame loop does this at each frame's start.
  static void Advance(float seconds);
  // The front end found no sound device: one calm line in the log, once a run; the game plays on
  // without sound.
  static void ReportNoDevice();
};

}  // namespace engine

/*
 * Keeps one record of the voices now sounding and of the events not yet read; nothing here
 * produces sound. Voices are added by StartVoice and removed by StopWhere, and both record an
 * event, so a reader that drains the events can follow the list. A source knows its main voice
 * only by id, and looks it up again on each use. At the start of each frame the system advances
 * the voices by unscaled time, which moves them with their sources and ends those that have run
 * out.
 */
#include "platform/audio/audio.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"

namespace engine {

ENGINE_RUN_STATIC(AudioListener::volume);
ENGINE_RUN_STATIC(AudioListener::pause);

ENGINE_DESCRIBE(AudioListener, Behaviour) {}

ENGINE_DESCRIBE(AudioSource, Behaviour) {
  d.Field("clip", &AudioSource::clip);
  d.Field("volume", &AudioSource::volume);
  d.Field("pitch", &AudioSource::pitch);
  d.Field("loop", &AudioSource::loop);
  d.Field("playOnAwake", &AudioSource::playOnAwake);
  d.Field("mute", &AudioSource::mute);
  d.Field("spatialBlend", &AudioSource::spatialBlend);
  d.Op("Play", &AudioSource::Play);
  d.Op("Stop", &AudioSource::Stop);
  d.Op("Pause", &AudioSource::Pause);
  d.Op("UnPause", &AudioSource::UnPause);
}

namespace {

constexpr size_t kMaxEvents = 4096;

struct AudioState {
  std::vector<Voice> voices;
  std::vector<SoundEvent> events;
  // Starts at 1 so that 0 can mean "no voice" in AudioSource::voice_.
  uint64_t nextVoice = 1;
};

AudioState& S() {
  static AudioState s;
  return s;
}

std::map<std::string, float, std::less<>>& Clips() {
  static std::map<std::string, float, std::less<>> clips;
  return clips;
}

// Mute wins over any scale, and the product is clamped: volume 0.8 at scale 2 gives 1, not 1.6.
float Volume(const AudioSource& s, float scale) { return s.mute ? 0.f : Mathf::Clamp01(s.volume * scale); }

void Emit(SoundEvent::Kind kind, const Voice& v) {
  auto& events = S().events;
  // A full list loses its oldest quarter at once, 1,024 of 4,096 events, so the shift is paid once
  // per 1,024 events and the list stays bounded when nobody drains it.
  if (events.size() >= kMaxEvents) events.erase(events.begin(), events.begin() + kMaxEvents / 4);
  SoundEvent e;
  e.kind = kind;
  e.voice = v.id;
  e.source = v.source;
  e.clip = v.clip;
  e.position = v.position;
  e.volume = v.volume;
  e.pitch = v.pitch;
  e.loop = v.loop;
  e.oneShot = v.oneShot;
  e.time = Time::unscaledTime;
  events.push_back(std::move(e));
}

// The returned reference points into the voice vector and holds only until the next voice is added
// or removed, so take the id at once. A null owner gives source 0, which tells Advance to leave
// the voice where it is.
Voice& StartVoice(const std::string& clip, const Vector3& at, float volume, float pitch, bool loop, bool oneShot,
                  AudioSource* owner) {
  Voice v;
  v.id = S().nextVoice++;
  v.owner = owner;
  v.source = owner ? owner->GetInstanceID() : 0;
  v.clip = clip;
  v.position = at;
  v.volume = volume;
  v.pitch = pitch;
  v.loop = loop;
  v.oneShot = oneShot;
  // The length is fixed here; registering the clip again later does not change a voice that is
  // already sounding.
  v.length = AudioClips::Length(clip);
  S().voices.push_back(std::move(v));
  Emit(SoundEvent::Kind::Started, S().voices.back());
  return S().voices.back();
}

// Id 0 matches nothing, so callers may pass an unset voice_. The pointer is good only until the
// list changes.
Voice* FindVoice(uint64_t id) {
  for (Voice& v : S().voices)
    if (v.id == id) return &v;
  return nullptr;
}

// Stops the voices that match, with a Stopped event each.
template <class Pred>
void StopWhere(Pred pred) {
  // Events are written before anything is erased, because Emit copies from the voice. The
  // predicate runs in both passes and must give the same answer each time.
  auto& voices = S().voices;
  for (const Voice& v : voices)
    if (pred(v)) Emit(SoundEvent::Kind::Stopped, v);
  std::erase_if(voices, pred);
}

struct AudioSystem final : EngineSystem {
  void BeginFrame() override { Audio::Advance(Time::unscaledDeltaTime); }
  void WorldReset() override {
    // Drops voices and unread events without sending Stopped. Registered clip lengths live in
    // Clips() and survive.
    S() = AudioState{};
    AudioListener::volume = 1.f;
    AudioListener::pause = false;
  }
};

[[maybe_unused]] const bool kRegistered = [] {
  static AudioSystem system;
  Engine::AddSystem(&system);
  return true;
}();

}  // namespace

// --- clips ------------------------------------------------------------------------------------------

void AudioClips::Register(const std::string& name, float lengthSeconds) {
  // Written as a negated comparison so that NaN is refused as well as zero and negative lengths.
  if (name.empty() || !(lengthSeconds > 0)) {
    Debug::LogWarning("AudioClips::Register(\"" + name + "\") refused: give a name and a positive length in seconds.");
    return;
  }
  Clips()[name] = lengthSeconds;
}

float AudioClips::Length(const std::string& name) {
  auto it = Clips().find(name);
  return it == Clips().end() ? defaultLength : it->second;
}

bool AudioClips::Known(const std::string& name) { return Clips().count(name) > 0; }
void AudioClips::Clear() { Clips().clear(); }

// --- sources ----------------------------------------------------------------------------------------

void AudioSource::Play() {
  if (!isActiveAndEnabled()) {
    Debug::LogWarning("AudioSource on \"" + transform()->Path() +
                      "\" cannot play while it is disabled or inactive; enable it first.");
    return;
  }
  if (clip.empty()) {
    Debug::LogWarning("AudioSource on \"" + transform()->Path() + "\" has no clip to play; set its clip.");
    return;
  }
  // Only the main voice is replaced; one-shots from this source ring on. A restart therefore gives
  // a Stopped event for the old id, then Started with a new one.
  if (voice_) {
    const uint64_t old = voice_;
    StopWhere([old](const Voice& v) { return v.id == old; });
  }
  voice_ = StartVoice(clip, transform()->position(), Volume(*this, 1.f), pitch, loop, false, this).id;
}

void AudioSource::Stop() {
  // Matching by source rather than by voice_ also ends this source's one-shots.
  const uint64_t me = GetInstanceID();
  StopWhere([me](const Voice& v) { return v.source == me; });
  voice_ = 0;
}

void AudioSource::Pause() {
  // Acts on the main voice only. A second Pause sends no second event.
  if (Voice* v = FindVoice(voice_); v && !v->paused) {
    v->paused = true;
    Emit(SoundEvent::Kind::Paused, *v);
  }
}

void AudioSource::UnPause() {
  if (Voice* v = FindVoice(voice_); v && v->paused) {
    v->paused = false;
    Emit(SoundEvent::Kind::Resumed, *v);
  }
}

bool AudioSource::isPlaying() const {
  const Voice* v = FindVoice(voice_);
  return v && !v->paused;
}

float AudioSource::time() const {
  const Voice* v = FindVoice(voice_);
  return v ? v->time : 0.f;
}

void AudioSource::PlayOneShot(const std::string& oneShot, float volumeScale) {
  if (!isActiveAndEnabled()) {
    Debug::LogWarning("AudioSource on \"" + transform()->Path() +
                      "\" cannot play a one-shot while it is disabled or inactive; enable it first.");
    return;
  }
  if (oneShot.empty()) {
    Debug::LogWarning("PlayOneShot on \"" + transform()->Path() + "\" got no clip; pass the clip's name.");
    return;
  }
  // The id is not kept, so Pause, isPlaying and time() take no account of one-shots.
  StartVoice(oneShot, transform()->position(), Volume(*this, volumeScale), pitch, false, true, this);
}

void AudioSource::PlayClipAtPoint(const std::string& c, const Vector3& position, float volume) {
  if (c.empty()) {
    Debug::LogWarning("PlayClipAtPoint got no clip; pass the clip's name.");
    return;
  }
  StartVoice(c, position, Mathf::Clamp01(volume), 1.f, false, true, nullptr);
}

void AudioSource::OnEnable() {
  if (playOnAwake && !clip.empty()) Play();
}

void AudioSource::OnDisable() { Stop(); }

// --- the model -----------------------------------------------------------------------------------------

const std::vector<SoundEvent>& Audio::Events() { return S().events; }

std::vector<SoundEvent> Audio::DrainEvents() {
  // The swap hands over the whole list without copying it and leaves an empty one behind.
  std::vector<SoundEvent> out;
  out.swap(S().events);
  return out;
}

const std::vector<Voice>& Audio::Voices() { return S().voices; }

void Audio::Advance(float seconds) {
  // Negative and NaN steps count as zero; positions are still refreshed and orphaned voices still
  // found.
  if (!(seconds > 0)) seconds = 0;
  std::vector<uint64_t> ended;
  for (Voice& v : S().voices) {
    if (v.source) {
      AudioSource* src = v.owner.get();
      if (!src) {
        ended.push_back(v.id);  // its source is gone
        continue;
      }
      v.position = src->transform()->position();
      // One-shots follow the source's position but keep the volume and pitch they started with.
      if (!v.oneShot) {
        v.volume = Volume(*src, 1.f);
        v.pitch = src->pitch;
        v.loop = src->loop;
      }
    }
    // Checked after the refresh above, so a held voice still follows its source.
    if (v.paused || AudioListener::pause) continue;
    // The sign of the pitch is ignored: a 2 s clip at pitch -2 ends after 1 s. At pitch 0 it does
    // not end. A looping voice's time is not wrapped, so it keeps growing past the length.
    v.time += seconds * std::fabs(v.pitch);
    if (!v.loop && v.time >= v.length) ended.push_back(v.id);
  }
  if (ended.empty()) return;
  // Must run before StopWhere, while the voices can still be found. Comparing ids keeps an ending
  // one-shot from clearing its source's main voice.
  for (uint64_t id : ended)
    if (Voice* v = FindVoice(id))
      if (AudioSource* src = v->owner.get(); src && src->voice_ == id) src->voice_ = 0;
  StopWhere([&](const Voice& v) { return std::find(ended.begin(), ended.end(), v.id) != ended.end(); });
}

void Audio::ReportNoDevice() {
  static bool reported = false;
  // exchange returns the previous value, so only the first call gets past this line.
  if (std::exchange(reported, true)) return;
  Debug::LogWarning("no sound device was found; the game plays without sound");
}

}  // namespace engine

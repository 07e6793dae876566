/*
 * Makes the game's sounds from code and mixes them into a float buffer. Small recipe functions add
 * tones and noise into a Synth, ClipRecipes maps clip names to recipes, and Mixer renders each
 * recipe once and shares the samples between voices. Pump drains the audio model's events into the
 * mixer's own voices and works out gains and panning; Mix then adds those voices up and drops the
 * finished ones. Pump has to run regularly, since Mix uses the gains it left. Both change the
 * voice list without taking a lock here, so they must not overlap.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/audio/audio.h"
#include "platform/camera/camera.h"
#include "platform/core/math.h"
#include "platform/save/player_options.h"

namespace engine {

namespace {

// A few building blocks, added into one buffer. Times and lengths are seconds.
class Synth {
 public:
  // The buffer holds at least one sample. Sixteen seconds at 48,000 Hz make 768,000.
  Synth(int rate, float seconds) : rate_(rate), out_(size_t(std::max(1.f, seconds * float(rate))), 0.f) {}

  enum class Wave { Sine, Triangle, Square };

  // A tone sliding from f0 to f1 (evenly in pitch), rising over `attack` and dying away by the end.
  void Tone(float t0, float len, float f0, float f1, float amp, float attack, Wave wave = Wave::Sine) {
    // The phase is summed sample by sample because the frequency moves; computing it as time times
    // the current frequency would bend the pitch wrongly.
    double phase = 0;
    ForEach(t0, len, [&](float t, float& s) {
      // Equal time steps give equal ratios: from 190 to 380 Hz the halfway point is about 269 Hz,
      // not 285. Both frequencies must be above zero.
      const float f = f0 * std::pow(f1 / f0, t / len);
      phase += double(f) / double(rate_);
      const float p = float(phase - std::floor(phase));
      float w = 0;
      switch (wave) {
        case Wave::Sine: w = std::sin(2.f * kPi * p); break;
        case Wave::Triangle: w = 1.f - 4.f * std::fabs(p - 0.5f); break;
        // Swings to 0.6 rather than 1: a square at full swing would be much louder than a sine of
        // the same peak.
        case Wave::Square: w = p < 0.5f ? 0.6f : -0.6f; break;
      }
      s += w * amp * Envelope(t, len, attack);
    });
  }

  // Noise through a one-pole low-pass at `lowHz`, minus what lies under `highHz` (0: none).
  void Noise(float t0, float len, float amp, float attack, float lowHz, float highHz = 0.f) {
    // The first filter keeps what lies below lowHz, the second follows that result below highHz,
    // and their difference is the band between. With highHz 0 the second stays at zero.
    const float a = Pole(lowHz), b = highHz > 0 ? Pole(highHz) : 0.f;
    float low = 0, lower = 0;
    ForEach(t0, len, [&](float t, float& s) {
      low += a * (Random() - low);
      lower += b * (low - lower);
      s += (highHz > 0 ? low - lower : low) * amp * Envelope(t, len, attack);
    });
  }

  // A slow swell, for music: rises over a third of its length and falls over the last third.
  void Pad(float t0, float len, float f, float amp) {
    double phase = 0, phase2 = 0;
    ForEach(t0, len, [&](float t, float& s) {
      phase += double(f) / double(rate_);
      // At 220 Hz the twin runs at 220.33 Hz, so the two beat about once in three seconds.
      phase2 += double(f) * 1.0015 / double(rate_);  // a slightly detuned twin makes it breathe
      const float x = t / len;
      // The smallest of the three wins: a sixth of the way in gives 0.5, the middle third gives 1,
      // and both ends give 0.
      const float env = std::min({1.f, x * 3.f, (1.f - x) * 3.f});
      s += (std::sin(2.f * kPi * float(phase)) + 0.5f * std::sin(2.f * kPi * float(phase2))) * amp * env;
    });
  }

  std::vector<float> Finish() {
    // A short fade at both ends keeps a cut-off clip from clicking.
    const size_t fade = std::min(out_.size() / 2, size_t(rate_ / 400));
    // The fade lasts 2.5 ms, 120 samples at 48,000 Hz, and is capped at half the clip so the two
    // ramps cannot overlap. The gain starts at 0, so the first and last samples are exactly
    // silent.
    for (size_t i = 0; i < fade; ++i) {
      const float g = float(i) / float(fade);
      out_[i] *= g;
      out_[out_.size() - 1 - i] *= g;
    }
    for (float& s : out_) s = std::tanh(s);  // soft limit: recipes may stack past 1
    // Moves the buffer out, so a Synth can be finished only once.
    return std::move(out_);
  }

 private:
  // Calls f with the time since the part began and a reference to the sample, so parts add up
  // where they overlap. Whatever reaches past the buffer's end is cut.
  template <class F>
  void ForEach(float t0, float len, F f) {
    const size_t begin = size_t(std::max(0.f, t0) * float(rate_));
    const size_t end = std::min(out_.size(), size_t((t0 + len) * float(rate_)));
    for (size_t i = begin; i < end; ++i) f(float(i - begin) / float(rate_), out_[i]);
  }
  // A straight rise, then an exponential fall multiplied by a line that brings it to exactly zero
  // at the end; halfway down the level is about 0.07. The lower bound on the divisor covers an
  // attack as long as the part itself.
  static float Envelope(float t, float len, float attack) {
    if (t < attack) return t / attack;
    const float x = (t - attack) / std::max(1e-4f, len - attack);
    return std::exp(-4.f * x) * (1.f - x);
  }
  // Smoothing factor of a one-pole filter: 0 at 0 Hz, nearing 1 as hz grows. 380 Hz at a rate of
  // 48,000 gives about 0.049.
  float Pole(float hz) const { return 1.f - std::exp(-2.f * kPi * hz / float(rate_)); }
  // A xorshift generator scaled to -1..1. The state must not be zero, or it would stay zero. Each
  // Synth starts from the same seed, so a recipe renders identically every time at a given rate.
  float Random() {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return float(seed_) / 2147483648.f - 1.f;
  }

  int rate_;
  std::vector<float> out_;
  uint32_t seed_ = 0x9e3779b9u;
};

using Wave = Synth::Wave;
using Recipe = std::vector<float> (*)(int rate);

// As in the other recipes, the parts end no later than the buffer does, so their envelopes are not
// cut off. Keep that when changing lengths.
std::vector<float> Step(int rate) {
  Synth s(rate, 0.08f);
  s.Noise(0, 0.07f, 0.45f, 0.003f, 380.f);
  s.Tone(0, 0.06f, 110.f, 60.f, 0.35f, 0.002f);
  return s.Finish();
}

// Two bursts with 0.02 s of quiet noise-wise between them; the falling tone runs underneath and
// bridges the gap.
std::vector<float> Bite(int rate) {
  Synth s(rate, 0.2f);
  s.Noise(0, 0.05f, 0.8f, 0.002f, 3200.f, 600.f);
  s.Noise(0.07f, 0.07f, 0.7f, 0.002f, 2600.f, 500.f);
  s.Tone(0, 0.12f, 240.f, 120.f, 0.3f, 0.002f);
  return s.Finish();
}

std::vector<float> Eat(int rate) {
  Synth s(rate, 0.4f);
  // Bursts start at 0, 0.12 and 0.24 s and last 0.09 s, which leaves short gaps between them.
  for (int i = 0; i < 3; ++i) {
    s.Noise(0.12f * float(i), 0.09f, 0.6f, 0.01f, 1300.f, 250.f);
    s.Tone(0.12f * float(i), 0.08f, 170.f, 110.f, 0.25f, 0.005f);
  }
  return s.Finish();
}

std::vector<float> Web(int rate) {
  Synth s(rate, 0.3f);
  s.Tone(0, 0.26f, 1500.f, 320.f, 0.35f, 0.004f, Wave::Triangle);
  s.Noise(0, 0.2f, 0.35f, 0.01f, 7000.f, 2200.f);
  return s.Finish();
}

std::vector<float> Fire(int rate) {
  Synth s(rate, 0.6f);
  s.Noise(0, 0.55f, 0.75f, 0.03f, 900.f);
  s.Tone(0, 0.5f, 95.f, 50.f, 0.3f, 0.02f);
  // Six crackles of 15 ms, from 0.05 to 0.40 s, in a band above the low roar so that they stand
  // out.
  for (int i = 0; i < 6; ++i) s.Noise(0.05f + 0.07f * float(i), 0.015f, 0.5f, 0.001f, 6000.f, 2000.f);
  return s.Finish();
}

std::vector<float> Hit(int rate) {
  Synth s(rate, 0.16f);
  s.Tone(0, 0.15f, 170.f, 55.f, 0.75f, 0.001f);
  s.Noise(0, 0.07f, 0.6f, 0.001f, 2600.f);
  return s.Finish();
}

std::vector<float> Hurt(int rate) {
  Synth s(rate, 0.28f);
  s.Tone(0, 0.26f, 560.f, 300.f, 0.35f, 0.01f, Wave::Square);
  s.Noise(0, 0.05f, 0.3f, 0.001f, 2000.f);
  return s.Finish();
}

std::vector<float> Death(int rate) {
  Synth s(rate, 0.95f);
  s.Tone(0, 0.9f, 420.f, 70.f, 0.5f, 0.01f, Wave::Triangle);
  s.Noise(0.12f, 0.6f, 0.25f, 0.05f, 600.f);
  return s.Finish();
}

std::vector<float> Coin(int rate) {
  Synth s(rate, 0.4f);
  s.Tone(0, 0.09f, 988.f, 988.f, 0.35f, 0.002f, Wave::Square);
  // Starts 0.01 s before the first note ends, so the two join without a gap.
  s.Tone(0.08f, 0.3f, 1319.f, 1319.f, 0.35f, 0.002f, Wave::Square);
  return s.Finish();
}

std::vector<float> Button(int rate) {
  Synth s(rate, 0.045f);
  s.Tone(0, 0.04f, 1800.f, 1100.f, 0.35f, 0.001f);
  s.Noise(0, 0.012f, 0.3f, 0.0005f, 9000.f);
  return s.Finish();
}

std::vector<float> PanelOpen(int rate) {
  Synth s(rate, 0.18f);
  s.Tone(0, 0.17f, 320.f, 760.f, 0.35f, 0.01f, Wave::Triangle);
  s.Noise(0, 0.12f, 0.12f, 0.02f, 5000.f, 1500.f);
  return s.Finish();
}

std::vector<float> PanelClose(int rate) {
  Synth s(rate, 0.18f);
  s.Tone(0, 0.17f, 760.f, 320.f, 0.35f, 0.005f, Wave::Triangle);
  return s.Finish();
}

std::vector<float> Jump(int rate) {
  Synth s(rate, 0.16f);
  s.Noise(0, 0.06f, 0.4f, 0.002f, 700.f);
  s.Tone(0, 0.14f, 190.f, 380.f, 0.25f, 0.005f);
  return s.Finish();
}

std::vector<float> Win(int rate) {
  Synth s(rate, 1.2f);
  const float notes[] = {523.f, 659.f, 784.f, 1047.f};
  // Each note lasts 0.2 s but the next comes after 0.12, so they overlap. The last is held from
  // 0.36 to 1.16 s, just inside the 1.2 s buffer.
  for (int i = 0; i < 4; ++i) s.Tone(0.12f * float(i), i == 3 ? 0.8f : 0.2f, notes[i], notes[i], 0.3f, 0.005f);
  return s.Finish();
}

std::vector<float> Tick(int rate) {
  Synth s(rate, 0.03f);
  s.Tone(0, 0.025f, 900.f, 900.f, 0.15f, 0.001f);
  return s.Finish();
}

// Sixteen seconds of slow chords (A minor, F, C, G) with a soft plucked line, quiet enough to sit
// under the effects. Each chord swells in and out inside its own four seconds, so the loop's seam
// is silent.
std::vector<float> Music(int rate) {
  Synth s(rate, 16.f);
  const float chords[4][3] = {
      {220.f, 261.6f, 329.6f}, {174.6f, 220.f, 261.6f}, {130.8f, 196.f, 261.6f}, {196.f, 246.9f, 293.7f}};
  // The plucked line steps through the chord's three notes an octave up, every half second. The
  // last pluck of a chord ends at 3.95 s, before the next chord begins.
  for (int c = 0; c < 4; ++c) {
    for (float f : chords[c]) s.Pad(4.f * float(c), 4.f, f, 0.06f);
    for (int n = 0; n < 8; ++n)
      s.Tone(4.f * float(c) + 0.5f * float(n), 0.45f, chords[c][n % 3] * 2.f, chords[c][n % 3] * 2.f, 0.05f, 0.005f,
             Wave::Triangle);
  }
  return s.Finish();
}

// IsInterface compares against these keys as literal strings, so renaming one means changing it
// there too.
const std::map<std::string, Recipe, std::less<>>& Recipes() {
  static const std::map<std::string, Recipe, std::less<>> kRecipes = {
      {"step", Step},
      {"bite", Bite},
      {"eat", Eat},
      {"web_throw", Web},
      {"fire", Fire},
      {"hit", Hit},
      {"hurt", Hurt},
      {"death", Death},
      {"coin", Coin},
      {"button", Button},
      {"panel_open", PanelOpen},
      {"panel_close", PanelClose},
      {"jump", Jump},
      {"level_complete", Win},
      {"music", Music},
  };
  return kRecipes;
}

// Names the game's content already uses for the same sounds.
const std::map<std::string, std::string, std::less<>>& Aliases() {
  // The targets must be keys of Recipes(): RecipeFor returns them without looking them up again.
  static const std::map<std::string, std::string, std::less<>> kAliases = {
      {"click", "button"}, {"web", "web_throw"}, {"fireball", "fire"}, {"mate/hurt", "hurt"}, {"win", "level_complete"},
  };
  return kAliases;
}

}  // namespace

// Music is tested first, on the full name; then one "sfx/" prefix is dropped and the recipes are
// tried before the aliases. "sfx/click" becomes "click", then "button". An unknown name gives an
// empty string.
std::string ClipRecipes::RecipeFor(std::string_view clip) {
  if (IsMusic(clip)) return "music";
  if (clip.substr(0, 4) == "sfx/") clip.remove_prefix(4);
  if (Recipes().count(clip)) return std::string(clip);
  if (auto it = Aliases().find(clip); it != Aliases().end()) return it->second;
  return {};
}

// Pump plays these at full level in both ears, wherever their source is. An unknown clip is not
// among them, so it is placed in the world.
bool ClipRecipes::IsInterface(std::string_view clip) {
  const std::string r = RecipeFor(clip);
  return r == "music" || r == "button" || r == "panel_open" || r == "panel_close" || r == "coin" ||
         r == "level_complete";
}

float ClipRecipes::DistanceGain(float metres) {
  // Full level up to 8 m, then a smooth fall that does not reach zero: 0.5 at 20 m, a third at 32
  // m. NaN also lands in the first branch.
  if (!(metres > 8.f)) return 1.f;
  return 1.f / (1.f + (metres - 8.f) / 12.f);
}

const std::vector<std::string>& ClipRecipes::Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& [name, recipe] : Recipes()) v.push_back(name);
    return v;
  }();
  return names;
}

std::vector<float> ClipRecipes::Render(std::string_view clip, int rate) {
  const std::string recipe = RecipeFor(clip);
  auto it = Recipes().find(recipe);
  // A name without a recipe gets a short quiet tick instead of silence.
  return it == Recipes().end() ? Tick(rate) : it->second(rate);
}

// --- the mixer ---------------------------------------------------------------------------------

namespace {
constexpr size_t kMaxVoices = 32;
}

// Rates below 8,000 are raised to it, and any channel count but 2 means mono.
Mixer::Mixer(int rate, int channels) : rate_(std::max(8000, rate)), channels_(channels == 2 ? 2 : 1) {}

std::shared_ptr<const std::vector<float>> Mixer::Samples(const std::string& clip) {
  // The cache is keyed by recipe, not clip, so "click" and "sfx/button" share one buffer and all
  // unknown names share another. Voices hold the samples by shared pointer, so growth of the cache
  // does not disturb them.
  const std::string recipe = ClipRecipes::RecipeFor(clip);
  for (const auto& [name, samples] : cache_)
    if (name == recipe) return samples;
  auto samples = std::make_shared<const std::vector<float>>(ClipRecipes::Render(clip, rate_));
  cache_.emplace_back(recipe, samples);
  return samples;
}

void Mixer::PrepareAll() {
  // Rendering everything up front spares Pump the work when a sound first starts.
  for (const std::string& name : ClipRecipes::Names()) Samples(name == "music" ? "music/" : name);
}

void Mixer::Pump() {
  const PlayerOptions& o = PlayerOptions::Current();
  // Gains are worked out anew on each call, so a changed option reaches voices already playing.
  const float master = AudioListener::pause ? 0.f : Mathf::Clamp01(AudioListener::volume);
  musicGain_ = master * o.musicVolume;
  effectsGain_ = master * o.effectsVolume;

  for (const SoundEvent& e : Audio::DrainEvents()) {
    // May find nothing: the voice may have finished in Mix or been pushed out. The cases below
    // then ignore the event.
    auto it = std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == e.voice; });
    switch (e.kind) {
      case SoundEvent::Kind::Started: {
        if (voices_.size() >= kMaxVoices) {
          // The oldest effect makes room; music keeps playing.
          auto old = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.music; });
          // With every slot taken by music, the new sound is dropped.
          if (old == voices_.end()) break;
          voices_.erase(old);
        }
        Voice v;
        v.id = e.voice;
        v.clip = e.clip;
        v.samples = Samples(e.clip);
        v.volume = Mathf::Clamp01(e.volume);
        // The sign is dropped and the size kept within 0.25..4, so a voice always moves forward:
        // -8 becomes 4.
        v.pitch = std::clamp(std::fabs(e.pitch), 0.25f, 4.f);
        v.loop = e.loop;
        v.music = ClipRecipes::IsMusic(e.clip);
        v.oneShot = e.oneShot;
        v.position = e.position;
        v.spatial = !ClipRecipes::IsInterface(e.clip);
        voices_.push_back(std::move(v));
        break;
      }
      // A short clip rings out (a web's sound goes on after the web has hit and gone); a loop
      // stops with its source.
      case SoundEvent::Kind::Stopped:
        if (it != voices_.end() && it->loop) voices_.erase(it);
        break;
      case SoundEvent::Kind::Paused:
        if (it != voices_.end()) it->paused = true;
        break;
      case SoundEvent::Kind::Resumed:
        if (it != voices_.end()) it->paused = false;
        break;
    }
  }
  // Sources change their volume while they play (the boss fades its music), and move.
  for (const engine::Voice& m : Audio::Voices())
    for (Voice& v : voices_)
      if (v.id == m.id) {
        // A voice that has left the model but still rings out matches nothing here and keeps its
        // last position and volume.
        v.position = m.position;
        if (!v.oneShot) v.volume = Mathf::Clamp01(m.volume);
      }
  Camera* listener = Camera::main();
  const Vector3 ear = listener ? listener->transform()->position() : Vector3{};
  const Vector3 side = listener ? listener->transform()->right() : Vector3::right();
  for (Voice& v : voices_) {
    // Set before the early exit so that interface sounds, or all sounds when there is no camera,
    // play at full level in the centre.
    v.distanceGain = 1.f;
    v.left = v.right = 1.f;
    if (!v.spatial || !listener) continue;
    const Vector3 to = v.position - ear;
    const float d = to.magnitude();
    v.distanceGain = ClipRecipes::DistanceGain(d);
    // Equal power across the stereo field, never wholly in one ear; the centre keeps full level.
    const float pan = d > 1e-3f ? std::clamp(Vector3::Dot(to / d, side), -1.f, 1.f) * 0.8f : 0.f;
    // The pan of -0.8..0.8 becomes an angle within the quarter circle. The centre gives 1 in both
    // ears; a sound fully to the right gives about 1.40 right and 0.22 left. The squares add up to
    // 2 at every angle. A source at the ear itself counts as centred, which avoids dividing by
    // zero.
    const float angle = (pan + 1.f) * kPi / 4.f;
    v.left = std::cos(angle) * std::sqrt(2.f);
    v.right = std::sin(angle) * std::sqrt(2.f);
  }
}

void Mixer::Mix(float* out, int frames) {
  // Counts samples, not frames; `out` must have room for frames times channels, interleaved when
  // stereo. Its old content is overwritten.
  const int n = std::max(0, frames) * channels_;
  std::fill(out, out + n, 0.f);
  for (Voice& v : voices_) {
    if (v.paused || !v.samples || v.samples->empty()) continue;
    const std::vector<float>& s = *v.samples;
    const float gain = v.volume * v.distanceGain * (v.music ? musicGain_ : effectsGain_);
    // Mono leaves panning out and keeps only the distance.
    const float left = channels_ == 2 ? gain * v.left : gain, right = gain * v.right;
    const double size = double(s.size());
    for (int i = 0; i < frames; ++i) {
      if (v.at >= size) {
        if (!v.loop) break;
        // Subtracting the size instead of going back to 0 keeps the overshoot, so the loop does
        // not drift. Once is enough: a step is at most 4 samples and the clips are far longer.
        v.at -= size;
      }
      // Takes the sample at or before the position, without interpolation. Clips are rendered at
      // the output rate, so pitch 1 moves one sample per frame.
      const float x = s[size_t(v.at)];
      if (channels_ == 2) {
        out[2 * i] += x * left;
        out[2 * i + 1] += x * right;
      } else {
        out[i] += x * left;
      }
      v.at += v.pitch;
    }
  }
  // Waits until the loop over the voices is done, since erasing inside it would invalidate the
  // iteration.
  std::erase_if(voices_, [](const Voice& v) { return !v.loop && v.samples && v.at >= double(v.samples->size()); });
  // Clamped after the sum, because voices together can pass 1: two at 0.8 make 1.6.
  for (int i = 0; i < n; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
}

std::vector<std::string> Mixer::playingClips() const {
  std::vector<std::string> out;
  for (const Voice& v : voices_) out.push_back(v.clip);
  return out;
}

}  // namespace engine

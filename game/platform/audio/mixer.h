#pragma once
// What the player hears, as a model the front end feeds to its sound device: every clip the game
// starts is synthesised from a recipe (shaped noise and tones under an envelope, one recipe per
// kind of sound), mixed at the listener's volume times the player's music or effects volume.
// Clips named "music/..." are music; everything else is an effect. Effects in the world fade
// with their distance from the main camera and are panned to its side of the screen (in stereo);
// the interface's sounds and music are heard the same everywhere.
//
// The front end calls Pump once a frame on the main thread and Mix from its audio callback, with
// the device locked around both. Tests call them directly.
//
//   engine::Mixer mixer(44100, 2);
//   mixer.Pump();
//   mixer.Mix(buffer, 1024);  // 1,024 frames: left and right interleaved

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace engine {

class ClipRecipes {
 public:
  // The recipe a clip name plays with ("sfx/" is ignored, so "sfx/web_throw" plays "web_throw");
  // empty when there is none, and the mixer then plays a quiet tick so the gap is still heard.
  static std::string RecipeFor(std::string_view clip);
  static bool Has(std::string_view clip) { return !RecipeFor(clip).empty(); }
  static bool IsMusic(std::string_view clip) { return clip.substr(0, 6) == "music/"; }
  // Heard the same wherever the camera is: music, buttons, panels, coins, a won level.
  static bool IsInterface(std::string_view clip);
  // How much of an effect reaches a listener `metres` away: whole within 8 m, then falling off.
  static float DistanceGain(float metres);
  // Every recipe's name.
  static const std::vector<std::string>& Names();
  // The clip's samples at `rate` (mono, -1..1), made afresh; music is a seamless loop.
  static std::vector<float> Render(std::string_view clip, int rate);
};

class Mixer {
 public:
  // `channels`: 1 (mono) or 2 (interleaved left, right).
  explicit Mixer(int rate = 44100, int channels = 1);
  // Makes every recipe's samples now (about 45 ms, most of it the music), so the first time a
  // sound plays it costs no frame time.
  void PrepareAll();
  // Takes the sound events of the frame and the current volumes.
  void Pump();
  // Writes the next `frames` frames of everything sounding into `out` (frames × channels floats).
  void Mix(float* out, int frames);

  float musicGain() const { return musicGain_; }
  float effectsGain() const { return effectsGain_; }
  // Voices sounding now, music included.
  size_t playing() const { return voices_.size(); }
  // The clips sounding now, oldest first.
  std::vector<std::string> playingClips() const;

 private:
  struct Voice {
    uint64_t id = 0;
    std::string clip;
    std::shared_ptr<const std::vector<float>> samples;
    Vector3 position;
    float distanceGain = 1.f;
    float left = 1.f, right = 1.f;  // the pan, 1 at the centre
    bool spatial = false;
    double at = 0;  // read position in samples
    float volume = 1.f, pitch = 1.f;
    bool loop = false, music = false, oneShot = false, paused = false;
  };
  std::shared_ptr<const std::vector<float>> Samples(const std::string& clip);
  int rate_, channels_;
  float musicGain_ = 1.f, effectsGain_ = 1.f;
  std::vector<Voice> voices_;
  std::vector<std::pair<std::string, std::shared_ptr<const std::vector<float>>>> cache_;
};

}  // namespace engine

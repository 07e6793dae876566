#pragma once
// The player's comforts, kept in the save beside the game's own keys: volumes, how the camera
// answers the mouse and the right stick, and how much the window draws. Read once per run and
// cached; a change is written at once.
//
//   PlayerOptions o = PlayerOptions::Current();
//   o.cameraSensitivity = 1.5f;
//   PlayerOptions::Apply(o);

#include <string>

namespace engine {

enum class Quality { Low = 0, Medium = 1, High = 2 };

struct PlayerOptions {
  float musicVolume = 0.8f;       // 0..1
  float effectsVolume = 1.f;      // 0..1
  float cameraSensitivity = 1.f;  // 0.25..3, a multiplier on the orbit speed
  bool invertCamera = false;      // pushing up looks down
  // The defaults fit a frame of the story on a software renderer on two cores (about 16 ms);
  // a real graphics card can take everything at High.
  // Low: blob shadows under every model; Medium: the models' outlines laid on the ground along
  // the light as well; High: a shadow map near the camera instead.
  Quality shadows = Quality::Low;
  // How dense the plants are; High also gives the ground near the camera its grain.
  Quality vegetation = Quality::Medium;
  Quality drawDistance = Quality::High;  // how far the world is drawn before the fog closes it

  // The options of this run, read from the save on first use after a new run starts.
  static const PlayerOptions& Current();
  // Clamps `o` into range, keeps it, and writes it to the save.
  static void Apply(const PlayerOptions& o);
  // Forgets the cached copy, so the next Current() reads the save again (after a save is opened).
  static void Reload();

  // Save keys, for tools and tests.
  static constexpr const char* kMusicVolume = "Options.MusicVolume";
  static constexpr const char* kEffectsVolume = "Options.EffectsVolume";
  static constexpr const char* kCameraSensitivity = "Options.CameraSensitivity";
  static constexpr const char* kInvertCamera = "Options.InvertCamera";
  static constexpr const char* kShadows = "Options.Shadows";
  static constexpr const char* kVegetation = "Options.Vegetation";
  static constexpr const char* kDrawDistance = "Options.DrawDistance";
};

}  // namespace engine

/*
 * Keeps one clamped copy of the player's options between the game and the Settings store. The
 * first Current() of a run fills it key by key, with a default-built PlayerOptions as fallback;
 * Apply replaces it and writes every key back. Both paths go through Clamped, so callers see only
 * values in range.
 */
#include "platform/save/player_options.h"

#include <algorithm>
#include <cmath>

#include "platform/core/run_statics.h"
#include "platform/save/save_store.h"

namespace engine {
namespace {

// Meaningful only while `loaded` is true; the reference Current() returns points here, so a later
// Apply shows through it.
PlayerOptions cached;
bool loaded = false;
ENGINE_RUN_STATIC(loaded);

// NaN and infinity give the fallback, not a bound: an infinite music volume becomes 0.8, while 5
// becomes 1.
float Clamp(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }

// The bounds must follow Quality's first and last values; a stored 7 reads as High.
Quality ClampQuality(int v) { return Quality(std::clamp(v, 0, 2)); }

PlayerOptions Clamped(PlayerOptions o) {
  const PlayerOptions d;
  o.musicVolume = Clamp(o.musicVolume, 0.f, 1.f, d.musicVolume);
  o.effectsVolume = Clamp(o.effectsVolume, 0.f, 1.f, d.effectsVolume);
  o.cameraSensitivity = Clamp(o.cameraSensitivity, 0.25f, 3.f, d.cameraSensitivity);
  o.shadows = ClampQuality(int(o.shadows));
  o.vegetation = ClampQuality(int(o.vegetation));
  o.drawDistance = ClampQuality(int(o.drawDistance));
  return o;
}

}  // namespace

const PlayerOptions& PlayerOptions::Current() {
  if (!loaded) {
    const PlayerOptions d;
    PlayerOptions o;
    o.musicVolume = Settings::GetFloat(kMusicVolume, d.musicVolume);
    o.effectsVolume = Settings::GetFloat(kEffectsVolume, d.effectsVolume);
    o.cameraSensitivity = Settings::GetFloat(kCameraSensitivity, d.cameraSensitivity);
    o.invertCamera = Settings::GetInt(kInvertCamera, d.invertCamera ? 1 : 0) != 0;
    o.shadows = ClampQuality(Settings::GetInt(kShadows, int(d.shadows)));
    o.vegetation = ClampQuality(Settings::GetInt(kVegetation, int(d.vegetation)));
    o.drawDistance = ClampQuality(Settings::GetInt(kDrawDistance, int(d.drawDistance)));
    cached = Clamped(o);
    loaded = true;
  }
  return cached;
}

void PlayerOptions::Apply(const PlayerOptions& o) {
  // Clamping comes first so that the save receives the same values the cache holds.
  cached = Clamped(o);
  loaded = true;
  Settings::SetFloat(kMusicVolume, cached.musicVolume);
  Settings::SetFloat(kEffectsVolume, cached.effectsVolume);
  Settings::SetFloat(kCameraSensitivity, cached.cameraSensitivity);
  Settings::SetInt(kInvertCamera, cached.invertCamera ? 1 : 0);
  Settings::SetInt(kShadows, int(cached.shadows));
  Settings::SetInt(kVegetation, int(cached.vegetation));
  Settings::SetInt(kDrawDistance, int(cached.drawDistance));
}

void PlayerOptions::Reload() { loaded = false; }

}  // namespace engine

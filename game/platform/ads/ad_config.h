#pragma once
// How the in-process ad network behaves: fill, latency, expiry, playback and failures. Read from
// a JSON file (content/ads.json) and overridden for one run with KEY=VALUE words.
//
// Keys (file and overrides alike):
//   init_latency SECONDS   time from Initialize to its completion
//   autoplay 0|1           every shown ad plays to its end and closes by itself
//   seed N                 the network's own generator (fill and open failures)
//   [FORMAT.]FIELD VALUE   FORMAT is banner, interstitial or rewarded; without it the value is
//                          set for all three. FIELD is one of
//     fill 0..1            the chance that a load is filled
//     load_latency S       time from a load to its completion
//     load_error TEXT      the error text of an unfilled load
//     expiry S             how long a loaded, unshown ad stays showable
//     duration S           playback length of a full-screen ad (a rewarded ad pays at its end)
//     close_after S        playback time before the close control shows
//     open_fail 0..1       the chance that a show fails to open
//     open_error TEXT      the error text of a failed open
//     close_reports N      how often a close is reported (above 1 imitates a faulty network)
// In the file, a format's fields may also sit in an object: {"rewarded": {"duration": 10}}.
// Keys apply in order, so "fill=0" then "rewarded.fill=1" leaves only rewarded ads filled.
// All times are real (unscaled) seconds.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AdFormat { Banner, Interstitial, Rewarded };
const char* AdFormatName(AdFormat format);  // "banner", "interstitial", "rewarded"

struct AdFormatConfig {
  float fill = 1.f;
  float loadLatency = 1.f;
  std::string loadError = "No fill: the network had no ad for this request.";
  float expiry = 3600.f;
  float duration = 5.f;
  float closeAfter = 5.f;
  float openFail = 0.f;
  std::string openError = "The ad could not open its full-screen content.";
  int closeReports = 1;
};

struct AdNetworkConfig {
  float initLatency = 0.5f;
  bool autoplay = false;
  uint64_t seed = 1;
  AdFormatConfig banner{};
  AdFormatConfig interstitial{.duration = 5.f, .closeAfter = 3.f};
  AdFormatConfig rewarded{.duration = 15.f, .closeAfter = 5.f};

  AdFormatConfig& For(AdFormat f) {
    return f == AdFormat::Banner ? banner : f == AdFormat::Interstitial ? interstitial : rewarded;
  }
  const AdFormatConfig& For(AdFormat f) const { return const_cast<AdNetworkConfig&>(*this).For(f); }

  // Sets one key from "KEY=VALUE". False, with a message that says how to fix it, when the word
  // is malformed, the key unknown or the value out of range; the config is then unchanged.
  bool ApplyOverride(std::string_view keyValue, std::string& error);
  bool Set(std::string_view key, std::string_view value, std::string& error);
  // Reads a config file's text on top of this config. On an error names `fileName`, leaves this
  // config unchanged and returns false.
  bool ApplyJson(std::string_view text, const std::string& fileName, std::string& error);
};

// The defaults, then the file at `path` (a missing file keeps the defaults), then `overrides`.
bool LoadAdNetworkConfig(const std::string& path, const std::vector<std::string>& overrides, AdNetworkConfig& out,
                         std::string& error);

}  // namespace engine

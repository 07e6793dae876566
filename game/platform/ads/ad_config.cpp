/*
 * Turns text settings into a checked ad network config. LoadAdNetworkConfig starts from the
 * defaults, lays the file over them through ApplyJson and then the override words through
 * ApplyOverride. Both end in Set, so a file value and an override meet the same range checks and
 * messages. Each layer edits a copy and stores it on success, so a failed call leaves its target
 * as it was.
 */
#include "platform/ads/ad_config.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>

namespace engine {
namespace {

constexpr const char* kFieldNames =
    "fill, load_latency, load_error, expiry, duration, close_after, open_fail, open_error, close_reports";
constexpr const char* kKeyHelp =
    "init_latency, autoplay, seed, or [banner.|interstitial.|rewarded.]FIELD with FIELD one of "
    "fill, load_latency, load_error, expiry, duration, close_after, open_fail, open_error, close_reports";

// Accepts the text only if strtod consumed all of it: "1.5" passes, "1.5s" and the empty text do
// not. Infinity and NaN parse as numbers, so they are refused separately.
bool ParseFloat(std::string_view s, float& out) {
  std::string text(s);
  if (text.empty()) return false;
  char* end = nullptr;
  double d = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(d)) return false;
  out = float(d);
  return true;
}

bool ParseInt(std::string_view s, long long& out) {
  std::string text(s);
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno, which a success does not clear, so an old error would
  // otherwise fail a good number.
  errno = 0;
  out = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end == text.c_str() + text.size();
}

bool SetSeconds(std::string_view key, std::string_view v, float& out, std::string& error) {
  float f = 0;
  if (!ParseFloat(v, f) || f < 0 || f > 1e6f) {
    error = std::string(key) + " takes seconds from 0 to 1000000, got \"" + std::string(v) + "\"";
    return false;
  }
  out = f;
  return true;
}

bool SetChance(std::string_view key, std::string_view v, float& out, std::string& error) {
  float f = 0;
  if (!ParseFloat(v, f) || f < 0 || f > 1) {
    error = std::string(key) + " takes a chance from 0 to 1, got \"" + std::string(v) + "\"";
    return false;
  }
  out = f;
  return true;
}

// `field` picks the member and `key` is the full word for messages: for "rewarded.fill" they are
// "fill" and "rewarded.fill", and for a key without a format both are the same. Text fields take
// any value, the empty one included.
bool SetField(AdFormatConfig& c, std::string_view key, std::string_view field, std::string_view v, std::string& error) {
  if (field == "fill") return SetChance(key, v, c.fill, error);
  if (field == "load_latency") return SetSeconds(key, v, c.loadLatency, error);
  if (field == "expiry") return SetSeconds(key, v, c.expiry, error);
  if (field == "duration") return SetSeconds(key, v, c.duration, error);
  if (field == "close_after") return SetSeconds(key, v, c.closeAfter, error);
  if (field == "open_fail") return SetChance(key, v, c.openFail, error);
  if (field == "load_error") {
    c.loadError = std::string(v);
    return true;
  }
  if (field == "open_error") {
    c.openError = std::string(v);
    return true;
  }
  if (field == "close_reports") {
    long long n = 0;
    if (!ParseInt(v, n) || n < 1 || n > 10) {
      error = std::string(key) + " takes a whole number from 1 to 10, got \"" + std::string(v) + "\"";
      return false;
    }
    c.closeReports = int(n);
    return true;
  }
  error = "unknown ad network key \"" + std::string(key) + "\"; the fields are " + kFieldNames;
  return false;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A JSON value as the text that Set takes.
bool ValueText(const nlohmann::json& v, std::string& out) {
  // Whole numbers are tested before other numbers because is_number holds for both. Through the
  // stream below, a seed of 12345678901 would become "1.23456789e+10", which ParseInt refuses.
  // Null, arrays and objects give false.
  if (v.is_string()) out = v.get<std::string>();
  else if (v.is_boolean()) out = v.get<bool>() ? "1" : "0";
  else if (v.is_number_integer()) out = std::to_string(v.get<long long>());
  else if (v.is_number()) {
    std::ostringstream s;
    // Nine significant digits are enough to restore any float; the default of six would turn
    // 1234.5678 into 1234.57.
    s.precision(9);
    s << v.get<double>();
    out = s.str();
  } else return false;
  return true;
}

}  // namespace

const char* AdFormatName(AdFormat f) {
  switch (f) {
    case AdFormat::Banner: return "banner";
    case AdFormat::Interstitial: return "interstitial";
    case AdFormat::Rewarded: return "rewarded";
  }
  return "?";
}

bool AdNetworkConfig::Set(std::string_view key, std::string_view value, std::string& error) {
  // Edits go to a copy, so a key that fails partway through the three formats changes none of
  // them.
  AdNetworkConfig next = *this;
  bool ok = false;
  if (key == "init_latency") {
    ok = SetSeconds(key, value, next.initLatency, error);
  } else if (key == "autoplay") {
    if (value == "1" || value == "true" || value == "on") next.autoplay = true, ok = true;
    else if (value == "0" || value == "false" || value == "off") next.autoplay = false, ok = true;
    else error = "autoplay takes 1 or 0, got \"" + std::string(value) + "\"";
  } else if (key == "seed") {
    long long n = 0;
    ok = ParseInt(value, n) && n >= 0;
    if (ok) next.seed = uint64_t(n);
    else error = "seed takes a whole number from 0, got \"" + std::string(value) + "\"";
  } else if (size_t dot = key.find('.'); dot != std::string_view::npos) {
    // "rewarded.fill" splits at its first dot into "rewarded" and "fill". A further dot stays in
    // the field, which then matches no name and is refused.
    std::string_view format = key.substr(0, dot), field = key.substr(dot + 1);
    AdFormatConfig* target = format == "banner"         ? &next.banner
                             : format == "interstitial" ? &next.interstitial
                             : format == "rewarded"     ? &next.rewarded
                                                        : nullptr;
    if (!target) {
      error = "unknown ad format \"" + std::string(format) + "\" in \"" + std::string(key) +
              "\"; use banner, interstitial or rewarded";
    } else {
      ok = SetField(*target, key, field, value, error);
    }
  } else {
    ok = true;
    for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded}) {
      if (!SetField(next.For(f), key, key, value, error)) {
        ok = false;
        break;
      }
    }
    // SetField lists only the fields, but a key without a format could also have been
    // init_latency, autoplay or seed, so the message is replaced by the fuller one. The match is
    // on the text, so both messages must keep this beginning; range errors pass through unchanged.
    if (!ok && error.rfind("unknown ad network key", 0) == 0)
      error = "unknown ad network key \"" + std::string(key) + "\"; the keys are " + kKeyHelp;
  }
  if (ok) *this = std::move(next);
  return ok;
}

bool AdNetworkConfig::ApplyOverride(std::string_view kv, std::string& error) {
  // Only the first '=' splits, so "load_error=a=b" sets the text "a=b". An empty value is passed
  // on: it clears a text field and fails as a number.
  size_t eq = kv.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    error = "expected KEY=VALUE, got \"" + std::string(kv) + "\" (for example rewarded.fill=0.5)";
    return false;
  }
  return Set(kv.substr(0, eq), kv.substr(eq + 1), error);
}

bool AdNetworkConfig::ApplyJson(std::string_view text, const std::string& fileName, std::string& error) {
  // The false argument turns exceptions off; malformed text comes back as a discarded value
  // instead.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = fileName + ": not a JSON object; write the ad network settings as {\"KEY\": VALUE, ...}";
    return false;
  }
  AdNetworkConfig next = *this;
  std::string why, value;
  for (auto& [key, v] : j.items()) {
    // {"rewarded": {"duration": 10}} becomes Set("rewarded.duration", "10"). An object under
    // another name falls through to ValueText, which refuses it.
    if (v.is_object() && (key == "banner" || key == "interstitial" || key == "rewarded")) {
      for (auto& [field, fv] : v.items()) {
        std::string full = key + "." + field;
        if (!ValueText(fv, value)) {
          error = fileName + ": \"" + full + "\" takes a number, true/false or text";
          return false;
        }
        if (!next.Set(full, value, why)) {
          error = fileName + ": " + why;
          return false;
        }
      }
      continue;
    }
    if (!ValueText(v, value)) {
      error = fileName + ": \"" + key + "\" takes a number, true/false or text";
      return false;
    }
    if (!next.Set(key, value, why)) {
      error = fileName + ": " + why;
      return false;
    }
  }
  *this = std::move(next);
  return true;
}

bool LoadAdNetworkConfig(const std::string& path, const std::vector<std::string>& overrides, AdNetworkConfig& out,
                         std::string& error) {
  AdNetworkConfig c;
  if (!path.empty() && FileExists(path)) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The file exists, but opening it can still fail, for example for lack of permission. The
    // stream is then neither good nor at its end.
    if (!in.good() && !in.eof()) {
      error = path + ": cannot be read; check its permissions";
      return false;
    }
    if (!c.ApplyJson(text.str(), path, error)) return false;
  }
  // Overrides come after the file so that they win over it, and among themselves a later word wins
  // over an earlier one.
  for (const std::string& o : overrides) {
    std::string why;
    if (!c.ApplyOverride(o, why)) {
      error = "--ads " + o + ": " + why;
      return false;
    }
  }
  out = std::move(c);
  return true;
}

}  // namespace engine

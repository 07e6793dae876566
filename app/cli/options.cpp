/*
 * Turns the argument words into a RunOptions, or into an error message that ends the parse. A
 * leading "save" or "analytics" hands all later words on unread. Otherwise one loop checks each
 * option by itself and stores it, and a second stage, after the loop, settles the mode and tests
 * the options against one another. That split lets options come in any order. The autoplay
 * defaults are filled in before the screenshot times are compared with the run's length.
 */
#include "cli/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/ads/ad_config.h"
#include "platform/analytics/analytics.h"

namespace {

// The end pointer has to reach the end of the string, so "10s" is refused, as are "inf" and "nan".
// Callers add their own range checks.
bool ParseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

// strtoull would accept "-1" and wrap it round to 18446744073709551615, so a leading minus is
// refused first. It reports overflow only through errno and does not clear it on success, which is
// why errno is set to 0 before the call.
bool ParseSeed(const std::string& s, uint64_t& out) {
  if (s.empty() || s[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(s.c_str(), &end, 10);
  return errno == 0 && end == s.c_str() + s.size();
}

}  // namespace

// A raw string literal, so the line breaks print as they stand and the pointer stays valid for the
// whole program. The defaults named in it (1280x720, 10 s, 1/60, 7200 s) are plain text and have
// to be kept in step with RunOptions and ParseOptions by hand.
const char* UsageText() {
  return R"(Usage:
  silkfang [--save-dir DIR] [--no-save] [--content DIR] [--scene NAME|POSITION] [--window WxH]
           [--fullscreen] [--seconds S] [--seed N] [--input FILE] [--dump FILE] [--log FILE] [--verbose]
           [--screenshot SECONDS:FILE.png]... [--ads KEY=VALUE]... [--analytics KEY=VALUE]...
      Opens the game in a window (1280x720 by default) until it is closed, or for S seconds.
      F3 shows frame times. Without a display it says so and exits; use --headless there.
  silkfang --headless [--save-dir DIR] [--no-save] [--content DIR] [--scene NAME|POSITION]
           [--seconds S] [--dt S] [--seed N] [--input FILE] [--dump FILE] [--log FILE] [--verbose]
           [--ads KEY=VALUE]... [--analytics KEY=VALUE]... [--render [--window WxH]
           [--screenshot SECONDS:FILE.png]...]
      Runs the game without a display: S seconds of game time (default 10), in frames of --dt
      seconds each (default 1/60), as fast as it can, driven by the input script. --render also
      draws every frame offscreen, so screenshots can be taken.
  silkfang [--headless] --autoplay [--save-dir DIR] [--seconds S] ...
      The autoplayer plays the story from the saved quest on (in the window, as a demo to watch),
      starting in the story scene unless --scene says otherwise. Headless, it runs until the story
      is over or a quest fails (at most 7200 s of game time by default) and says how it went;
      it exits 1 when a quest failed.
  silkfang --check-content [--content DIR]
      Loads every scene and template and reports every problem; exits 1 if there is one.
  silkfang save list|get KEY|set KEY VALUE [--type int|float|string]|delete KEY
                |coins [NAME]|add NAME AMOUNT [--reason TEXT]|ledger [NAME]  [--save-dir DIR]
      Reads and edits a save; see silkfang save --help.
  silkfang analytics [--save-dir DIR]
      Prints the analytics events recorded in a save folder.
  silkfang --help | --version

Options:
  --save-dir DIR         the save folder, $XDG_DATA_HOME/silkfang (or ~/.local/share/silkfang) by
                         default. One game at a time plays on a save; the save tool may run beside it.
  --no-save              plays from the save but writes nothing to it (also when another game has it).
  --log FILE             the debug log, silkfang.log in the save folder by default. Only warnings
                         and errors go to stderr; --verbose echoes the whole log there too.
  --dump FILE            writes the state at exit as JSON.
  --input FILE           an input script: lines of "at SECONDS COMMAND"; see the README.
  --screenshot S:FILE    a PNG of the frame at S seconds of the run (not past its end).

Ads and analytics, for a run (repeatable; applied in order, after content/ads.json):
  --ads KEY=VALUE        the in-process ad network: autoplay=1 plays every ad to its end and
                         closes it by itself (for scripted play); init_latency=S, seed=N, and
                         [banner.|interstitial.|rewarded.]FIELD=VALUE with FIELD one of fill (0..1),
                         load_latency, load_error, expiry, duration, close_after (seconds or text),
                         open_fail (0..1), open_error, close_reports (1..10).
  --analytics KEY=VALUE  the analytics dependency check: status=available|missing|disabled|
                         outdated|updating|permissiondenied|invalid|unavailable, latency=S,
                         deterministic=1|0; session=TEXT names the run's session.

Exit status: 0 done; 1 the game could not start or run (no display, a scene that cannot start),
or its progress could not be saved; 2 a bad option, script or save folder, or a save another game
is using (nothing was written to the save).
)";
}

std::optional<RunOptions> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  RunOptions o;
  bool headless = false, check = false;
  // Only the first word can choose a subcommand. The words after it are not checked here, so a
  // --save-dir behind "save" is left for that command to parse.
  if (!args.empty() && args[0] == "save") {
    o.mode = RunOptions::Mode::Save;
    o.subcommand.assign(args.begin() + 1, args.end());
    return o;
  }
  if (!args.empty() && args[0] == "analytics") {
    o.mode = RunOptions::Mode::Analytics;
    o.subcommand.assign(args.begin() + 1, args.end());
    return o;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next word as the value and moves i past it, so the loop does not read it again as
    // an option. A word that starts with "--" counts as a missing value: "--dump --verbose" is an
    // error, not a file called "--verbose". A single dash passes, so "--seconds -5" gets as far as
    // its range check.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        error = a + " needs a value; see --help";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      // Help and version return at once: words after them are not looked at, but a bad option
      // before them has already failed.
      o.mode = RunOptions::Mode::Help;
      return o;
    } else if (a == "--version") {
      o.mode = RunOptions::Mode::Version;
      return o;
    } else if (a == "--headless") {
      headless = true;
    } else if (a == "--check-content") {
      check = true;
    } else if (a == "--save-dir") {
      if (!value(o.saveDir)) return std::nullopt;
    } else if (a == "--content") {
      if (!value(o.contentDir)) return std::nullopt;
    } else if (a == "--scene") {
      if (!value(o.scene)) return std::nullopt;
    } else if (a == "--input") {
      if (!value(o.inputPath)) return std::nullopt;
    } else if (a == "--dump") {
      if (!value(o.dumpPath)) return std::nullopt;
    } else if (a == "--log") {
      if (!value(o.logPath)) return std::nullopt;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--no-save") {
      o.noSave = true;
    } else if (a == "--ads" || a == "--analytics") {
      if (!value(v)) return std::nullopt;
      std::string why;
      // The override is tried on a throwaway config, so a bad one is refused before a run begins.
      // The text itself is kept, and GameSession::Start applies it to the config the run uses.
      bool ok = a == "--ads" ? engine::AdNetworkConfig{}.ApplyOverride(v, why)
                             : engine::AnalyticsConfig{}.ApplyOverride(v, why);
      if (!ok) {
        error = a + " " + v + ": " + why;
        return std::nullopt;
      }
      (a == "--ads" ? o.adsOverrides : o.analyticsOverrides).push_back(v);
    } else if (a == "--seconds") {
      if (!value(v)) return std::nullopt;
      // Zero is accepted and gives a headless run of no frames. ParseDouble writes straight into
      // o.seconds, which does no harm on failure because o is then dropped.
      if (!ParseDouble(v, o.seconds) || o.seconds < 0 || o.seconds > 1e7) {
        error = "--seconds takes a number of seconds from 0, got \"" + v + "\"";
        return std::nullopt;
      }
      o.secondsGiven = true;
    } else if (a == "--dt") {
      if (!value(v)) return std::nullopt;
      // Zero must stay out, since RunHeadless divides the run's length by dt.
      if (!ParseDouble(v, o.dt) || o.dt <= 0 || o.dt > 1) {
        error = "--dt takes a frame time above 0 and at most 1 second, got \"" + v + "\"";
        return std::nullopt;
      }
    } else if (a == "--seed") {
      if (!value(v)) return std::nullopt;
      if (!ParseSeed(v, o.seed)) {
        error = "--seed takes a whole number from 0, got \"" + v + "\"";
        return std::nullopt;
      }
    } else if (a == "--window") {
      if (!value(v)) return std::nullopt;
      int w = 0, h = 0;
      char x = 0, extra = 0;
      // Exactly three conversions must succeed. "1280x720" gives three; "1280x720p" gives four,
      // because extra catches the trailing letter; "1280" gives one.
      if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 320 || h < 240 ||
          w > 16384 || h > 16384) {
        error = "--window takes WIDTHxHEIGHT, at least 320x240, got \"" + v + "\"";
        return std::nullopt;
      }
      o.windowWidth = w;
      o.windowHeight = h;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--render") {
      o.render = true;
    } else if (a == "--screenshot") {
      if (!value(v)) return std::nullopt;
      // The split is at the first colon, so the file name may hold more of them: "2.5:a:b.png" is
      // the time 2.5 and the path "a:b.png".
      size_t colon = v.find(':');
      RunOptions::Screenshot shot;
      if (colon == std::string::npos || !ParseDouble(v.substr(0, colon), shot.at) || shot.at < 0 ||
          colon + 1 >= v.size()) {
        error = "--screenshot takes SECONDS:FILE.png, got \"" + v + "\"";
        return std::nullopt;
      }
      shot.path = v.substr(colon + 1);
      // The length test runs first: it asks for at least one character before ".png" and keeps
      // size() - 4 from wrapping below zero. The comparison minds case, so ".PNG" is refused.
      if (shot.path.size() < 5 || shot.path.substr(shot.path.size() - 4) != ".png") {
        error = "--screenshot writes PNG files; give a name ending in .png, got \"" + shot.path + "\"";
        return std::nullopt;
      }
      o.screenshots.push_back(shot);
    } else {
      error = "unknown option \"" + a + "\"; see --help";
      return std::nullopt;
    }
  }
  if (headless && check) {
    error = "--headless and --check-content are separate runs; give one of them";
    return std::nullopt;
  }
  if (check) o.mode = RunOptions::Mode::CheckContent;
  else if (headless) o.mode = RunOptions::Mode::Headless;
  if (o.autoplay) {
    // Help, Version, Save and Analytics have returned by now, so the mode refused here is
    // CheckContent.
    if (o.mode != RunOptions::Mode::Headless && o.mode != RunOptions::Mode::Play) {
      error = "--autoplay plays the story in a run of the game; use it with --headless or in the window";
      return std::nullopt;
    }
    if (!o.inputPath.empty()) {
      error = "--autoplay and --input both drive the game; give one of them";
      return std::nullopt;
    }
    // The story from the saved quest on; a headless run goes on until the story is over.
    if (o.scene.empty()) o.scene = "GamePlay";
    // This has to come before the screenshot check below: in a headless autoplay run a shot at 100
    // s is then measured against 7200 s and accepted, where the default of 10 s would refuse it.
    if (o.mode == RunOptions::Mode::Headless && !o.secondsGiven) o.seconds = 7200.0;
  }
  if (o.render && o.mode != RunOptions::Mode::Headless) {
    error = "--render draws a headless run offscreen; use it with --headless";
    return std::nullopt;
  }
  if (o.mode == RunOptions::Mode::Headless && !o.screenshots.empty() && !o.render) {
    error = "a headless run draws nothing to take a screenshot of; add --render";
    return std::nullopt;
  }
  // A window without --seconds runs until it is closed, so any time can still come.
  if (o.mode == RunOptions::Mode::Headless || o.secondsGiven) {
    for (const RunOptions::Screenshot& shot : o.screenshots) {
      // A shot exactly at the end is allowed, and the small margin absorbs rounding in the two
      // parsed times.
      if (shot.at <= o.seconds + 1e-9) continue;
      char buf[160];
      std::snprintf(buf, sizeof buf, "--screenshot at %g s comes after the run ends at %g s", shot.at, o.seconds);
      error = std::string(buf) + (o.secondsGiven ? "" : " (the default --seconds)") +
              "; take it earlier or give a longer --seconds";
      return std::nullopt;
    }
  }
  // Settings that would have no effect are refused instead of being ignored; of the modes that
  // reach this point, that concerns CheckContent.
  if (o.mode != RunOptions::Mode::Headless && o.mode != RunOptions::Mode::Play && (o.noSave || o.verbose)) {
    error = std::string(o.noSave ? "--no-save" : "--verbose") + " applies to a run of the game";
    return std::nullopt;
  }
  return o;
}

#pragma once
// The program's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RunOptions {
  enum class Mode { Play, Headless, Help, Version, Save, CheckContent, Analytics };
  Mode mode = Mode::Play;
  std::string saveDir;     // empty: the default save folder
  std::string contentDir;  // empty: the content folder next to the program or in the source tree
  std::string scene;       // a scene name or a position in the scene list; empty: position 0
  double seconds = 10.0;
  bool secondsGiven = false;  // a window runs until it is closed unless --seconds is given
  double dt = 1.0 / 60.0;
  uint64_t seed = 1;
  std::string inputPath;
  std::string dumpPath;
  std::string logPath;   // empty: silkfang.log in the save folder
  bool verbose = false;  // echo the whole debug log to stderr, not only warnings and errors
  bool noSave = false;
  bool autoplay = false;  // the autoplayer plays the story instead of an input script        // read the save, write
                          // nothing to it, and ignore another game on it
  std::vector<std::string> adsOverrides;        // --ads KEY=VALUE, in order
  std::vector<std::string> analyticsOverrides;  // --analytics KEY=VALUE, in order
  std::vector<std::string> subcommand;          // the words after `save` or `analytics`

  // The window (and, with --headless --render, the offscreen renderer).
  int windowWidth = 1280;
  int windowHeight = 720;
  bool fullscreen = false;
  bool render = false;  // --headless --render: draw frames offscreen, for screenshots
  struct Screenshot {
    double at = 0;
    std::string path;
  };
  std::vector<Screenshot> screenshots;
};

// Parses argv (without the program name). On an error returns nullopt and sets `error` to a
// message that says what is wrong and how to fix it.
std::optional<RunOptions> ParseOptions(const std::vector<std::string>& args, std::string& error);

const char* UsageText();

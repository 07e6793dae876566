#pragma once
// Plays an input script into the game: each command is applied when its time comes, the way a
// player's hands would. The headless runner, the window and the tests all play scripts through it.

#include <functional>
#include <string>
#include <vector>

#include "cli/input_script.h"

// Presses the button at an object path; false with `why` when there is none to press.
using ClickFn = std::function<bool(const std::string& path, std::string* why)>;
// A script's `tap X Y`.
using TapFn = std::function<void(float x, float y)>;
// The tap as the player is given it: true when it was taken care of. Otherwise (or without one)
// the pointer is fed directly and let go a frame later.
using ScriptTapFn = std::function<bool(float x, float y)>;
// Told of a command that could not be done: a click on nothing, an ad that is not showing.
using ScriptFailFn = std::function<void(const ScriptCommand& c, const std::string& why)>;

class ScriptPlayer {
 public:
  ScriptPlayer(InputScript script, ClickFn click, ScriptTapFn tap, ScriptFailFn fail);
  // Lets go of the last frame's taps, then applies every command due by `elapsed` seconds.
  // False once `quit` was applied.
  bool Advance(double elapsed);
  // Applies every command that is left, whatever its time.
  void Finish();
  bool done() const { return next_ >= script_.commands.size(); }

 private:
  bool Apply(const ScriptCommand& c);
  InputScript script_;
  ClickFn click_;
  ScriptTapFn tap_;
  ScriptFailFn fail_;
  size_t next_ = 0;
  std::vector<int> release_;
};

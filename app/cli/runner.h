#pragma once
// The headless runner: the game without a display, frame by frame at a fixed frame time, driven
// by an input script. Deterministic: the same options, script and save give the same run.

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "cli/script_player.h"
#include "cli/options.h"

// How the script's clicks and taps reach the game. Headless, a tap feeds the pointer directly;
// the window turns it into real (synthetic) mouse events, so a tap travels the same road as a
// player's.
void SetClickHandler(ClickFn fn);
void SetTapHandler(TapFn fn);

// Sets up the scene list and scene sources for a run. False with `error` when the content
// cannot be used.
bool PrepareScenes(const RunOptions& options, std::string& error);

class SceneLoadBackup;
class Autoplayer;

// One run of the game, shared by the headless runner and the window: it checks the options,
// opens the save (holding it against a second game, unless --no-save), starts the scene, then
// applies the input script and steps frames. The save is backed up at every scene load.
class GameSession {
 public:
  GameSession();
  ~GameSession();
  // Returns 0 when the game is running, else the exit code: 1 the scene could not start, 2 bad
  // options, script or save folder, or a save another game holds (then nothing was written to it).
  int Start(const RunOptions& options, std::ostream& err);
  // Applies the script's commands that are due and runs one frame of `dt` real seconds.
  // False once the script said quit or the game asked to quit.
  bool Step(float dt);
  // The autoplayer of an --autoplay run, else null.
  const Autoplayer* autoplayer() const { return autoplay_.get(); }
  // Seconds of real time stepped so far.
  double elapsed() const { return elapsed_; }
  // Writes the dump if one was asked for, closes the save. Returns the exit code: 1 when the dump
  // failed or progress could not be saved.
  int Finish(std::ostream& out, std::ostream& err);

 private:
  RunOptions options_;
  std::unique_ptr<ScriptPlayer> script_;
  double elapsed_ = 0;
  bool started_ = false;
  std::unique_ptr<SceneLoadBackup> backup_;
  std::unique_ptr<Autoplayer> autoplay_;
};

// Runs a headless game. Returns the process's exit code (see GameSession::Start).
int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err);

#pragma once
// The headless runner: the game without a display, frame by frame at a fixed frame time, driven
// by an input script. Deterministic: the same options, script and save give the same run.

#include <functional>
#include <ostream>
#include <string>

#include "cli/input_script.h"
#include "cli/options.h"

// Presses the button at an object path; false with `why` when there is none to press.
using ClickFn = std::function<bool(const std::string& path, std::string* why)>;
void SetClickHandler(ClickFn fn);

// Sets up the scene list and scene sources for a run. False with `error` when the content
// cannot be used.
bool PrepareScenes(const RunOptions& options, std::string& error);

// Runs a headless game. Returns the process's exit code: 0 done, 1 the game could not start,
// 2 bad options, script or save folder (then nothing was written to the save).
int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err);

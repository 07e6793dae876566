#pragma once
// The desktop front end: a window (or, for --headless --render, SDL's offscreen driver) that draws
// the world and the interface, feeds keyboard, mouse and touch input to the game, and plays its
// sounds. Only this folder includes SDL, OpenGL and Dear ImGui.

#include <ostream>

#include "cli/options.h"

// Runs the game in a window until it is closed (or for --seconds). Returns the exit code.
int RunFrontend(const RunOptions& options, std::ostream& out, std::ostream& err);

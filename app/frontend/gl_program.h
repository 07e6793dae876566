#pragma once
// Builds an OpenGL shader program from GLSL sources.

#include <string>

namespace frontend {

// The program's name, or 0 with what the compiler or linker said in `error`.
unsigned LinkProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

}  // namespace frontend

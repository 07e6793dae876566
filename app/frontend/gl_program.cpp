/*
 * Compiles a vertex and a fragment shader and links them into one program. LinkProgram stops at
 * the first step that fails, deletes the objects made so far and returns 0 with the driver's log
 * in `error`, so a caller has nothing to clean up.
 */
#include "frontend/gl_program.h"

#include <epoxy/gl.h>

namespace frontend {
namespace {

GLuint Compile(GLenum type, const char* src, std::string& error) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("a shader did not compile: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

unsigned LinkProgram(const char* vs, const char* fs, std::string& error) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // Attached shaders are only flagged for deletion here; GL frees them once the program is
  // deleted.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("shaders did not link: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace frontend

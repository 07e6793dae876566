#pragma once
// Dear ImGui drawn with our own OpenGL code (epoxy), so the interface works in an X window and in
// the offscreen EGL driver alike. Input reaches ImGui from the window loop.

#include <string>

struct ImDrawData;

namespace frontend {

class ImGuiGl {
 public:
  ~ImGuiGl();
  // Needs a current OpenGL 3.3 context and an ImGui context with its fonts added.
  bool Init(std::string& error);
  void Render(const ImDrawData* data, int framebufferWidth, int framebufferHeight);

 private:
  unsigned program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0, font_ = 0;
  int uProj_ = -1, uTex_ = -1;
};

}  // namespace frontend

#pragma once
// Dear ImGui drawn with our own OpenGL code (epoxy), so the interface works in an X window and in
// the offscreen EGL driver alike. Input reaches ImGui from the window loop.

#include <string>
#include <vector>

struct ImDrawData;

namespace frontend {

class ImGuiGl {
 public:
  ~ImGuiGl();
  // Needs a current OpenGL 3.3 context and an ImGui context with its fonts added.
  bool Init(std::string& error);
  void Render(const ImDrawData* data, int framebufferWidth, int framebufferHeight);

 private:
  // Consecutive triangles of one kind in a draw command: flat colour or textured (letters).
  struct Run {
    bool solid;
    unsigned first, end;
    float area;  // pixels
  };
  static constexpr float kOwnDrawArea = 3000.f;
  std::vector<Run> runs_;
  unsigned program_ = 0, solid_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0, font_ = 0;
  int uProj_ = -1, uTex_ = -1, uSolidProj_ = -1;
};

}  // namespace frontend

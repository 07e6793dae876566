/*
 * Draws ImGui's output with two small OpenGL programs, one for flat colour and one for textured
 * shapes. Init builds the programs, the vertex array with its buffers, and the font texture;
 * Render then refills the buffers for each draw list and splits each command into runs of
 * triangles by program. The members hold GL names, so Init must have succeeded before Render, and
 * the destructor needs the same context to be current.
 */
#include "frontend/imgui_gl.h"

#include "frontend/gl_program.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include <cmath>

namespace frontend {
namespace {

const char* kVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uProj * vec4(aPos, 0.0, 1.0);
}
)";

// The texture supplies coverage in its red channel, which scales alpha alone; the colour comes
// from the vertices.
const char* kFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 outColor;
void main() { outColor = vec4(vColor.rgb, vColor.a * texture(uTex, vUv).r); }
)";

// Panels, bars and shapes: the colour alone, no texel to fetch and filter.
const char* kSolidFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
void main() { outColor = vColor; }
)";

}  // namespace

// GL ignores a delete of name 0, so an Init that stopped after the first program is cleaned up
// here too.
ImGuiGl::~ImGuiGl() {
  if (!program_) return;
  glDeleteProgram(program_);
  if (solid_) glDeleteProgram(solid_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteBuffers(1, &vbo_);
  glDeleteBuffers(1, &ebo_);
  glDeleteTextures(1, &font_);
}

bool ImGuiGl::Init(std::string& error) {
  program_ = LinkProgram(kVs, kFs, error);
  if (!program_) return false;
  uProj_ = glGetUniformLocation(program_, "uProj");
  uTex_ = glGetUniformLocation(program_, "uTex");
  solid_ = LinkProgram(kVs, kSolidFs, error);
  if (!solid_) return false;
  uSolidProj_ = glGetUniformLocation(solid_, "uProj");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ebo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  // Each glVertexAttribPointer call captures the array buffer bound at that moment, so vbo_ has to
  // be bound first. The element buffer's binding is kept by the vertex array itself.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  glEnableVertexAttribArray(2);
  // GL_TRUE scales the colour bytes to 0..1, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);

  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // The atlas is white with coverage in alpha, so one channel of it is all a pixel needs: a
  // software renderer then filters one channel instead of four.
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  glGenTextures(1, &font_);
  glBindTexture(GL_TEXTURE_2D, font_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Rows of one-byte texels are tightly packed; with GL's default alignment of 4, an atlas whose
  // width is not a multiple of four would be read skewed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  // Render casts this id back to a texture name and compares it with font_ to find triangles that
  // may be flat.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(font_)));
  return true;
}

void ImGuiGl::Render(const ImDrawData* data, int fbw, int fbh) {
  if (!data || fbw <= 0 || fbh <= 0) return;
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Alpha has its own source factor of one: a half-transparent panel over alpha 0 leaves 0.5
  // there, where GL_SRC_ALPHA would leave 0.25.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_SCISSOR_TEST);
  glViewport(0, 0, fbw, fbh);
  float L = data->DisplayPos.x, R = data->DisplayPos.x + data->DisplaySize.x;
  float T = data->DisplayPos.y, B = data->DisplayPos.y + data->DisplaySize.y;
  // Column by column, as GL reads it. For an 800 by 600 display at the origin, x from 0 to 800
  // maps to -1..1 and y from 0 to 600 maps to 1..-1, so the top stays at the top.
  const float proj[16] = {2.f / (R - L),     0, 0, 0, 0, 2.f / (T - B), 0, 0, 0, 0, -1, 0, (R + L) / (L - R),
                          (T + B) / (B - T), 0, 1};
  glUseProgram(solid_);
  glUniformMatrix4fv(uSolidProj_, 1, GL_FALSE, proj);
  glUseProgram(program_);
  glUniformMatrix4fv(uProj_, 1, GL_FALSE, proj);
  glUniform1i(uTex_, 0);
  // Most of the interface's pixels are flat panels, which ImGui draws with its font texture's
  // white texel; they go to the program without a texture, in runs that keep the draw order.
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  // Must name the program bound last above, because the loop calls glUseProgram only when the
  // wanted one differs.
  unsigned current = program_;
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  float sx = float(fbw) / data->DisplaySize.x, sy = float(fbh) / data->DisplaySize.y;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list->VtxBuffer.Size * int(sizeof(ImDrawVert))), list->VtxBuffer.Data,
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list->IdxBuffer.Size * int(sizeof(ImDrawIdx))),
                 list->IdxBuffer.Data, GL_STREAM_DRAW);
    for (int c = 0; c < list->CmdBuffer.Size; ++c) {
      const ImDrawCmd& cmd = list->CmdBuffer[c];
      if (cmd.UserCallback) continue;
      float x0 = (cmd.ClipRect.x - L) * sx, y0 = (cmd.ClipRect.y - T) * sy;
      float x1 = (cmd.ClipRect.z - L) * sx, y1 = (cmd.ClipRect.w - T) * sy;
      if (x1 <= x0 || y1 <= y0) continue;
      // GL measures the scissor box from the bottom left, ImGui from the top left: a clip bottom
      // at 100 in a framebuffer 600 high gives y = 500.
      glScissor(GLint(x0), GLint(float(fbh) - y1), GLsizei(x1 - x0), GLsizei(y1 - y0));
      const GLuint tex = GLuint(reinterpret_cast<intptr_t>(cmd.GetTexID()));
      glBindTexture(GL_TEXTURE_2D, tex);
      // Runs of solid and of textured triangles; a solid run too small to be worth a draw of its
      // own (a bar's end, a letter's underline) rides with its textured neighbours.
      const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawVert* vtx = list->VtxBuffer.Data;
      runs_.clear();
      const unsigned triangles = cmd.ElemCount / 3;
      for (unsigned t = 0; t < triangles; ++t) {
        const ImDrawVert &a = vtx[idx[t * 3]], &b = vtx[idx[t * 3 + 1]], &c = vtx[idx[t * 3 + 2]];
        // All three corners must sit on the white texel; otherwise the coverage varies across the
        // triangle and the texture is needed.
        const bool solid = tex == font_ && a.uv.x == white.x && a.uv.y == white.y && b.uv.x == white.x &&
                           b.uv.y == white.y && c.uv.x == white.x && c.uv.y == white.y;
        // Half the cross product of two edges: a right triangle with legs of 100 and 60 gives
        // 3000, just enough for a run of its own.
        const float area =
            std::fabs((b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (c.pos.x - a.pos.x) * (b.pos.y - a.pos.y)) * 0.5f;
        if (runs_.empty() || runs_.back().solid != solid) runs_.push_back({solid, t, t, 0.f});
        runs_.back().end = t + 1;
        runs_.back().area += area;
      }
      size_t kept = 0;
      // Merges in place; kept never passes the run being read. Textured 0-10, a small solid 10-12
      // and textured 12-20 become one textured run 0-20. Demoting a solid run keeps its look,
      // since the white texel has full coverage.
      for (Run& r : runs_) {
        if (r.solid && r.area < kOwnDrawArea) r.solid = false;
        if (kept > 0 && runs_[kept - 1].solid == r.solid) runs_[kept - 1].end = r.end;
        else runs_[kept++] = r;
      }
      runs_.resize(kept);
      for (const Run& r : runs_) {
        const unsigned want = r.solid ? solid_ : program_;
        if (want != current) glUseProgram(current = want);
        // The last argument is a byte offset into ebo_: with two-byte indices, IdxOffset 30 and
        // first 4 give (30 + 12) * 2 = 84.
        glDrawElements(GL_TRIANGLES, GLsizei((r.end - r.first) * 3),
                       sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(intptr_t((cmd.IdxOffset + r.first * 3) * sizeof(ImDrawIdx))));
      }
    }
  }
  glBindVertexArray(0);
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace frontend

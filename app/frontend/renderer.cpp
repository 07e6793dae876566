#include "frontend/renderer.h"

#include "frontend/gl_program.h"

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace frontend {
using engine::Color;
using engine::Matrix4x4;
using engine::Vector3;

namespace {

// Matte and glowing surfaces are lit per vertex: software renderers (llvmpipe on a laptop without a
// GPU) spend most of a frame shading pixels, and these primitives are smooth enough for it. Shiny
// ones keep a per-pixel highlight, which per-vertex light would lose on a low sphere. Both come
// from one source; "#define SHINY" picks the second.
const char* kVertexBody = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat3 uNormal;
uniform mat4 uViewProj;
uniform vec4 uColor;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uAmbient;
uniform int uSurface;
uniform vec3 uCamera;
uniform vec2 uFog;
uniform int uFogOn;
out vec3 vColor;
out float vFog;
#ifdef SHINY
out vec3 vNormal;
out vec3 vWorld;
#endif
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vec3 n = normalize(uNormal * aNormal);
  vec3 c = uColor.rgb;
  if (uSurface != 2) {
    float diff = max(dot(n, normalize(-uSunDir)), 0.0);
    c *= uAmbient + (1.0 - uAmbient) * diff * uSunColor;
  }
  vColor = c;
  vFog = 0.0;
  if (uFogOn != 0) vFog = clamp((length(uCamera - w.xyz) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
#ifdef SHINY
  vNormal = n;
  vWorld = w.xyz;
#endif
  gl_Position = uViewProj * w;
}
)";

const char* kFragmentBody = R"(
in vec3 vColor;
in float vFog;
#ifdef SHINY
in vec3 vNormal;
in vec3 vWorld;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uCamera;
#endif
uniform vec4 uColor;
uniform vec3 uFogColor;
out vec4 outColor;
void main() {
  vec3 c = vColor;
#ifdef SHINY
  vec3 n = normalize(vNormal);
  vec3 h = normalize(normalize(-uSunDir) + normalize(uCamera - vWorld));
  c += uSunColor * pow(max(dot(n, h), 0.0), 32.0) * 0.5;
#endif
  outColor = vec4(mix(c, uFogColor, vFog), uColor.a);
}
)";

const char* kSkyVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);  // on the far plane: only where nothing was drawn
}
)";

const char* kSkyFragment = R"(#version 330 core
in vec2 vUv;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec4 outColor;
void main() { outColor = vec4(mix(uHorizon, uTop, clamp(vUv.y * 1.4 - 0.3, 0.0, 1.0)), 1.0); }
)";

// Sets the inverse transpose of the model matrix's upper 3x3 (column-major), for the normals; a
// degenerate matrix (a part scaled to 0) gives its own upper 3x3. Returns the 3x3's determinant,
// negative when the model is mirrored.
float SetNormalMatrix(GLint loc, const Matrix4x4& m) {
  const float* a = m.m;
  const float a00 = a[0], a01 = a[4], a02 = a[8], a10 = a[1], a11 = a[5], a12 = a[9], a20 = a[2], a21 = a[6],
              a22 = a[10];
  const float c00 = a11 * a22 - a12 * a21, c01 = a12 * a20 - a10 * a22, c02 = a10 * a21 - a11 * a20;
  const float det = a00 * c00 + a01 * c01 + a02 * c02;
  float n[9];
  if (std::fabs(det) < 1e-12f) {
    const float same[9] = {a00, a10, a20, a01, a11, a21, a02, a12, a22};
    std::copy(same, same + 9, n);
  } else {
    const float k = 1.f / det;
    // The inverse transpose is the cofactor matrix over the determinant; cRC is the cofactor of
    // row R, column C, and the uniform is column-major.
    const float c10 = a02 * a21 - a01 * a22, c11 = a00 * a22 - a02 * a20, c12 = a01 * a20 - a00 * a21;
    const float c20 = a01 * a12 - a02 * a11, c21 = a02 * a10 - a00 * a12, c22 = a00 * a11 - a01 * a10;
    const float cols[9] = {c00, c10, c20, c01, c11, c21, c02, c12, c22};
    for (int i = 0; i < 9; ++i) n[i] = cols[i] * k;
  }
  glUniformMatrix3fv(loc, 1, GL_FALSE, n);
  return det;
}

struct Mesh {
  GLuint vao = 0, vbo = 0, ebo = 0;
  GLsizei count = 0;
};

struct Vertex {
  float p[3], n[3];
};

Mesh Upload(const std::vector<Vertex>& v, const std::vector<uint32_t>& idx) {
  Mesh m;
  glGenVertexArrays(1, &m.vao);
  glBindVertexArray(m.vao);
  glGenBuffers(1, &m.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(Vertex)), v.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &m.ebo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);
  m.count = GLsizei(idx.size());
  return m;
}

void Free(Mesh& m) {
  if (m.vao) glDeleteVertexArrays(1, &m.vao);
  if (m.vbo) glDeleteBuffers(1, &m.vbo);
  if (m.ebo) glDeleteBuffers(1, &m.ebo);
  m = {};
}

// Unit shapes: a box of side 1, a sphere of diameter 1, a cylinder and a capsule of diameter 1 and
// height 2 (the usual engine proportions), all centred on the origin.
Mesh MakeBox() {
  std::vector<Vertex> v;
  std::vector<uint32_t> idx;
  const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    Vector3 nn{n[f][0], n[f][1], n[f][2]};
    Vector3 u = std::fabs(nn.y) > 0.5f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
    Vector3 w = Vector3::Cross(nn, u);
    uint32_t base = uint32_t(v.size());
    for (int k = 0; k < 4; ++k) {
      float a = (k == 1 || k == 2) ? 0.5f : -0.5f, b = (k >= 2) ? 0.5f : -0.5f;
      Vector3 p = nn * 0.5f + u * a + w * b;
      v.push_back({{p.x, p.y, p.z}, {nn.x, nn.y, nn.z}});
    }
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  return Upload(v, idx);
}

// A sphere, or a capsule when `stretch` > 0 (the halves pulled apart by that much).
Mesh MakeRound(float radius, float stretch) {
  const int rings = 10, segs = 16;
  std::vector<Vertex> v;
  std::vector<uint32_t> idx;
  for (int r = 0; r <= rings + (stretch > 0 ? 1 : 0); ++r) {
    int rr = stretch > 0 && r > rings / 2 ? r - 1 : r;
    float phi = engine::kPi * float(rr) / float(rings);
    float y = std::cos(phi), s = std::sin(phi);
    float off = stretch > 0 ? (r <= rings / 2 ? stretch : -stretch) : 0.f;
    for (int g = 0; g <= segs; ++g) {
      float th = 2 * engine::kPi * float(g) / float(segs);
      Vector3 n{s * std::cos(th), y, s * std::sin(th)};
      Vector3 p = n * radius + Vector3{0, off, 0};
      v.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}});
    }
  }
  int rowCount = rings + (stretch > 0 ? 1 : 0);
  for (int r = 0; r < rowCount; ++r)
    for (int g = 0; g < segs; ++g) {
      uint32_t a = uint32_t(r * (segs + 1) + g), b = a + uint32_t(segs + 1);
      idx.insert(idx.end(), {a, a + 1, b, a + 1, b + 1, b});  // counter-clockwise from outside
    }
  return Upload(v, idx);
}

Mesh MakeCylinder() {
  const int segs = 12;
  std::vector<Vertex> v;
  std::vector<uint32_t> idx;
  for (int g = 0; g <= segs; ++g) {
    float th = 2 * engine::kPi * float(g) / float(segs);
    float x = std::cos(th) * 0.5f, z = std::sin(th) * 0.5f;
    v.push_back({{x, -1, z}, {x * 2, 0, z * 2}});
    v.push_back({{x, 1, z}, {x * 2, 0, z * 2}});
  }
  for (int g = 0; g < segs; ++g) {
    uint32_t a = uint32_t(g * 2);
    idx.insert(idx.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
  }
  for (int cap = 0; cap < 2; ++cap) {
    float y = cap ? 1.f : -1.f;
    uint32_t centre = uint32_t(v.size());
    v.push_back({{0, y, 0}, {0, y, 0}});
    for (int g = 0; g <= segs; ++g) {
      float th = 2 * engine::kPi * float(g) / float(segs);
      v.push_back({{std::cos(th) * 0.5f, y, std::sin(th) * 0.5f}, {0, y, 0}});
    }
    for (int g = 0; g < segs; ++g) {
      uint32_t a = centre + 1 + uint32_t(g);
      if (cap) idx.insert(idx.end(), {centre, a + 1, a});
      else idx.insert(idx.end(), {centre, a, a + 1});
    }
  }
  return Upload(v, idx);
}

Mesh MakeTerrain(const TerrainItem& t) {
  int n = std::max(2, t.resolution);
  std::vector<Vertex> v(size_t(n) * size_t(n));
  auto h = [&](int x, int z) {
    x = std::clamp(x, 0, n - 1);
    z = std::clamp(z, 0, n - 1);
    size_t i = size_t(z) * size_t(n) + size_t(x);
    return t.heights && i < t.heights->size() ? (*t.heights)[i] * t.size.y : 0.f;
  };
  float dx = t.size.x / float(n - 1), dz = t.size.z / float(n - 1);
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      Vector3 nn =
          Vector3{(h(x - 1, z) - h(x + 1, z)) / (2 * dx), 1.f, (h(x, z - 1) - h(x, z + 1)) / (2 * dz)}.normalized();
      v[size_t(z) * size_t(n) + size_t(x)] = {{float(x) * dx, h(x, z), float(z) * dz}, {nn.x, nn.y, nn.z}};
    }
  std::vector<uint32_t> idx;
  idx.reserve(size_t(n - 1) * size_t(n - 1) * 6);
  for (int z = 0; z + 1 < n; ++z)
    for (int x = 0; x + 1 < n; ++x) {
      uint32_t a = uint32_t(z * n + x), b = a + uint32_t(n);
      idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  return Upload(v, idx);
}

}  // namespace

// One lit program and where its uniforms are.
struct LitProgram {
  GLuint id = 0;
  GLint uModel = -1, uNormal = -1, uViewProj = -1, uColor = -1, uSunDir = -1, uSunColor = -1, uAmbient = -1,
        uSurface = -1, uCamera = -1, uFogColor = -1, uFog = -1, uFogOn = -1;

  bool Link(bool shiny, std::string& error) {
    const std::string head = std::string("#version 330 core\n") + (shiny ? "#define SHINY 1\n" : "");
    id = LinkProgram((head + kVertexBody).c_str(), (head + kFragmentBody).c_str(), error);
    if (!id) return false;
    auto loc = [&](const char* n) { return glGetUniformLocation(id, n); };
    uModel = loc("uModel"), uNormal = loc("uNormal"), uViewProj = loc("uViewProj"), uColor = loc("uColor");
    uSunDir = loc("uSunDir"), uSunColor = loc("uSunColor"), uAmbient = loc("uAmbient"), uSurface = loc("uSurface");
    uCamera = loc("uCamera"), uFogColor = loc("uFogColor"), uFog = loc("uFog"), uFogOn = loc("uFogOn");
    return true;
  }
  // The frame's camera, sun and fog.
  void Begin(const FrameView& view) const {
    glUseProgram(id);
    Matrix4x4 vp = view.projection * view.view;
    glUniformMatrix4fv(uViewProj, 1, GL_FALSE, vp.m);
    Vector3 sun = view.sunDirection.normalized();
    glUniform3f(uSunDir, sun.x, sun.y, sun.z);
    glUniform3f(uSunColor, view.sunColor.r, view.sunColor.g, view.sunColor.b);
    glUniform1f(uAmbient, view.ambient);
    glUniform3f(uCamera, view.cameraPosition.x, view.cameraPosition.y, view.cameraPosition.z);
    glUniform3f(uFogColor, view.fogColor.r, view.fogColor.g, view.fogColor.b);
    glUniform2f(uFog, view.fogStart, view.fogEnd);
    glUniform1i(uFogOn, view.fog ? 1 : 0);
  }
};

struct Renderer::Impl {
  LitProgram lit, shiny;
  GLuint sky = 0, skyVao = 0;
  Mesh shapes[4];
  std::map<uint64_t, Mesh> terrains;
  GLint uTop = -1, uHorizon = -1;

  // Draws the shapes of `items` whose surface is (or is not, with `want` false) shiny. The shapes
  // wind counter-clockwise seen from outside in the world's axes; `viewSign` is the sign of the
  // view's determinant (the camera's axes flip z for OpenGL, which turns every winding around).
  void DrawItems(const LitProgram& p, const std::vector<DrawItem>& items, bool want, float viewSign) {
    for (const DrawItem& d : items) {
      if ((d.surface == Surface::Shiny) != want) continue;
      const Mesh& m = shapes[int(d.shape)];
      glUniformMatrix4fv(p.uModel, 1, GL_FALSE, d.model.m);
      glFrontFace(SetNormalMatrix(p.uNormal, d.model) * viewSign < 0.f ? GL_CW : GL_CCW);
      glUniform4f(p.uColor, d.color.r, d.color.g, d.color.b, d.color.a);
      glUniform1i(p.uSurface, int(d.surface));
      glBindVertexArray(m.vao);
      glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr);
    }
  }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
  if (!impl_->lit.id) return;
  for (Mesh& m : impl_->shapes) Free(m);
  for (auto& [_, m] : impl_->terrains) Free(m);
  glDeleteProgram(impl_->lit.id);
  glDeleteProgram(impl_->shiny.id);
  glDeleteProgram(impl_->sky);
  glDeleteVertexArrays(1, &impl_->skyVao);
}

bool Renderer::Init(std::string& error) {
  Impl& r = *impl_;
  if (!r.lit.Link(false, error) || !r.shiny.Link(true, error)) return false;
  r.sky = LinkProgram(kSkyVertex, kSkyFragment, error);
  if (!r.sky) return false;
  glGenVertexArrays(1, &r.skyVao);
  r.shapes[int(Shape::Box)] = MakeBox();
  r.shapes[int(Shape::Sphere)] = MakeRound(0.5f, 0.f);
  r.shapes[int(Shape::Capsule)] = MakeRound(0.5f, 0.5f);
  r.shapes[int(Shape::Cylinder)] = MakeCylinder();
  r.uTop = glGetUniformLocation(r.sky, "uTop");
  r.uHorizon = glGetUniformLocation(r.sky, "uHorizon");
  return true;
}

void Renderer::DropTerrainsExcept(const std::vector<uint64_t>& live) {
  for (auto it = impl_->terrains.begin(); it != impl_->terrains.end();) {
    if (std::find(live.begin(), live.end(), it->first) == live.end()) {
      Free(it->second);
      it = impl_->terrains.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::Draw(const FrameView& view, const std::vector<DrawItem>& items, const std::vector<TerrainItem>& terrains,
                    int width, int height) {
  Impl& r = *impl_;
  glViewport(0, 0, width, height);
  glClearColor(view.skyHorizon.r, view.skyHorizon.g, view.skyHorizon.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);

  // The terrain is seen from either side; closed shapes show only their outside, and a mirrored
  // part (a negative scale) turns its winding around.
  r.lit.Begin(view);
  glDisable(GL_CULL_FACE);
  for (const TerrainItem& t : terrains) {
    auto it = r.terrains.find(t.id);
    if (it == r.terrains.end()) it = r.terrains.emplace(t.id, MakeTerrain(t)).first;
    glUniformMatrix4fv(r.lit.uModel, 1, GL_FALSE, t.model.m);
    SetNormalMatrix(r.lit.uNormal, t.model);
    glUniform4f(r.lit.uColor, t.color.r, t.color.g, t.color.b, 1);
    glUniform1i(r.lit.uSurface, 0);
    glBindVertexArray(it->second.vao);
    glDrawElements(GL_TRIANGLES, it->second.count, GL_UNSIGNED_INT, nullptr);
  }
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  const float* v = view.view.m;
  const float viewDet =
      v[0] * (v[5] * v[10] - v[9] * v[6]) - v[4] * (v[1] * v[10] - v[9] * v[2]) + v[8] * (v[1] * v[6] - v[5] * v[2]);
  const float viewSign = viewDet < 0.f ? -1.f : 1.f;
  r.DrawItems(r.lit, items, false, viewSign);
  r.shiny.Begin(view);
  r.DrawItems(r.shiny, items, true, viewSign);
  glFrontFace(GL_CCW);
  glDisable(GL_CULL_FACE);
  // The sky last, where the depth buffer is still clear, so its pixels are shaded once.
  glUseProgram(r.sky);
  glUniform3f(r.uTop, view.skyTop.r, view.skyTop.g, view.skyTop.b);
  glUniform3f(r.uHorizon, view.skyHorizon.r, view.skyHorizon.g, view.skyHorizon.b);
  glDepthMask(GL_FALSE);
  glBindVertexArray(r.skyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
}

std::vector<uint8_t> ReadPixels(int width, int height) {
  std::vector<uint8_t> px(size_t(width) * size_t(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // OpenGL rows start at the bottom.
  std::vector<uint8_t> flipped(px.size());
  size_t row = size_t(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy_n(px.data() + size_t(height - 1 - y) * row, row, flipped.data() + size_t(y) * row);
  return flipped;
}

bool SavePng(const std::string& path, int width, int height, std::string& error) {
  std::vector<uint8_t> px = ReadPixels(width, height);
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  if (!stbi_write_png(path.c_str(), width, height, 4, px.data(), width * 4)) {
    error = "cannot write the screenshot " + path + " (is its folder there and writable?)";
    return false;
  }
  return true;
}

}  // namespace frontend

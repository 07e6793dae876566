#include "frontend/renderer.h"

#include "frontend/gl_program.h"
#include "frontend/world_plants.h"
#include "platform/render/jungle.h"

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <span>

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
uniform vec3 uFogColor;
out vec3 vColor;
#ifdef SHINY
out float vFog;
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
  float fog = 0.0;
  if (uFogOn != 0) fog = clamp((length(uCamera - w.xyz) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
#ifdef SHINY
  vColor = c;
  vFog = fog;
  vNormal = n;
  vWorld = w.xyz;
#else
  vColor = mix(c, uFogColor, fog);  // the fog too, per vertex: a pixel then only writes its colour
#endif
  gl_Position = uViewProj * w;
}
)";

const char* kFragmentBody = R"(
in vec3 vColor;
#ifdef SHINY
in float vFog;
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
  c = mix(c, uFogColor, vFog);
#endif
  outColor = vec4(c, uColor.a);
}
)";

// The sky: a dome of vertices at the far plane, coloured per vertex (the gradient, the sun's glow,
// clouds drifting on a high plane, and the fog below the horizon), so each sky pixel costs no
// more than a flat colour. The clouds are soft enough for that; the sun's disc is its own small
// quad.
const char* kSkyVertex = R"(#version 330 core
layout(location = 0) in vec3 aDir;
uniform mat4 uTurn;  // the view's rotation and the projection, without the camera's position
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform vec3 uFogColor;
uniform float uTime;
uniform sampler2D uClouds;
out vec3 vColor;
void main() {
  vec3 d = normalize(aDir);
  float up = max(d.y, 0.0);
  vec3 c = mix(uHorizon, uTop, clamp(up * 1.6, 0.0, 1.0));
  float s = max(dot(d, uToSun), 0.0);
  c += uSunColor * (pow(s, 8.0) * 0.3);
  vec2 at = d.xz / (d.y + 0.12) * 0.18 + vec2(uTime * 0.004, uTime * 0.0015);
  float cover = smoothstep(0.45, 0.8, textureLod(uClouds, at, 0.0).r);
  vec3 cloud = mix(vec3(1.0), uHorizon * 0.9, 0.35) + uSunColor * pow(s, 4.0) * 0.3;
  c = mix(c, cloud, cover * smoothstep(0.02, 0.25, d.y) * 0.9);
  vColor = mix(c, uFogColor, smoothstep(0.04, -0.04, d.y));  // ground past the draw distance
  gl_Position = (uTurn * vec4(d, 0.0)).xyww;  // on the far plane: only where nothing was drawn
}
)";

// Pixels whose colour (light and fog included) was worked out at the vertices: the sky's and the
// plants'.
const char* kVertexColorFragment = R"(#version 330 core
in vec3 vColor;
out vec4 outColor;
void main() { outColor = vec4(vColor, 1.0); }
)";

// The sun's disc with a soft rim, blended onto the sky.
const char* kSunVertex = R"(#version 330 core
uniform mat4 uTurn;
uniform vec3 uToSun;
out vec2 vUv;
void main() {
  vec2 corner = vec2((gl_VertexID & 1) * 2 - 1, (gl_VertexID >> 1) * 2 - 1);
  vec3 side = normalize(cross(uToSun, abs(uToSun.y) < 0.95 ? vec3(0, 1, 0) : vec3(1, 0, 0)));
  vec3 up = cross(side, uToSun);
  vUv = corner;
  gl_Position = (uTurn * vec4(uToSun + (side * corner.x + up * corner.y) * 0.09, 0.0)).xyww;
}
)";

const char* kSunFragment = R"(#version 330 core
in vec2 vUv;
uniform vec3 uSunColor;
out vec4 outColor;
void main() {
  float r = length(vUv);
  float a = smoothstep(0.42, 0.36, r) + 0.35 * (1.0 - smoothstep(0.36, 1.0, r));
  if (a <= 0.0) discard;
  outColor = vec4(mix(vec3(1.0, 0.95, 0.8), uSunColor, 0.3), a);
}
)";

// The ground: lit per vertex, with the colour of its slope and height from the vertices and a
// tiled detail texture of the program's own for grain up close.
const char* kTerrainVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uAmbient;
uniform vec3 uCamera;
uniform vec2 uFog;
uniform int uFogOn;
uniform vec3 uFogColor;
uniform mat4 uLightViewProj;
out vec3 vColor;
#ifndef FAR
out vec2 vUv;
out float vRock;
out float vFog;
out vec3 vShadow;
#endif
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  float diff = max(dot(normalize(aNormal), normalize(-uSunDir)), 0.0);
  vec3 c = aColor.rgb * (uAmbient + (1.0 - uAmbient) * diff * uSunColor);
  float fog = 0.0;
  if (uFogOn != 0) fog = clamp((length(uCamera - w.xyz) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
#ifdef FAR
  // Past the grain's reach the fog and the distance hide it anyway: the colour and the fog are
  // done here, and a pixel only writes what it is given.
  vColor = mix(c, uFogColor, fog);
#else
  vColor = c;
  vFog = fog;
  vShadow = (uLightViewProj * w).xyz * 0.5 + 0.5;
  vRock = aColor.a;
  vUv = w.xz * 0.29;
#endif
  gl_Position = uViewProj * w;
}
)";

const char* kTerrainFragment = R"(
in vec3 vColor;
out vec4 outColor;
#ifdef FAR
void main() { outColor = vec4(vColor, 1.0); }
#else
in vec2 vUv;
in float vRock;
in float vFog;
in vec3 vShadow;
uniform sampler2D uDetail;
uniform vec3 uFogColor;
uniform sampler2DShadow uShadow;
uniform int uShadowOn;
void main() {
  vec2 t = texture(uDetail, vUv).rg;
  vec3 c = vColor * (0.55 + 0.9 * mix(t.r, t.g, vRock));
  if (uShadowOn != 0) c *= 0.6 + 0.4 * texture(uShadow, vec3(vShadow.xy, vShadow.z - 0.003));
  outColor = vec4(mix(c, uFogColor, vFog), 1.0);
}
#endif
)";

// Plants and stones, one instanced draw per kind: each instance is turned, scaled and bent by
// the wind (more at the tips, each plant in its own phase) and lit per vertex.
const char* kPlantVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aColor;
layout(location = 3) in float aSway;
layout(location = 4) in vec4 iPlace;  // x, y, z, scale
layout(location = 5) in vec2 iTurn;   // yaw, wind phase
uniform mat4 uViewProj;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uAmbient;
uniform vec3 uCamera;
uniform vec2 uFog;
uniform int uFogOn;
uniform float uTime;
uniform float uBend;
uniform vec3 uFogColor;
out vec3 vColor;
void main() {
  float c = cos(iTurn.x), s = sin(iTurn.x);
  vec3 p = vec3(c * aPos.x + s * aPos.z, aPos.y, -s * aPos.x + c * aPos.z) * iPlace.w;
  vec3 n = vec3(c * aNormal.x + s * aNormal.z, aNormal.y, -s * aNormal.x + c * aNormal.z);
  float gust = sin(uTime * 1.3 + iTurn.y) + 0.35 * sin(uTime * 3.7 + iTurn.y * 2.1);
  p.xz += vec2(0.8, 0.5) * (aSway * aSway * uBend * gust * iPlace.w);
  vec3 w = iPlace.xyz + p;
  float diff = max(dot(normalize(n), normalize(-uSunDir)), 0.0);
  float tint = 0.85 + 0.3 * fract(iTurn.y * 0.6180339);
  float fog = 0.0;
  if (uFogOn != 0) fog = clamp((length(uCamera - w) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
  vColor = mix(aColor * tint * (uAmbient + (1.0 - uAmbient) * diff * uSunColor), uFogColor, fog);
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// The shadow map's pass: only depth, from the sun.
const char* kCasterVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * uModel * vec4(aPos, 1.0); }
)";

const char* kCasterFragment = R"(#version 330 core
void main() {}
)";

// Blob shadows: instanced discs lying on the ground, darkest in the middle.
const char* kBlobVertex = R"(#version 330 core
layout(location = 0) in vec4 iBlob;  // x, y, z, radius
uniform mat4 uViewProj;
out vec2 vUv;
void main() {
  vec2 corner = vec2((gl_VertexID & 1) * 2 - 1, (gl_VertexID >> 1) * 2 - 1);
  vUv = corner;
  gl_Position = uViewProj * vec4(iBlob.xyz + vec3(corner.x, 0.0, corner.y) * iBlob.w, 1.0);
}
)";

const char* kBlobFragment = R"(#version 330 core
in vec2 vUv;
out vec4 outColor;
void main() {
  float a = 1.0 - dot(vUv, vUv);
  if (a <= 0.0) discard;
  outColor = vec4(0.02, 0.04, 0.01, 0.55 * a * a);
}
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

// Puts a mesh's vertices and indices on the card; its vertex array stays bound for the caller to
// describe the vertex layout.
template <class V>
Mesh UploadBuffers(const std::vector<V>& v, const std::vector<uint32_t>& idx) {
  Mesh m;
  glGenVertexArrays(1, &m.vao);
  glBindVertexArray(m.vao);
  glGenBuffers(1, &m.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(V)), v.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &m.ebo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
  m.count = GLsizei(idx.size());
  return m;
}

// Describes the bound buffer's vertices as float attributes side by side from location `first`,
// `sizes` floats each, `stride` bytes a vertex; with `divisor` 1 they advance once an instance.
void FloatAttributes(GLsizei stride, std::initializer_list<GLint> sizes, GLuint first = 0, GLuint divisor = 0) {
  size_t offset = 0;
  for (GLint size : sizes) {
    glEnableVertexAttribArray(first);
    glVertexAttribPointer(first, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
    if (divisor) glVertexAttribDivisor(first, divisor);
    offset += size_t(size) * sizeof(float);
    ++first;
  }
}

Mesh Upload(const std::vector<Vertex>& v, const std::vector<uint32_t>& idx) {
  Mesh m = UploadBuffers(v, idx);
  FloatAttributes(sizeof(Vertex), {3, 3});
  glBindVertexArray(0);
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
Mesh MakeRound(float radius, float stretch, int rings = 8, int segs = 12) {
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

Mesh MakeCylinder(int segs = 10) {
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

// Directions over the sky, from a little below the horizon to the top, closer together near the
// horizon where the colours change fastest.
Mesh MakeSkyDome() {
  const float rings[] = {-20, -6, -2, 1, 4, 8, 13, 19, 26, 34, 43, 53, 64, 76, 90};
  const int segs = 48, n = int(sizeof rings / sizeof rings[0]);
  std::vector<Vertex> v;
  std::vector<uint32_t> idx;
  for (int r = 0; r < n; ++r) {
    const float el = rings[r] * engine::kDeg2Rad;
    for (int g = 0; g <= segs; ++g) {
      const float az = 2 * engine::kPi * float(g) / float(segs);
      const Vector3 d{std::cos(el) * std::cos(az), std::sin(el), std::cos(el) * std::sin(az)};
      v.push_back({{d.x, d.y, d.z}, {0, 0, 0}});
    }
  }
  for (int r = 0; r + 1 < n; ++r)
    for (int g = 0; g < segs; ++g) {
      const uint32_t a = uint32_t(r * (segs + 1) + g), b = a + uint32_t(segs + 1);
      idx.insert(idx.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  return Upload(v, idx);
}

// The terrain's vertices carry a colour and a rockiness besides the usual position and normal.
struct GroundVertex {
  float p[3], n[3], c[4];
};

// The ground in square pieces, each drawn only when it is in view and before the fog: the
// vertices behind the camera are never shaded.
struct TerrainMesh {
  Mesh mesh;
  struct Piece {
    GLsizei first = 0, count = 0;
    GLsizei coarseFirst = 0, coarseCount = 0;  // the same ground in half as many triangles
    Vector3 centre;                            // in the terrain's own space
    float radius = 0;
  };
  std::vector<Piece> pieces;
};

// How far from the camera the ground keeps its every sample (metres past a piece's own size).
constexpr float kFineGround = 30.f;

TerrainMesh MakeTerrain(const TerrainItem& t) {
  int n = std::max(2, t.resolution);
  const size_t count = size_t(n) * size_t(n);
  std::vector<GroundVertex> v(count);
  auto h = [&](int x, int z) {
    x = std::clamp(x, 0, n - 1);
    z = std::clamp(z, 0, n - 1);
    size_t i = size_t(z) * size_t(n) + size_t(x);
    return t.heights && i < t.heights->size() ? (*t.heights)[i] * t.size.y : 0.f;
  };
  const bool colored = t.colors && t.colors->size() == count * 4;
  float dx = t.size.x / float(n - 1), dz = t.size.z / float(n - 1);
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      Vector3 nn =
          Vector3{(h(x - 1, z) - h(x + 1, z)) / (2 * dx), 1.f, (h(x, z - 1) - h(x, z + 1)) / (2 * dz)}.normalized();
      const size_t i = size_t(z) * size_t(n) + size_t(x);
      GroundVertex& g = v[i];
      g = {{float(x) * dx, h(x, z), float(z) * dz}, {nn.x, nn.y, nn.z}, {t.color.r, t.color.g, t.color.b, 0.f}};
      if (colored) std::copy_n(t.colors->data() + i * 4, 4, g.c);
    }
  TerrainMesh tm;
  std::vector<uint32_t> idx;
  idx.reserve(size_t(n - 1) * size_t(n - 1) * 6);
  // Pieces of about 30 m, whatever the grid's spacing.
  const int side = std::clamp(int(std::lround(30.f / std::max(dx, 0.01f))), 2, 32);
  for (int z0 = 0; z0 + 1 < n; z0 += side)
    for (int x0 = 0; x0 + 1 < n; x0 += side) {
      TerrainMesh::Piece piece;
      piece.first = GLsizei(idx.size());
      float lo = 1e30f, hi = -1e30f;
      for (int z = z0; z < std::min(z0 + side, n - 1); ++z)
        for (int x = x0; x < std::min(x0 + side, n - 1); ++x) {
          uint32_t a = uint32_t(z * n + x), b = a + uint32_t(n);
          idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
          lo = std::min({lo, v[a].p[1], v[b + 1].p[1]});
          hi = std::max({hi, v[a].p[1], v[b + 1].p[1]});
        }
      piece.count = GLsizei(idx.size()) - piece.first;
      // Far away, a fan over each two-by-two block from its middle sample: its corners, and on
      // the piece's own border every sample, so it meets a fine or coarse neighbour without a
      // crack. A piece with an odd side stays fine.
      const int xe = std::min(x0 + side, n - 1), ze = std::min(z0 + side, n - 1);
      piece.coarseFirst = GLsizei(idx.size());
      if ((xe - x0) % 2 == 0 && (ze - z0) % 2 == 0) {
        auto at = [n](int x, int z) { return uint32_t(z * n + x); };
        std::vector<uint32_t> rim;
        for (int z = z0; z < ze; z += 2)
          for (int x = x0; x < xe; x += 2) {
            rim.clear();
            rim.push_back(at(x, z));
            if (z == z0) rim.push_back(at(x + 1, z));
            rim.push_back(at(x + 2, z));
            if (x + 2 == xe) rim.push_back(at(x + 2, z + 1));
            rim.push_back(at(x + 2, z + 2));
            if (z + 2 == ze) rim.push_back(at(x + 1, z + 2));
            rim.push_back(at(x, z + 2));
            if (x == x0) rim.push_back(at(x, z + 1));
            for (size_t i = 0; i < rim.size(); ++i)
              idx.insert(idx.end(), {at(x + 1, z + 1), rim[i], rim[(i + 1) % rim.size()]});
          }
      } else {
        idx.insert(idx.end(), idx.begin() + piece.first, idx.begin() + piece.first + piece.count);
      }
      piece.coarseCount = GLsizei(idx.size()) - piece.coarseFirst;
      const float x1 = float(xe) * dx, z1 = float(ze) * dz;
      piece.centre = {(float(x0) * dx + x1) / 2, (lo + hi) / 2, (float(z0) * dz + z1) / 2};
      piece.radius = 0.5f * std::sqrt((x1 - float(x0) * dx) * (x1 - float(x0) * dx) +
                                      (z1 - float(z0) * dz) * (z1 - float(z0) * dz) + (hi - lo) * (hi - lo));
      tm.pieces.push_back(piece);
    }
  Mesh& m = tm.mesh;
  m = UploadBuffers(v, idx);
  FloatAttributes(sizeof(GroundVertex), {3, 3, 4});
  glBindVertexArray(0);
  return tm;
}

// A square texture of the program's own that tiles, one level and the same filter near and far:
// the software renderer then skips working out a level of detail for every pixel, which costs
// more than the fetch. The fog hides the shimmer.
GLuint UploadTiling(int n, GLint internalFormat, GLenum format, const std::vector<uint8_t>& px) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, n, n, 0, format, GL_UNSIGNED_BYTE, px.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return tex;
}

// A tiling texture made here: red is the grain of soft ground (grass and moss), green the grit
// and cracks of dirt and rock.
GLuint MakeDetailTexture() {
  const int n = 128;
  std::vector<uint8_t> px(size_t(n) * size_t(n) * 2);
  auto tiled = [n](float x, float y, float cells, uint32_t seed) {
    // Value noise that wraps at the texture's edge: the lattice repeats every `cells`.
    const float fx = x / float(n) * cells, fy = y / float(n) * cells;
    const int ix = int(fx), iy = int(fy);
    float u = fx - float(ix), v = fy - float(iy);
    u = u * u * (3 - 2 * u);
    v = v * v * (3 - 2 * v);
    const int c = int(cells);
    auto at = [&](int a, int b) { return engine::jungle::Noise(float(a % c) + 0.5f, float(b % c) + 0.5f, seed); };
    const float a = at(ix, iy), b = at(ix + 1, iy), d = at(ix, iy + 1), e = at(ix + 1, iy + 1);
    return (a + (b - a) * u) + ((d + (e - d) * u) - (a + (b - a) * u)) * v;
  };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float fx = float(x), fy = float(y);
      const float soft = 0.5f + 0.3f * tiled(fx, fy, 8, 1) + 0.2f * tiled(fx, fy, 32, 2) + 0.12f * tiled(fx, fy, 64, 3);
      const float grit = 0.5f + 0.35f * tiled(fx, fy, 4, 4) + 0.25f * tiled(fx, fy, 16, 5) +
                         0.2f * std::fabs(tiled(fx, fy, 32, 6)) - 0.1f;
      px[(size_t(y) * size_t(n) + size_t(x)) * 2] = uint8_t(std::clamp(soft, 0.f, 1.f) * 255.f);
      px[(size_t(y) * size_t(n) + size_t(x)) * 2 + 1] = uint8_t(std::clamp(grit, 0.f, 1.f) * 255.f);
    }
  return UploadTiling(n, GL_RG8, GL_RG, px);
}

// Cloud cover for the sky, tiling: soft billows from a few octaves of noise.
GLuint MakeCloudTexture() {
  const int n = 128;
  std::vector<uint8_t> px(size_t(n) * size_t(n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Sampled on a torus so the texture wraps without a seam.
      const float a = float(x) / float(n) * 2.f * engine::kPi, b = float(y) / float(n) * 2.f * engine::kPi;
      const float u = std::cos(a) * 1.6f + std::cos(b) * 0.4f, v = std::sin(a) * 1.6f + std::sin(b) * 2.3f;
      const float w = std::cos(b) * 2.1f - std::sin(a) * 0.3f;
      const float c = 0.5f + 0.6f * engine::jungle::Fbm(u + w * 0.7f, v - w * 0.4f, 77, 4);
      px[size_t(y) * size_t(n) + size_t(x)] = uint8_t(std::clamp(c, 0.f, 1.f) * 255.f);
    }
  return UploadTiling(n, GL_R8, GL_RED, px);
}

// A plant kind's mesh and the buffer of its instances in view this frame.
struct PlantBatch {
  Mesh mesh;
  GLuint instances = 0;
  size_t capacity = 0;
  float radius = 1;
};

PlantBatch MakePlantBatch(int kind) {
  const PlantMesh pm = BuildPlantMesh(kind);
  PlantBatch b;
  b.radius = pm.radius;
  Mesh& m = b.mesh;
  m = UploadBuffers(pm.vertices, pm.indices);
  FloatAttributes(sizeof(PlantVertex), {3, 3, 3, 1});
  glGenBuffers(1, &b.instances);
  glBindBuffer(GL_ARRAY_BUFFER, b.instances);
  FloatAttributes(sizeof(PlantInstance), {4, 2}, 4, 1);
  glBindVertexArray(0);
  return b;
}

// The six planes of a view-projection, each facing inwards, for sphere tests.
struct Frustum {
  float p[6][4];
  explicit Frustum(const Matrix4x4& vp) {
    auto row = [&](int r, int c) { return vp.m[c * 4 + r]; };
    for (int i = 0; i < 3; ++i)
      for (int sign = 0; sign < 2; ++sign) {
        float* q = p[i * 2 + sign];
        const float k = sign ? -1.f : 1.f;
        for (int c = 0; c < 4; ++c) q[c] = row(3, c) + k * row(i, c);
        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        if (len > 0)
          for (float& v : std::span<float>(q, 4)) v /= len;
      }
  }
  bool Sees(float x, float y, float z, float r) const {
    for (const auto& q : p)
      if (q[0] * x + q[1] * y + q[2] * z + q[3] < -r) return false;
    return true;
  }
};

}  // namespace

// The uniforms every lit program shares: the camera, the sun and the fog, set once a frame.
struct SceneUniforms {
  GLint uViewProj = -1, uSunDir = -1, uSunColor = -1, uAmbient = -1, uCamera = -1, uFogColor = -1, uFog = -1,
        uFogOn = -1;

  void Find(GLuint id) {
    auto loc = [&](const char* n) { return glGetUniformLocation(id, n); };
    uViewProj = loc("uViewProj"), uSunDir = loc("uSunDir"), uSunColor = loc("uSunColor"), uAmbient = loc("uAmbient");
    uCamera = loc("uCamera"), uFogColor = loc("uFogColor"), uFog = loc("uFog"), uFogOn = loc("uFogOn");
  }
  void Set(const FrameView& view) const {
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

// One lit program and where its uniforms are.
struct LitProgram : SceneUniforms {
  GLuint id = 0;
  GLint uModel = -1, uNormal = -1, uColor = -1, uSurface = -1;

  bool Link(bool shiny, std::string& error) {
    const std::string head = std::string("#version 330 core\n") + (shiny ? "#define SHINY 1\n" : "");
    id = LinkProgram((head + kVertexBody).c_str(), (head + kFragmentBody).c_str(), error);
    if (!id) return false;
    Find(id);
    auto loc = [&](const char* n) { return glGetUniformLocation(id, n); };
    uModel = loc("uModel"), uNormal = loc("uNormal"), uColor = loc("uColor"), uSurface = loc("uSurface");
    return true;
  }
  // The frame's camera, sun and fog.
  void Begin(const FrameView& view) const {
    glUseProgram(id);
    Set(view);
  }
};

// The world's own programs: the shared uniforms, and the wind's and the ground texture's.
struct WorldProgram : SceneUniforms {
  GLuint id = 0;
  GLint uModel = -1, uTime = -1, uBend = -1, uTex = -1;

  bool Link(const char* vs, const char* fs, std::string& error) {
    id = LinkProgram(vs, fs, error);
    if (!id) return false;
    Find(id);
    uModel = glGetUniformLocation(id, "uModel"), uTime = glGetUniformLocation(id, "uTime");
    uBend = glGetUniformLocation(id, "uBend"), uTex = glGetUniformLocation(id, "uDetail");
    return true;
  }
  void Begin(const FrameView& view) const {
    glUseProgram(id);
    Set(view);
    glUniform1f(uTime, view.time);
    if (uTex >= 0) glUniform1i(uTex, 0);
  }
};

struct Renderer::Impl {
  LitProgram lit, shiny;
  WorldProgram ground, groundFar, plant, blob, caster;
  GLuint shadowFbo = 0, shadowTex = 0;
  int shadowSize = 0;
  GLint uLightViewProj = -1, uShadow = -1, uShadowOn = -1;
  Matrix4x4 lightViewProj;
  GLuint sky = 0, skyVao = 0, blobVao = 0, blobBuffer = 0, detail = 0, clouds = 0;
  Mesh shapes[4], lowShapes[4];
  std::map<uint64_t, TerrainMesh> terrains;
  PlantBatch plants[kPlantKinds];
  std::vector<PlantInstance> visible;
  GLuint sun = 0;
  Mesh skyDome;
  GLint uTop = -1, uHorizon = -1, uToSun = -1, uSkySun = -1, uSkyTime = -1, uTurn = -1, uClouds = -1, uSkyFog = -1;
  GLint uSunTurn = -1, uSunTo = -1, uSunTint = -1;

  // Draws the shapes of `items` whose surface is (or is not, with `want` false) shiny. The shapes
  // wind counter-clockwise seen from outside in the world's axes; `viewSign` is the sign of the
  // view's determinant (the camera's axes flip z for OpenGL, which turns every winding around).
  // Items out of view or past the fog are skipped, and far ones take the low-poly shapes.
  void DrawItems(const LitProgram& p, const std::vector<DrawItem>& items, bool want, float viewSign,
                 const FrameView& view, const Frustum& frustum) {
    const float reach2 = view.fog ? view.fogEnd * view.fogEnd : 1e12f;
    for (const DrawItem& d : items) {
      if ((d.surface == Surface::Shiny) != want) continue;
      const float* m4 = d.model.m;
      const Vector3 at{m4[12], m4[13], m4[14]};
      // The unit shapes fit in a sphere of radius 1 (the capsule's and cylinder's height is 2).
      const float sx = m4[0] * m4[0] + m4[1] * m4[1] + m4[2] * m4[2],
                  sy = m4[4] * m4[4] + m4[5] * m4[5] + m4[6] * m4[6],
                  sz = m4[8] * m4[8] + m4[9] * m4[9] + m4[10] * m4[10];
      const float r = std::sqrt(std::max({sx, sy, sz}));
      const Vector3 to = at - view.cameraPosition;
      const float dist2 = to.sqrMagnitude();
      if (dist2 > reach2 + r * r || !frustum.Sees(at.x, at.y, at.z, r)) continue;
      // Small on the screen: a part whose size is under a fiftieth of its distance, or whose
      // girth (round the long axis of a capsule or cylinder) is under a twenty-fifth of it (a
      // fortieth for a cylinder, whose coarse form has only five sides), as a leg is in a fight:
      // there the fine shape's extra triangles only cost.
      const float girth2 = d.shape == Shape::Sphere ? std::min({sx, sy, sz}) : std::min(sx, sz);
      const float thin = d.shape == Shape::Cylinder ? 1600.f : 625.f;
      const bool coarse = d.shape != Shape::Box && (r * r * 2500.f < dist2 || girth2 * thin < dist2);
      const Mesh& m = coarse ? lowShapes[int(d.shape)] : shapes[int(d.shape)];
      glUniformMatrix4fv(p.uModel, 1, GL_FALSE, d.model.m);
      glFrontFace(SetNormalMatrix(p.uNormal, d.model) * viewSign < 0.f ? GL_CW : GL_CCW);
      glUniform4f(p.uColor, d.color.r, d.color.g, d.color.b, d.color.a);
      glUniform1i(p.uSurface, int(d.surface));
      glBindVertexArray(m.vao);
      glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr);
    }
  }

  // Renders the models' depth as the sun sees them, over a square of ground in front of the
  // camera; false when shadows are off. The ground near the camera then looks it up.
  bool DrawShadowMap(const FrameView& view, const std::vector<DrawItem>& items, int width, int height) {
    if (view.shadowMap <= 0) return false;
    if (shadowSize != view.shadowMap) {
      if (!shadowTex) glGenTextures(1, &shadowTex);
      glBindTexture(GL_TEXTURE_2D, shadowTex);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, view.shadowMap, view.shadowMap, 0, GL_DEPTH_COMPONENT,
                   GL_UNSIGNED_INT, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
      const float white[4] = {1, 1, 1, 1};  // outside the square nothing is shadowed
      glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, white);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
      if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
      glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
      glDrawBuffer(GL_NONE);
      glReadBuffer(GL_NONE);
      const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      shadowSize = complete ? view.shadowMap : -1;
    }
    if (shadowSize <= 0) return false;
    // The square: centred a little ahead of the camera, on its height; the sun's view an
    // orthographic box around it.
    const float* v = view.view.m;
    const Vector3 ahead = Vector3{-v[2], 0, -v[10]}.normalized();
    const Vector3 centre = view.cameraPosition + ahead * 10.f - Vector3{0, 3, 0};
    const float half = 20.f, deep = 40.f;
    const Vector3 f = view.sunDirection.normalized();
    const Vector3 r = Vector3::Cross(std::fabs(f.y) < 0.99f ? Vector3::up() : Vector3::right(), f).normalized();
    const Vector3 u = Vector3::Cross(f, r);
    Matrix4x4 m;
    const Vector3 rows[3] = {r * (1.f / half), u * (1.f / half), f * (1.f / deep)};
    for (int i = 0; i < 3; ++i) {
      m.at(i, 0) = rows[i].x;
      m.at(i, 1) = rows[i].y;
      m.at(i, 2) = rows[i].z;
      m.at(i, 3) = -Vector3::Dot(rows[i], centre);
    }
    m.at(3, 0) = m.at(3, 1) = m.at(3, 2) = 0.f;
    m.at(3, 3) = 1.f;
    lightViewProj = m;

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.f, 4.f);
    glUseProgram(caster.id);
    glUniformMatrix4fv(caster.uViewProj, 1, GL_FALSE, m.m);
    const float reach = half * 1.5f;
    for (const DrawItem& d : items) {
      if (d.surface == Surface::Emissive) continue;  // sparks and glows cast nothing
      const Vector3 at{d.model.m[12], d.model.m[13], d.model.m[14]};
      const Vector3 off = at - centre;
      if (std::fabs(Vector3::Dot(off, r)) > reach || std::fabs(Vector3::Dot(off, u)) > reach) continue;
      glUniformMatrix4fv(caster.uModel, 1, GL_FALSE, d.model.m);
      const Mesh& mesh = lowShapes[int(d.shape)];
      glBindVertexArray(mesh.vao);
      glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    return true;
  }

  // Each model part near the camera, squashed onto the ground under its object along the sun's
  // rays, in the shadow colour. Parts of one model lie in one plane, so the depth test (strictly
  // less, depth written) lets each pixel darken once where parts overlap.
  void DrawFlatShadows(const FrameView& view, const std::vector<DrawItem>& items, const TerrainItem& ground) {
    const Vector3 l = view.sunDirection.normalized();
    if (l.y > -0.2f) return;  // a low sun would smear them across the world
    const Vector3 corner{ground.model.m[12], ground.model.m[13], ground.model.m[14]};
    const int n = std::max(2, ground.resolution);
    auto height = [&](float x, float z) {
      if (!ground.heights || ground.heights->size() < size_t(n) * size_t(n)) return corner.y;
      const float fx = std::clamp((x - corner.x) / ground.size.x * float(n - 1), 0.f, float(n - 1));
      const float fz = std::clamp((z - corner.z) / ground.size.z * float(n - 1), 0.f, float(n - 1));
      const int ix = std::min(int(fx), n - 2), iz = std::min(int(fz), n - 2);
      const float u = fx - float(ix), w = fz - float(iz);
      auto at = [&](int a, int b) { return (*ground.heights)[size_t(b) * size_t(n) + size_t(a)] * ground.size.y; };
      return corner.y + (at(ix, iz) * (1 - u) + at(ix + 1, iz) * u) * (1 - w) +
             (at(ix, iz + 1) * (1 - u) + at(ix + 1, iz + 1) * u) * w;
    };
    lit.Begin(view);
    glUniform1i(lit.uSurface, 2);  // unlit: the colour as it is
    glUniform4f(lit.uColor, 0.03f, 0.05f, 0.02f, 0.45f);
    glUniform2f(lit.uFog, view.fogStart, view.fogEnd);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_LESS);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.f, -8.f);
    glDisable(GL_CULL_FACE);
    for (const DrawItem& d : items) {
      if (d.surface == Surface::Emissive) continue;
      const Vector3 at{d.model.m[12], d.model.m[13], d.model.m[14]};
      const float dist2 = (at - view.cameraPosition).sqrMagnitude();
      if (dist2 > 40.f * 40.f) continue;
      const float h = height(at.x, at.z) + 0.04f;
      if (at.y - h > 8.f) continue;  // high fliers cast too far to place
      // p' = p - l (p.y - h) / l.y: onto the plane y = h along the light.
      Matrix4x4 flat;
      flat.at(0, 1) = -l.x / l.y;
      flat.at(0, 3) = l.x / l.y * h;
      flat.at(1, 1) = 0.f;
      flat.at(1, 3) = h;
      flat.at(2, 1) = -l.z / l.y;
      flat.at(2, 3) = l.z / l.y * h;
      const Matrix4x4 model = flat * d.model;
      glUniformMatrix4fv(lit.uModel, 1, GL_FALSE, model.m);
      const Mesh& m = dist2 < 20.f * 20.f ? shapes[int(d.shape)] : lowShapes[int(d.shape)];
      glBindVertexArray(m.vao);
      glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
  }

  // Each kind's plants within its reach and inside the view, in one instanced draw. Nearest
  // kinds first (grass, ferns), so the big ones behind them fail the depth test early.
  void DrawPlants(const FrameView& view) {
    if (!view.plants) return;
    const Matrix4x4 vp = view.projection * view.view;
    const Frustum frustum(vp);
    const Vector3 eye = view.cameraPosition;
    plant.Begin(view);
    static const int order[kPlantKinds] = {int(engine::jungle::Plant::Grass), int(engine::jungle::Plant::Fern),
                                           int(engine::jungle::Plant::Bush),  int(engine::jungle::Plant::Rock),
                                           int(engine::jungle::Plant::Log),   int(engine::jungle::Plant::Tree),
                                           int(engine::jungle::Plant::Palm)};
    for (int kind : order) {
      PlantBatch& b = plants[kind];
      // Small things vanish long before the fog closes; trees go on to its end.
      float reach = view.fogEnd + b.radius;
      if (kind == int(engine::jungle::Plant::Grass)) reach = std::min(reach, 30.f);
      if (kind == int(engine::jungle::Plant::Fern)) reach = std::min(reach, 45.f);
      if (kind == int(engine::jungle::Plant::Bush) || kind == int(engine::jungle::Plant::Rock))
        reach = std::min(reach, 70.f);
      const float reach2 = reach * reach;
      visible.clear();
      for (const PlantInstance& p : view.plants[kind]) {
        const float dx = p.x - eye.x, dz = p.z - eye.z;
        if (dx * dx + dz * dz > reach2) continue;
        const float r = b.radius * p.scale;
        if (!frustum.Sees(p.x, p.y + r * 0.5f, p.z, r)) continue;
        visible.push_back(p);
      }
      if (visible.empty()) continue;
      // Front to back, so the depth test rejects what the nearest ones hide before it is shaded.
      std::sort(visible.begin(), visible.end(), [&](const PlantInstance& a, const PlantInstance& b) {
        return (a.x - eye.x) * (a.x - eye.x) + (a.z - eye.z) * (a.z - eye.z) <
               (b.x - eye.x) * (b.x - eye.x) + (b.z - eye.z) * (b.z - eye.z);
      });
      glBindBuffer(GL_ARRAY_BUFFER, b.instances);
      const size_t bytes = visible.size() * sizeof(PlantInstance);
      if (bytes > b.capacity) {
        b.capacity = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.capacity), nullptr, GL_STREAM_DRAW);
      }
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), visible.data());
      const bool rigid = kind == int(engine::jungle::Plant::Log) || kind == int(engine::jungle::Plant::Rock);
      glUniform1f(plant.uBend, rigid ? 0.f : kind == int(engine::jungle::Plant::Tree) ? 0.05f : 0.12f);
      glBindVertexArray(b.mesh.vao);
      glDrawElementsInstanced(GL_TRIANGLES, b.mesh.count, GL_UNSIGNED_INT, nullptr, GLsizei(visible.size()));
    }
  }

  void DrawBlobs(const FrameView& view) {
    if (view.blobs.empty()) return;
    blob.Begin(view);
    glBindBuffer(GL_ARRAY_BUFFER, blobBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(view.blobs.size() * sizeof(BlobShadow)), view.blobs.data(),
                 GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-2.f, -4.f);
    glBindVertexArray(blobVao);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(view.blobs.size()));
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }

  void DrawSky(const FrameView& view) {
    // The camera's turn without its position, so the sky stays at infinity.
    Matrix4x4 turn = view.view;
    turn.m[12] = turn.m[13] = turn.m[14] = 0.f;
    turn = view.projection * turn;
    const Vector3 toSun = (view.sunDirection * -1.f).normalized();
    glUseProgram(sky);
    glUniformMatrix4fv(uTurn, 1, GL_FALSE, turn.m);
    glUniform3f(uTop, view.skyTop.r, view.skyTop.g, view.skyTop.b);
    glUniform3f(uHorizon, view.skyHorizon.r, view.skyHorizon.g, view.skyHorizon.b);
    glUniform3f(uToSun, toSun.x, toSun.y, toSun.z);
    glUniform3f(uSkySun, view.sunColor.r, view.sunColor.g, view.sunColor.b);
    glUniform1f(uSkyTime, view.time);
    glUniform3f(uSkyFog, view.fogColor.r, view.fogColor.g, view.fogColor.b);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, clouds);
    glUniform1i(uClouds, 0);
    glDepthMask(GL_FALSE);
    glBindVertexArray(skyDome.vao);
    glDrawElements(GL_TRIANGLES, skyDome.count, GL_UNSIGNED_INT, nullptr);
    if (toSun.y > -0.1f) {
      glUseProgram(sun);
      glUniformMatrix4fv(uSunTurn, 1, GL_FALSE, turn.m);
      glUniform3f(uSunTo, toSun.x, toSun.y, toSun.z);
      glUniform3f(uSunTint, view.sunColor.r, view.sunColor.g, view.sunColor.b);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glBindVertexArray(skyVao);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      glDisable(GL_BLEND);
    }
    glDepthMask(GL_TRUE);
  }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
  if (!impl_->lit.id) return;
  for (Mesh& m : impl_->shapes) Free(m);
  for (Mesh& m : impl_->lowShapes) Free(m);
  Free(impl_->skyDome);
  for (auto& [_, m] : impl_->terrains) Free(m.mesh);
  for (PlantBatch& b : impl_->plants) {
    Free(b.mesh);
    if (b.instances) glDeleteBuffers(1, &b.instances);
  }
  for (GLuint p : {impl_->lit.id, impl_->shiny.id, impl_->sky, impl_->sun, impl_->ground.id, impl_->groundFar.id,
                   impl_->plant.id, impl_->blob.id, impl_->caster.id})
    if (p) glDeleteProgram(p);
  glDeleteVertexArrays(1, &impl_->skyVao);
  glDeleteVertexArrays(1, &impl_->blobVao);
  glDeleteBuffers(1, &impl_->blobBuffer);
  glDeleteTextures(1, &impl_->detail);
  glDeleteTextures(1, &impl_->clouds);
  if (impl_->shadowFbo) glDeleteFramebuffers(1, &impl_->shadowFbo);
  if (impl_->shadowTex) glDeleteTextures(1, &impl_->shadowTex);
}

bool Renderer::Init(std::string& error) {
  Impl& r = *impl_;
  if (!r.lit.Link(false, error) || !r.shiny.Link(true, error)) return false;
  const std::string nearHead = "#version 330 core\n", farHead = "#version 330 core\n#define FAR 1\n";
  if (!r.ground.Link((nearHead + kTerrainVertex).c_str(), (nearHead + kTerrainFragment).c_str(), error) ||
      !r.groundFar.Link((farHead + kTerrainVertex).c_str(), (farHead + kTerrainFragment).c_str(), error) ||
      !r.caster.Link(kCasterVertex, kCasterFragment, error) ||
      !r.plant.Link(kPlantVertex, kVertexColorFragment, error) || !r.blob.Link(kBlobVertex, kBlobFragment, error))
    return false;
  r.uLightViewProj = glGetUniformLocation(r.ground.id, "uLightViewProj");
  r.uShadow = glGetUniformLocation(r.ground.id, "uShadow");
  r.uShadowOn = glGetUniformLocation(r.ground.id, "uShadowOn");
  r.sky = LinkProgram(kSkyVertex, kVertexColorFragment, error);
  if (!r.sky) return false;
  r.sun = LinkProgram(kSunVertex, kSunFragment, error);
  if (!r.sun) return false;
  r.skyDome = MakeSkyDome();
  glGenVertexArrays(1, &r.skyVao);
  r.shapes[int(Shape::Box)] = MakeBox();
  r.shapes[int(Shape::Sphere)] = MakeRound(0.5f, 0.f);
  r.shapes[int(Shape::Capsule)] = MakeRound(0.5f, 0.5f);
  r.shapes[int(Shape::Cylinder)] = MakeCylinder();
  r.lowShapes[int(Shape::Box)] = MakeBox();
  r.lowShapes[int(Shape::Sphere)] = MakeRound(0.5f, 0.f, 4, 6);
  r.lowShapes[int(Shape::Capsule)] = MakeRound(0.5f, 0.5f, 4, 6);
  r.lowShapes[int(Shape::Cylinder)] = MakeCylinder(5);
  for (int k = 0; k < kPlantKinds; ++k) r.plants[k] = MakePlantBatch(k);
  glGenVertexArrays(1, &r.blobVao);
  glBindVertexArray(r.blobVao);
  glGenBuffers(1, &r.blobBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, r.blobBuffer);
  FloatAttributes(sizeof(BlobShadow), {4}, 0, 1);
  glBindVertexArray(0);
  r.detail = MakeDetailTexture();
  r.clouds = MakeCloudTexture();
  auto loc = [&](const char* n) { return glGetUniformLocation(r.sky, n); };
  r.uTop = loc("uTop"), r.uHorizon = loc("uHorizon"), r.uToSun = loc("uToSun"), r.uSkySun = loc("uSunColor");
  r.uSkyTime = loc("uTime"), r.uTurn = loc("uTurn");
  r.uClouds = loc("uClouds"), r.uSkyFog = loc("uFogColor");
  r.uSunTurn = glGetUniformLocation(r.sun, "uTurn"), r.uSunTo = glGetUniformLocation(r.sun, "uToSun");
  r.uSunTint = glGetUniformLocation(r.sun, "uSunColor");
  return true;
}

void Renderer::DropTerrainsExcept(const std::vector<uint64_t>& live) {
  for (auto it = impl_->terrains.begin(); it != impl_->terrains.end();) {
    if (std::find(live.begin(), live.end(), it->first) == live.end()) {
      Free(it->second.mesh);
      it = impl_->terrains.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::Draw(const FrameView& view, const std::vector<DrawItem>& items, const std::vector<TerrainItem>& terrains,
                    int width, int height) {
  Impl& r = *impl_;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  const bool shadowed = !terrains.empty() && r.DrawShadowMap(view, items, width, height);
  glViewport(0, 0, width, height);
  glClearColor(view.skyHorizon.r, view.skyHorizon.g, view.skyHorizon.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);

  // Near things first, so the far ones they hide fail the depth test before shading: the
  // creatures, then the plants, then the ground. Closed shapes show only their outside, and a
  // mirrored part (a negative scale) turns its winding around.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  const float* v = view.view.m;
  const float viewDet =
      v[0] * (v[5] * v[10] - v[9] * v[6]) - v[4] * (v[1] * v[10] - v[9] * v[2]) + v[8] * (v[1] * v[6] - v[5] * v[2]);
  const float viewSign = viewDet < 0.f ? -1.f : 1.f;
  r.lit.Begin(view);
  const Frustum itemsFrustum(view.projection * view.view);
  r.DrawItems(r.lit, items, false, viewSign, view, itemsFrustum);
  r.shiny.Begin(view);
  r.DrawItems(r.shiny, items, true, viewSign, view, itemsFrustum);
  // Plant meshes wind counter-clockwise outside, like the shapes; blades carry both windings.
  glFrontFace(viewSign < 0.f ? GL_CW : GL_CCW);
  r.DrawPlants(view);
  glFrontFace(GL_CCW);
  // The ground is seen from either side.
  glDisable(GL_CULL_FACE);

  // The ground in two passes: the pieces near the camera with the detail texture, the rest
  // without it (most of a software renderer's time goes into the ground's pixels).
  const Frustum frustum(view.projection * view.view);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, r.detail);
  for (int pass = 0; pass < 2; ++pass) {
    const WorldProgram& program = pass == 0 ? r.ground : r.groundFar;
    program.Begin(view);
    if (pass == 0) {
      glUniform1i(r.uShadowOn, shadowed ? 1 : 0);
      glUniformMatrix4fv(r.uLightViewProj, 1, GL_FALSE, r.lightViewProj.m);
      glUniform1i(r.uShadow, 1);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, shadowed ? r.shadowTex : 0);
      glActiveTexture(GL_TEXTURE0);
    }
    for (const TerrainItem& t : terrains) {
      auto it = r.terrains.find(t.id);
      if (it == r.terrains.end()) it = r.terrains.emplace(t.id, MakeTerrain(t)).first;
      glUniformMatrix4fv(program.uModel, 1, GL_FALSE, t.model.m);
      glBindVertexArray(it->second.mesh.vao);
      for (const TerrainMesh::Piece& piece : it->second.pieces) {
        const Vector3 c = t.model.MultiplyPoint(piece.centre);
        const Vector3 d = c - view.cameraPosition;
        const float reach = (view.fog ? view.fogEnd : 1e6f) + piece.radius;
        const float flat2 = d.x * d.x + d.z * d.z;
        if (flat2 > reach * reach || !frustum.Sees(c.x, c.y, c.z, piece.radius)) continue;
        const float grain = view.grainReach + piece.radius;
        if ((view.grainReach > 0.f && flat2 < grain * grain) != (pass == 0)) continue;
        // Whole pieces past this are coarse: there a triangle of the fine grid covers a few
        // pixels, and a software renderer pays for each triangle as for many pixels.
        const float fine = kFineGround + piece.radius;
        const bool coarse = pass == 1 && flat2 > fine * fine;
        glDrawElements(GL_TRIANGLES, coarse ? piece.coarseCount : piece.count, GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(size_t(coarse ? piece.coarseFirst : piece.first) * sizeof(uint32_t)));
      }
    }
  }
  r.DrawBlobs(view);
  if (view.flatShadows && !terrains.empty()) r.DrawFlatShadows(view, items, terrains.front());
  // The sky last, where the depth buffer is still clear, so its pixels are shaded once.
  r.DrawSky(view);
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

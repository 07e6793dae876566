/*
 * Builds low-poly plant and stone meshes from four primitives: tubes for trunks, blobs for foliage
 * and rocks, strips for fronds and single blades for grass. BuildPlantMesh chooses sizes, colours
 * and sway by kind, and a Builder appends each piece to the same mesh. Y is up with the ground
 * near 0, and the base of a standing plant sways least.
 */
#include "frontend/world_plants.h"

#include <cmath>

#include "platform/core/math.h"
#include "platform/render/jungle.h"

namespace frontend {
using engine::Vector3;
using engine::jungle::Plant;

namespace {

struct Rgb {
  float r, g, b;
};

// Holds a reference to the mesh it fills, so the mesh must outlive it. Indices count from the
// start of the whole mesh, which lets pieces be added in any order.
class Builder {
 public:
  explicit Builder(PlantMesh& m) : m_(m) {}

  // Normals may come in at any length but not zero, since they are normalised here.
  uint32_t Vertex(Vector3 p, Vector3 n, Rgb c, float sway) {
    n = n.normalized();
    m_.vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {c.r, c.g, c.b}, sway});
    return uint32_t(m_.vertices.size() - 1);
  }
  void Tri(uint32_t a, uint32_t b, uint32_t c) { m_.indices.insert(m_.indices.end(), {a, b, c}); }

  // A tapering tube from `a` to `b`, closed at the top.
  void Tube(Vector3 a, Vector3 b, float ra, float rb, int sides, Rgb c, float swayA, float swayB) {
    const Vector3 axis = (b - a).normalized();
    // The helper direction must not run along the axis, or the cross product vanishes. An upright
    // trunk (axis.y = 1) takes right, a lying log (axis.y about 0.005) takes up.
    Vector3 u = Vector3::Cross(axis, std::fabs(axis.y) < 0.9f ? Vector3::up() : Vector3::right()).normalized();
    const Vector3 v = Vector3::Cross(axis, u);
    const uint32_t base = uint32_t(m_.vertices.size());
    // One column more than there are sides: the last repeats the first, so the side loop can use k
    // + 2 and k + 3 without wrapping. Six sides give 14 ring vertices, a cap centre and 18
    // triangles.
    for (int i = 0; i <= sides; ++i) {
      const float t = 2.f * engine::kPi * float(i) / float(sides);
      const Vector3 dir = u * std::cos(t) + v * std::sin(t);
      Vertex(a + dir * ra, dir, c, swayA);
      Vertex(b + dir * rb, dir, {c.r * 0.85f, c.g * 0.85f, c.b * 0.85f}, swayB);
    }
    for (int i = 0; i < sides; ++i) {
      const uint32_t k = base + uint32_t(i) * 2;
      Tri(k, k + 2, k + 1);
      Tri(k + 1, k + 2, k + 3);
    }
    // The cap's centre faces along the axis while the rim keeps its outward normals. The end at
    // `a` stays open.
    const uint32_t top = Vertex(b, axis, c, swayB);
    for (int i = 0; i < sides; ++i) Tri(base + uint32_t(i) * 2 + 1, base + uint32_t(i) * 2 + 3, top);
  }

  // A lumpy blob (an octahedron split once, pushed out to an ellipsoid and jittered).
  void Blob(Vector3 centre, Vector3 radii, Rgb c, float sway, uint32_t seed, float jitter) {
    static const Vector3 corners[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const int faces[8][3] = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0},
                                    {4, 3, 0}, {1, 3, 4}, {5, 3, 1}, {0, 3, 5}};
    // The 18 distinct points (6 corners, 12 edge middles) are shared between faces: vertices
    // are what a software renderer pays for most.
    std::vector<std::pair<Vector3, uint32_t>> made;
    // Returns the index of a point on the octahedron, making its vertex on first use. The search
    // compares points as they were before normalising and jitter, so neighbouring faces meet at
    // the same vertex and no cracks open.
    auto place = [&](Vector3 d) {
      for (const auto& [key, index] : made)
        if ((key - d).sqrMagnitude() < 1e-6f) return index;
      const Vector3 key = d;
      d = d.normalized();
      const float k = 1.f + jitter * engine::jungle::Noise(d.x * 2.3f + d.y * 1.7f, d.z * 2.9f - d.y, seed);
      const Vector3 p{centre.x + d.x * radii.x * k, centre.y + d.y * radii.y * k, centre.z + d.z * radii.z * k};
      // Lower faces are in the blob's own shade.
      const float shade = 0.8f + 0.2f * d.y;
      // Dividing by the radii gives an ellipsoid's normal, which a flattened blob needs to be lit
      // as flat. Sway runs from 0.6 of the given value at the bottom to all of it at the top.
      const uint32_t index =
          Vertex(p, {d.x / radii.x, d.y / radii.y, d.z / radii.z}, {c.r * shade, c.g * shade, c.b * shade},
                 sway * (0.6f + 0.4f * (d.y * 0.5f + 0.5f)));
      made.push_back({key, index});
      return index;
    };
    // Each face becomes four triangles wound the same way as the face: 32 in all, on 18 vertices.
    for (const auto& f : faces) {
      const Vector3 a = corners[f[0]], b = corners[f[1]], d = corners[f[2]];
      const Vector3 ab = (a + b) * 0.5f, bd = (b + d) * 0.5f, da = (d + a) * 0.5f;
      const uint32_t ia = place(a), ib = place(b), id = place(d), iab = place(ab), ibd = place(bd), ida = place(da);
      Tri(ia, iab, ida);
      Tri(iab, ib, ibd);
      Tri(ida, ibd, id);
      Tri(iab, ibd, ida);
    }
  }

  // A leaf or frond: a strip from `root` along `dir`, arching up then drooping, facing up (the
  // camera is above it nearly always; culling its underside halves its cost). Lit as if facing
  // up whatever its curve.
  void Frond(Vector3 root, Vector3 dir, float length, float width, float lift, float droop, int segments, Rgb c,
             float swayRoot) {
    // Only the horizontal part of `dir` counts, so a vertical one would leave no direction to
    // follow.
    dir = Vector3{dir.x, 0, dir.z}.normalized();
    const Vector3 side = Vector3::Cross(Vector3::up(), dir).normalized();
    uint32_t prevL = 0, prevR = 0;
    for (int i = 0; i <= segments; ++i) {
      const float t = float(i) / float(segments);
      // For a palm (lift 0.7, droop 2.1) the strip is about 0.18 above its root a third of the way
      // along and 1.43 below it at the tip.
      const float y = lift * std::sin(t * engine::kPi * 0.6f) - droop * t * t;
      const Vector3 p = root + dir * (length * t) + Vector3{0, y, 0};
      // Half the strip's width: about 0.45 of `width` at the root, and zero at t = 1, where both
      // edges meet in a point.
      const float w = width * std::sin(engine::kPi * (0.15f + 0.85f * t)) * (1.f - 0.3f * t);
      const float sway = swayRoot + (1.f - swayRoot) * t;
      const Rgb tint{c.r * (0.8f + 0.3f * t), c.g * (0.8f + 0.3f * t), c.b * (0.8f + 0.3f * t)};
      const Vector3 n = Vector3::up() * 0.8f + dir * -0.2f;
      const uint32_t l = Vertex(p + side * w, n, tint, sway), r = Vertex(p - side * w, n, tint, sway);
      if (i > 0) {
        Tri(prevL, prevR, l);
        Tri(prevR, r, l);
      }
      prevL = l;
      prevR = r;
    }
  }

  // A flat blade from `root`, leaning along `dir`, with both sides.
  void Blade(Vector3 root, Vector3 dir, float height, float width, Rgb base, Rgb tip) {
    // `width` is measured from the centre line to each edge. `dir` should be horizontal and of
    // unit length, as the tip leans out by 0.45 of the height.
    const Vector3 side = Vector3::Cross(Vector3::up(), dir).normalized() * width;
    const Vector3 top = root + Vector3::up() * height + dir * (height * 0.45f);
    const uint32_t a = Vertex(root + side, Vector3::up(), base, 0), b = Vertex(root - side, Vector3::up(), base, 0);
    const uint32_t t = Vertex(top, Vector3::up(), tip, 1);
    // The same three vertices wound both ways, so the blade survives back-face culling from either
    // side without extra vertices.
    Tri(a, b, t);
    Tri(b, a, t);
  }

 private:
  PlantMesh& m_;
};

Vector3 Around(float angle) { return {std::cos(angle), 0, std::sin(angle)}; }

}  // namespace

// A kind without a case, Count included, gives an empty mesh with radius 1. Each radius is set by
// hand, so enlarging a shape means checking that it still fits.
PlantMesh BuildPlantMesh(int kind) {
  PlantMesh m;
  Builder b(m);
  const Rgb bark{0.36f, 0.26f, 0.17f}, leaf{0.2f, 0.42f, 0.14f}, deep{0.13f, 0.32f, 0.12f};
  switch (Plant(kind)) {
    case Plant::Tree:
      // The trunk starts below the ground, which hides its open lower end.
      b.Tube({0, -0.3f, 0}, {0, 6.2f, 0}, 0.42f, 0.22f, 6, bark, 0, 0.25f);
      b.Tube({0, 4.2f, 0}, {1.3f, 5.6f, 0.4f}, 0.16f, 0.08f, 4, bark, 0.15f, 0.35f);
      b.Blob({0, 7.0f, 0}, {2.8f, 2.0f, 2.8f}, deep, 0.45f, 3, 0.22f);
      b.Blob({1.4f, 6.0f, 0.5f}, {1.9f, 1.4f, 1.9f}, leaf, 0.5f, 5, 0.25f);
      m.radius = 8.5f;
      break;
    case Plant::Palm: {
      // A trunk that leans and curves, in four pieces.
      Vector3 at{0, -0.3f, 0};
      // Each piece starts with the radius and sway the last one ended with, so the joints match.
      // The crown ends up at x = 2.12, y = 6.9.
      for (int i = 0; i < 4; ++i) {
        const Vector3 next = at + Vector3{0.35f + 0.12f * float(i), 1.8f, 0};
        b.Tube(at, next, 0.3f - 0.04f * float(i), 0.26f - 0.04f * float(i), 5, {0.5f, 0.4f, 0.27f},
               0.1f * float(i) / 4.f, 0.1f * float(i + 1) / 4.f);
        at = next;
      }
      // Seven steps of 0.9 radians make 6.3, just about a full turn, so the fronds are evenly
      // spread.
      for (int i = 0; i < 7; ++i)
        b.Frond(at, Around(float(i) * 0.9f), 3.4f, 0.45f, 0.7f, 2.1f, 3, {0.26f, 0.55f, 0.18f}, 0.3f);
      m.radius = 9.f;
      break;
    }
    case Plant::Fern:
      for (int i = 0; i < 7; ++i)
        b.Frond({0, 0.02f, 0}, Around(float(i) * 0.9f + 0.3f), 1.3f, 0.22f, 0.55f, 0.55f, 2, {0.24f, 0.5f, 0.16f}, 0.f);
      m.radius = 1.6f;
      break;
    case Plant::Bush:
      b.Blob({0, 0.55f, 0}, {1.0f, 0.75f, 1.0f}, deep, 0.25f, 11, 0.3f);
      b.Blob({0.7f, 0.4f, 0.3f}, {0.7f, 0.55f, 0.7f}, leaf, 0.3f, 13, 0.3f);
      m.radius = 1.8f;
      break;
    case Plant::Grass:
      // Heights cycle through 0.45, 0.53 and 0.61. The tallest tip lies about 0.72 from the base,
      // inside the radius of 0.8.
      for (int i = 0; i < 5; ++i) {
        const Vector3 d = Around(float(i) * 1.3f);
        b.Blade(d * 0.1f, d, 0.45f + 0.08f * float(i % 3), 0.05f, {0.22f, 0.4f, 0.12f}, {0.55f, 0.7f, 0.28f});
      }
      m.radius = 0.8f;
      break;
    case Plant::Log:
      b.Tube({-2.f, 0.3f, 0}, {2.f, 0.32f, 0}, 0.38f, 0.34f, 7, {0.4f, 0.3f, 0.2f}, 0, 0);
      b.Blob({0.6f, 0.62f, 0}, {0.9f, 0.12f, 0.3f}, {0.3f, 0.45f, 0.16f}, 0, 17, 0.2f);  // moss on top
      m.radius = 2.4f;
      break;
    case Plant::Rock:
      // Centred low, so that about a third of the stone's height is below the ground before
      // jitter.
      b.Blob({0, 0.25f, 0}, {1.1f, 0.75f, 0.9f}, {0.45f, 0.44f, 0.41f}, 0, 19, 0.3f);
      m.radius = 1.5f;
      break;
    case Plant::Count: break;
  }
  return m;
}

}  // namespace frontend

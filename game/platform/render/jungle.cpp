/*
 * Makes terrain heights and plant spots from a seed and a layout of clearings, paths and a raised
 * rim. Random values come from hashing cell coordinates with the seed, so no state passes between
 * calls and the order of evaluation does not matter. Heights and plants measure open ground and
 * rim with the same Layout methods, which keeps plants off the ground that was levelled. Positions
 * are relative to the middle of the layout.
 */
#include "platform/render/jungle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::jungle {
namespace {

// Coordinates are made unsigned first, so negative cells and overflowing products wrap in a
// defined way.
uint32_t Hash(int32_t x, int32_t z, uint32_t seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(z) * 668265263u + seed * 2246822519u + 0x9e3779b9u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  h *= 2246822519u;
  return h ^ (h >> 13);
}

float Unit(uint32_t h) { return float(h >> 8) * (1.f / 16777216.f); }

// The edges must differ, or this divides by zero; callers see to that. A quarter of the way gives
// 0.156, halfway 0.5.
float Smooth01(float edge0, float edge1, float v) {
  float t = Mathf::Clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3.f - 2.f * t);
}

}  // namespace

float Noise(float x, float z, uint32_t seed) {
  // Floor, not a cast, so negative positions fall in the right cell: -0.25 lies in cell -1 at
  // 0.75.
  const float fx = std::floor(x), fz = std::floor(z);
  const int32_t ix = int32_t(fx), iz = int32_t(fz);
  float u = x - fx, v = z - fz;
  // Flattens the slope to zero at lattice lines, so neighbouring cells join without a crease.
  u = u * u * (3.f - 2.f * u);
  v = v * v * (3.f - 2.f * v);
  auto at = [&](int32_t a, int32_t b) { return Unit(Hash(a, b, seed)) * 2.f - 1.f; };
  const float a = at(ix, iz), b = at(ix + 1, iz), c = at(ix, iz + 1), d = at(ix + 1, iz + 1);
  return (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
}

float Fbm(float x, float z, uint32_t seed, int octaves) {
  float sum = 0, amp = 1, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * Noise(x, z, seed + uint32_t(i) * 101u);
    norm += amp;
    amp *= 0.5f;
    // Turned and stretched a little each octave, so the lattice never lines up.
    const float nx = x * 1.6f - z * 1.2f, nz = x * 1.2f + z * 1.6f;
    // Both new coordinates had to be worked out from the old pair first. The turn also doubles the
    // scale (1.6² + 1.2² = 4), and the offset keeps the octaves from sharing a lattice point at
    // the origin.
    x = nx + 17.3f;
    z = nz - 9.1f;
  }
  // Dividing by the summed weights, 1.75 for three octaves, keeps the result within -1 to 1.
  return norm > 0 ? sum / norm : 0.f;
}

// Signed distance to the nearest open edge, negative inside. For a clearing of radius 10 at the
// origin, x = 13 gives 3 and x = 4 gives -6. With no features it is the largest float.
float Layout::OpenDistance(float x, float z) const {
  float best = std::numeric_limits<float>::max();
  for (const Vector3& c : clearings) best = std::min(best, std::hypot(x - c.x, z - c.y) - c.z);
  for (const auto& path : paths) {
    for (size_t i = 0; i + 1 < path.size(); ++i) {
      const Vector3 &a = path[i], &b = path[i + 1];
      const float abx = b.x - a.x, abz = b.y - a.y;
      const float len2 = abx * abx + abz * abz;
      // The nearest point on the segment, as a fraction of its length; two equal points would
      // divide by zero, so they use the first. The half width is blended by the same fraction: 2
      // and 4 give 3 midway.
      float t = len2 > 0 ? ((x - a.x) * abx + (z - a.y) * abz) / len2 : 0.f;
      t = Mathf::Clamp01(t);
      const float px = a.x + abx * t - x, pz = a.y + abz * t - z;
      best = std::min(best, std::sqrt(px * px + pz * pz) - (a.z + (b.z - a.z) * t));
    }
    // A single point makes no segment, so it counts as a round clearing.
    if (path.size() == 1) best = std::min(best, std::hypot(x - path[0].x, z - path[0].y) - path[0].z);
  }
  return best;
}

float Layout::OpenMask(float x, float z) const {
  if (clearings.empty() && paths.empty()) return 0.f;
  // Full inside open ground, fading outward: with blend 10, a point 5 units outside gets 0.5. The
  // floor of 0.01 keeps the two edges apart when blend is 0.
  return 1.f - Smooth01(0.f, std::max(blend, 0.01f), OpenDistance(x, z));
}

float Layout::RimMask(float x, float z) const {
  if (rim <= 0.f) return 0.f;
  // Distance to the nearest border, negative beyond it, where the mask is 1.
  const float edge = std::min(size.x * 0.5f - std::fabs(x), size.z * 0.5f - std::fabs(z));
  return 1.f - Smooth01(0.f, rim, edge);
}

void GenerateHeights(std::vector<float>& out, int n, const Layout& layout, uint32_t seed, float hilliness,
                     float level) {
  out.assign(size_t(n) * size_t(n), 0.f);
  level = Mathf::Clamp01(level);
  const float swing = 0.5f * Mathf::Clamp01(hilliness);
  for (int iz = 0; iz < n; ++iz)
    for (int ix = 0; ix < n; ++ix) {
      const float x = float(ix) / float(n - 1) * layout.size.x - layout.size.x * 0.5f;
      const float z = float(iz) / float(n - 1) * layout.size.z - layout.size.z * 0.5f;
      // Broad rolling ground, with ridges folded in for steeper, rockier crests.
      const float broad = Fbm(x / 70.f, z / 70.f, seed, 4);
      // Highest where the noise crosses zero, which draws narrow crests; squaring it below
      // sharpens them.
      const float ridge = 1.f - std::fabs(Fbm(x / 38.f, z / 38.f, seed ^ 0x51edu, 3));
      float h = level + swing * (0.75f * broad + 0.45f * (ridge * ridge - 0.45f));
      h += (level - h) * layout.OpenMask(x, z);
      const float rim = layout.RimMask(x, z);
      // Comes after the levelling, so the rim rises even across a clearing that reaches the
      // border. The max means it only lifts: at level 0.5, flat ground goes to 0.85 under a full
      // mask.
      h += (std::max(h, level + 0.35f) - h) * rim;
      out[size_t(iz) * size_t(n) + size_t(ix)] = Mathf::Clamp01(h) * layout.size.y;
    }
}

float Clearance(Plant kind) {
  switch (kind) {
    case Plant::Tree: return 4.f;
    case Plant::Palm: return 3.f;
    case Plant::Log: return 4.5f;
    case Plant::Bush: return 2.f;
    case Plant::Rock: return 2.f;
    case Plant::Fern: return 1.2f;
    case Plant::Grass: return 0.6f;
    case Plant::Count: break;
  }
  return 4.f;
}

std::vector<PlantSpot> PlaceVegetation(const Layout& layout, uint32_t seed) {
  struct Kind {
    Plant plant;
    float cell;       // one candidate per cell of this side, jittered inside it
    float chance;     // of a candidate in the open jungle
    float rimChance;  // of a candidate in the forested rim
    float minScale, maxScale;
  };
  // Trees and palms thin out near open ground so clearings read as clearings; the undergrowth
  // crowds the edges instead.
  const Kind kinds[] = {
      {Plant::Tree, 9.f, 0.75f, 1.f, 0.8f, 1.35f},   {Plant::Palm, 11.f, 0.55f, 0.5f, 0.8f, 1.2f},
      {Plant::Fern, 5.f, 0.5f, 0.6f, 0.7f, 1.3f},    {Plant::Bush, 6.f, 0.45f, 0.7f, 0.7f, 1.4f},
      {Plant::Grass, 3.2f, 0.55f, 0.2f, 0.7f, 1.3f}, {Plant::Log, 26.f, 0.5f, 0.3f, 0.8f, 1.3f},
      {Plant::Rock, 16.f, 0.5f, 0.4f, 0.6f, 1.6f},
  };
  std::vector<PlantSpot> spots;
  const float hx = layout.size.x * 0.5f, hz = layout.size.z * 0.5f;
  for (const Kind& k : kinds) {
    // Each kind gets its own seed, and small offsets from it give separate draws for position,
    // chance, scale, yaw and rank.
    const uint32_t kseed = seed * 7919u + uint32_t(k.plant) * 104729u;
    const int nx = int(std::ceil(layout.size.x / k.cell)), nz = int(std::ceil(layout.size.z / k.cell));
    for (int cz = 0; cz < nz; ++cz)
      for (int cx = 0; cx < nx; ++cx) {
        const uint32_t h = Hash(cx, cz, kseed);
        const float x = -hx + (float(cx) + Unit(h)) * k.cell;
        const float z = -hz + (float(cz) + Unit(Hash(cx, cz, kseed + 1u))) * k.cell;
        // Rounding up lets the last cells stick out: 100 units in cells of 9 take 12 cells,
        // reaching 108.
        if (std::fabs(x) > hx - 0.5f || std::fabs(z) > hz - 0.5f) continue;
        const float open = layout.OpenDistance(x, z);
        if (open < Clearance(k.plant)) continue;
        // Patchy growth: groves and glades rather than an even lawn of plants.
        const float patch = 0.5f + 0.5f * Fbm(x / 25.f, z / 25.f, kseed + 7u, 2);
        const float rim = layout.RimMask(x, z);
        // The patch factor runs from 0.4 to 1.6, so a tree's 0.75 becomes 0.3 to 1.2; from 1 up,
        // the draw below is sure to pass.
        float chance = k.chance * (0.4f + 1.2f * patch);
        chance += (k.rimChance - chance) * rim;
        // Applied after the rim blend, so trees thin out near open ground there too. A palm 5.5
        // units away keeps half its chance.
        if (k.plant == Plant::Tree || k.plant == Plant::Palm) chance *= Smooth01(Clearance(k.plant), 8.f, open);
        if (Unit(Hash(cx, cz, kseed + 2u)) >= chance) continue;
        PlantSpot s;
        s.kind = k.plant;
        s.x = x;
        s.z = z;
        s.scale = k.minScale + (k.maxScale - k.minScale) * Unit(Hash(cx, cz, kseed + 3u));
        s.yaw = Unit(Hash(cx, cz, kseed + 4u)) * 2.f * kPi;
        // The rim's forest stays whole at any density: it closes the world.
        s.rank = rim > 0.5f && k.plant == Plant::Tree ? 0.f : Unit(Hash(cx, cz, kseed + 5u));
        spots.push_back(s);
      }
  }
  return spots;
}

}  // namespace engine::jungle

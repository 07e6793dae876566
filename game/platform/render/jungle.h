#pragma once
// The jungle's ground and plants, made from a seed and a few hand-placed features: clearings
// (level discs where quests happen) and paths (level bands between them). Everything here is a
// pure function of its inputs, so the collision world, the drawn terrain and the plants agree,
// and a seed always gives the same jungle. Coordinates are metres about the terrain's middle.

#include <cstdint>
#include <vector>

#include "platform/core/math.h"

namespace engine::jungle {

struct Layout {
  std::vector<Vector3> clearings;           // x, z, radius
  std::vector<std::vector<Vector3>> paths;  // each a polyline of x, z, half width
  float blend = 10.f;                       // metres over which open ground rises into the hills
  float rim = 0.f;                          // metres of rising, forested border inside each edge
  Vector3 size{100, 8, 100};                // the terrain's width, height range and length

  bool empty() const { return clearings.empty() && paths.empty() && rim <= 0.f; }
  // Metres from (x, z) to the nearest clearing or path, negative inside one.
  float OpenDistance(float x, float z) const;
  // 1 on a clearing or path, falling smoothly to 0 at `blend` metres from it.
  float OpenMask(float x, float z) const;
  // 0 in the playable middle, rising to 1 at the terrain's edges over `rim` metres.
  float RimMask(float x, float z) const;
};

// Smooth value noise in -1..1 with features about one unit apart; Fbm adds octaves.
float Noise(float x, float z, uint32_t seed);
float Fbm(float x, float z, uint32_t seed, int octaves);

// Heights in world units above the terrain's corner, n * n samples in rows along z. Open ground
// sits exactly at `level` (0..1 of size.y); hills rise and fall around it by up to half of
// `hilliness` of the range, and the rim climbs towards the top.
void GenerateHeights(std::vector<float>& out, int n, const Layout& layout, uint32_t seed, float hilliness, float level);

enum class Plant : uint8_t { Tree, Palm, Fern, Bush, Grass, Log, Rock, Count };

struct PlantSpot {
  Plant kind = Plant::Tree;
  float x = 0, z = 0;  // about the terrain's middle
  float scale = 1;     // the kind's size multiplier
  float yaw = 0;       // radians
  float rank = 0;      // 0..1: drawn when below the vegetation density, so thinning keeps the same plants
};

// Metres every plant of `kind` keeps from open ground: trunks further, tufts close to the edge.
float Clearance(Plant kind);

// Where the plants grow. Every spot keeps its kind's clearance off clearings and paths; the rim
// is forest. Sorted by kind.
std::vector<PlantSpot> PlaceVegetation(const Layout& layout, uint32_t seed);

}  // namespace engine::jungle

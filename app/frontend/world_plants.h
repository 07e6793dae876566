#pragma once
// Low-poly meshes of the jungle's plants and stones, one per kind, built in code. A few dozen
// triangles each: a software renderer draws thousands of them a frame.

#include <cstdint>
#include <vector>

namespace frontend {

struct PlantVertex {
  float p[3], n[3], c[3];
  float sway;  // 0 where it is rooted, up to 1 at the tips that the wind moves most
};

struct PlantMesh {
  std::vector<PlantVertex> vertices;
  std::vector<uint32_t> indices;
  float radius = 1;  // of a sphere about the base that holds it, at scale 1, for culling
};

// The mesh of a kind, by engine::jungle::Plant's order.
PlantMesh BuildPlantMesh(int kind);

}  // namespace frontend

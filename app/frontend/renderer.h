#pragma once
// The world renderer: lit, fogged primitives, a textured heightfield terrain, instanced plants
// that sway in the wind, blob shadows, and a sky with a sun and clouds, in OpenGL 3.3 core
// through epoxy. It draws what the scene view collects; it knows no game classes.
//
// It is built for software renderers (llvmpipe on two cores): light is computed per vertex,
// plants are one instanced draw per kind after culling, and every full-screen pass is shaded
// only where nothing nearer was drawn.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace frontend {

enum class Shape { Box, Sphere, Capsule, Cylinder };
enum class Surface { Matte, Shiny, Emissive };

struct DrawItem {
  Shape shape = Shape::Box;
  engine::Matrix4x4 model;
  engine::Color color;
  Surface surface = Surface::Matte;
};

// A heightfield mesh, identified by its owner so it is built once.
struct TerrainItem {
  uint64_t id = 0;
  engine::Matrix4x4 model;                      // places the grid (x and z from 0 to size, y in world units)
  int resolution = 0;                           // samples per side
  engine::Vector3 size;                         // width, height scale, length
  const std::vector<float>* heights = nullptr;  // resolution * resolution, 0..1, rows along z
  engine::Color color{0.32f, 0.5f, 0.22f, 1};
  // Optional, 4 per sample: the ground's colour and how rocky it is (0 soft, 1 bare), which
  // picks the detail texture's channel. Without them the terrain takes `color`.
  const std::vector<float>* colors = nullptr;
};

// One plant or stone: where it stands, its size, its turn and its place in the wind's cycle.
struct PlantInstance {
  float x = 0, y = 0, z = 0, scale = 1, yaw = 0, phase = 0;
};
constexpr int kPlantKinds = 7;

// A soft dark disc on the ground under a creature or prop.
struct BlobShadow {
  engine::Vector3 position;  // on the ground
  float radius = 0.5f;
};

struct FrameView {
  engine::Matrix4x4 view;
  engine::Matrix4x4 projection;
  engine::Vector3 cameraPosition;
  engine::Color skyTop{0.35f, 0.6f, 0.95f, 1}, skyHorizon{0.75f, 0.87f, 0.95f, 1};
  engine::Color fogColor{0.7f, 0.82f, 0.9f, 1};
  bool fog = true;
  float fogStart = 30, fogEnd = 220;
  engine::Vector3 sunDirection{-0.4f, -1.f, -0.3f};  // the way the light travels
  engine::Color sunColor{1, 0.97f, 0.9f, 1};
  float ambient = 0.35f;
  float time = 0;  // seconds, for the wind and the clouds
  // The world's dressing: plants by kind (none when there is no jungle) and blob shadows.
  uint64_t plantsId = 0;                               // changes when the plants do
  const std::vector<PlantInstance>* plants = nullptr;  // kPlantKinds vectors
  std::vector<BlobShadow> blobs;
  // A real shadow map of the models onto the ground near the camera, this many texels a side;
  // 0 leaves the blobs alone.
  int shadowMap = 0;
  // Instead of the map, the models' own shapes laid flat on the ground along the sunlight: the
  // same outlines for a fraction of the cost, exact on level ground.
  bool flatShadows = false;
  // Ground pieces nearer than this (metres past their own size) show the grain texture; 0 for none.
  float grainReach = 6.f;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Needs a current OpenGL 3.3 context. False with `error` when the shaders do not build.
  bool Init(std::string& error);
  void Draw(const FrameView& view, const std::vector<DrawItem>& items, const std::vector<TerrainItem>& terrains,
            int width, int height);
  // Forgets cached terrain meshes whose owners are gone (call after a scene change).
  void DropTerrainsExcept(const std::vector<uint64_t>& live);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads the back buffer and writes it as a PNG. False with `error` when the file cannot be written.
bool SavePng(const std::string& path, int width, int height, std::string& error);
// Reads the back buffer as RGBA rows from the top.
std::vector<uint8_t> ReadPixels(int width, int height);

}  // namespace frontend

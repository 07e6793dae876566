#pragma once
// Turns the world into what the renderer draws: the main camera's view, the sky of the scene, the
// models of active objects and the terrain.

#include <vector>

#include "frontend/renderer.h"

namespace frontend {

void CollectScene(int width, int height, FrameView& view, std::vector<DrawItem>& items,
                  std::vector<TerrainItem>& terrains);

}  // namespace frontend

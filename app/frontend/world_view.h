#pragma once
// Dresses a collected frame with the world around the creatures: the ground's colours, the
// jungle's plants, blob shadows under every model, the wind's clock and the player's draw
// distance.

#include <vector>

#include "frontend/renderer.h"

namespace frontend {

void DressWorld(FrameView& view, std::vector<TerrainItem>& terrains);

}  // namespace frontend

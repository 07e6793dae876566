#pragma once
// Draws the minimap and the off-screen indicators over the world.

namespace frontend {

void DrawMap(int width, int height);

}  // namespace frontend

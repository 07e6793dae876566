#pragma once
// Draws the game's interface model with Dear ImGui: canvases, panels, texts, buttons and images,
// the immediate-mode drawing, indicators, the minimap and the full-screen ad, and the frame-time
// overlay.

#include <vector>

namespace frontend {

void DrawInterface(int width, int height);
void DrawPausedNotice(int width, int height);
void DrawFrameOverlay(const std::vector<float>& frameMs, bool vsync);

}  // namespace frontend

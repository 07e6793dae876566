#include "frontend/interface_view.h"

#include <imgui.h>

#include <algorithm>
#include <numeric>

namespace frontend {

void DrawInterface(int, int) {}

void DrawPausedNotice(int width, int height) {
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled(ImVec2(0, 0), ImVec2(float(width), float(height)), IM_COL32(0, 0, 0, 90));
  const char* text = "Paused - click the window to go on";
  ImVec2 size = ImGui::CalcTextSize(text);
  dl->AddText(ImVec2((float(width) - size.x) / 2, (float(height) - size.y) / 2), IM_COL32(255, 255, 255, 255), text);
}

void DrawFrameOverlay(const std::vector<float>& ms, bool vsync) {
  ImGui::SetNextWindowPos(ImVec2(10, 10));
  ImGui::SetNextWindowBgAlpha(0.6f);
  ImGui::Begin("##frames", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs);
  float avg = ms.empty() ? 0.f : std::accumulate(ms.begin(), ms.end(), 0.f) / float(ms.size());
  float worst = ms.empty() ? 0.f : *std::max_element(ms.begin(), ms.end());
  ImGui::Text("frame %.2f ms (worst %.2f), %s", avg, worst, vsync ? "vsync" : "paced to 60 fps");
  if (!ms.empty()) ImGui::PlotLines("##ms", ms.data(), int(ms.size()), 0, nullptr, 0.f, 33.f, ImVec2(240, 50));
  ImGui::End();
}

}  // namespace frontend

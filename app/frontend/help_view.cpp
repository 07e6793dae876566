#include "frontend/help_view.h"

#include <imgui.h>

#include <algorithm>

#include "services/key_help.h"

namespace frontend {

void DrawHelp(int width, int height) {
  if (!KeyHelp::shown) return;
  const float w = std::min(float(width) - 40.f, 900.f), h = std::min(float(height) - 40.f, 460.f);
  ImGui::SetNextWindowPos(ImVec2((float(width) - w) / 2, (float(height) - h) / 2));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::SetNextWindowBgAlpha(0.93f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18, 14));
  ImGui::Begin("Controls##help", nullptr,
               ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);
  ImGui::SetWindowFontScale(1.2f);
  // Keyboard on the left, the rest on the right: the keyboard list is as long as the others together.
  if (ImGui::BeginTable("##bindings", 2, ImGuiTableFlags_SizingStretchSame)) {
    ImGui::TableNextRow();
    for (int column = 0; column < 2; ++column) {
      ImGui::TableSetColumnIndex(column);
      HelpDevice last = HelpDevice(-1);
      for (const KeyBinding& b : KeyHelp::Bindings()) {
        if ((b.device == HelpDevice::Keyboard) != (column == 0)) continue;
        if (b.device != last) {
          if (int(last) >= 0) ImGui::Spacing();
          ImGui::TextColored(ImVec4(0.55f, 0.85f, 0.55f, 1.f), "%s", KeyHelp::DeviceName(b.device));
          ImGui::Separator();
          last = b.device;
        }
        ImGui::TextColored(ImVec4(1.f, 0.86f, 0.45f, 1.f), "%s", b.input);
        ImGui::SameLine(column == 0 ? 170.f : 230.f);
        ImGui::TextUnformatted(b.action);
      }
    }
    ImGui::EndTable();
  }
  ImGui::SetCursorPosY(h - 48.f);
  ImGui::Separator();
  ImGui::TextDisabled("F1 shows and hides this help.");
  ImGui::SameLine(w - 120.f);
  if (ImGui::Button("Close", ImVec2(90, 0))) KeyHelp::shown = false;
  ImGui::End();
  ImGui::PopStyleVar(2);
}

}  // namespace frontend

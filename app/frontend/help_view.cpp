/*
 * Draws the list of controls as a centred ImGui window, built afresh on each call from the
 * bindings in KeyHelp. The bindings are first sorted into two lists of lines, then laid out row by
 * row in a four-column table. It has to run inside an ImGui frame, and the only state it changes
 * for later calls is KeyHelp::shown.
 */
#include "frontend/help_view.h"

#include <imgui.h>

#include <algorithm>
#include <vector>

#include "services/key_help.h"

namespace frontend {

void DrawHelp(int width, int height) {
  if (!KeyHelp::shown) return;
  // Keeps a margin of 20 pixels a side up to a size limit: an 800 by 600 window gives w = 760 and
  // h = 460.
  const float w = std::min(float(width) - 40.f, 1000.f), h = std::min(float(height) - 40.f, 460.f);
  ImGui::SetNextWindowPos(ImVec2((float(width) - w) / 2, (float(height) - h) / 2));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::SetNextWindowBgAlpha(0.93f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18, 14));
  ImGui::Begin("Controls##help", nullptr,
               ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);
  ImGui::SetWindowFontScale(width >= 1200 ? 1.2f : 1.f);
  // Keyboard on the left, the rest on the right (the keyboard list is as long as the others
  // together): each side is a list of lines, a device's name above its bindings.
  struct Line {
    const char* input;
    const char* action;  // null for a device's name
  };
  std::vector<Line> sides[2];
  // Starts at -1 so that the first binding gets a heading. Headings follow a change of device, so
  // a device's bindings must stand together in the list.
  HelpDevice last = HelpDevice(-1);
  for (const KeyBinding& b : KeyHelp::Bindings()) {
    std::vector<Line>& side = sides[b.device == HelpDevice::Keyboard ? 0 : 1];
    if (b.device != last) {
      // The action is empty, not null, so this draws as a blank row and not as a heading.
      if (!side.empty()) side.push_back({"", ""});
      side.push_back({KeyHelp::DeviceName(b.device), nullptr});
      last = b.device;
    }
    side.push_back({b.input, b.action});
  }
  if (ImGui::BeginTable("##bindings", 4, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableSetupColumn("##k", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("##ka", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("##o", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("##oa", ImGuiTableColumnFlags_WidthStretch);
    const size_t rows = std::max(sides[0].size(), sides[1].size());
    for (size_t r = 0; r < rows; ++r) {
      ImGui::TableNextRow();
      for (int side = 0; side < 2; ++side) {
        if (r >= sides[side].size()) continue;
        const Line& l = sides[side][r];
        ImGui::TableSetColumnIndex(side * 2);
        if (!l.action) {
          ImGui::TextColored(ImVec4(0.55f, 0.85f, 0.55f, 1.f), "%s", l.input);
          continue;
        }
        ImGui::TextColored(ImVec4(1.f, 0.86f, 0.45f, 1.f), "%s", l.input);
        ImGui::TableSetColumnIndex(side * 2 + 1);
        ImGui::TextUnformatted(l.action);
      }
    }
    ImGui::EndTable();
  }
  ImGui::SetCursorPosY(h - 48.f);
  ImGui::Separator();
  ImGui::TextDisabled("F1 shows and hides this help.");
  ImGui::SameLine(w - 120.f);
  // Takes effect on the next call; this one still runs on to End and PopStyleVar, which ImGui
  // needs to balance.
  if (ImGui::Button("Close", ImVec2(90, 0))) KeyHelp::shown = false;
  ImGui::End();
  ImGui::PopStyleVar(2);
}

}  // namespace frontend

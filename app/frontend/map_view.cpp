/*
 * Draws a mark for each enabled indicator that has a target, then a single minimap, into ImGui's
 * background list, so both lie behind ImGui's windows. Positions are read afresh from the engine's
 * objects and nothing is kept between calls. The indicators must come first, because the map's
 * part returns early when there is no map to show.
 */
#include "frontend/map_view.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/map/minimap.h"
#include "platform/map/offscreen_indicator.h"
#include "platform/ui/canvas.h"

namespace frontend {
using namespace engine;

namespace {
ImU32 Col(const Color& c, float a = 1.f) {
  auto ch = [](float v) { return int(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
  return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a * a));
}
}  // namespace

void DrawMap(int width, int height) {
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  // Indicators: the icon at the target's screen point, or an arrow at the edge pointing at it.
  for (OffScreenIndicator* ind : FindObjectsOfType<OffScreenIndicator>()) {
    if (!ind->isActiveAndEnabled() || !ind->target) continue;
    ImVec2 p(ind->screenPosition.x, ind->screenPosition.y);
    if (ind->onScreen) {
      dl->AddCircleFilled(p, 9.f, IM_COL32(255, 220, 60, 220), 16);
      dl->AddCircle(p, 9.f, IM_COL32(60, 40, 0, 255), 16, 2.f);
    } else {
      ImVec2 c(float(width) / 2, float(height) / 2);
      float dx = p.x - c.x, dy = p.y - c.y, len = std::sqrt(dx * dx + dy * dy);
      // A point at the window's centre gives no direction, and dividing by its length would spoil
      // the arrow.
      if (len < 1e-3f) continue;
      dx /= len;
      dy /= len;
      // (-dy, dx) is the direction turned a quarter: pointing right, the tip is 10 px ahead and
      // the base corners 8 px above and below.
      ImVec2 tip(p.x + dx * 10, p.y + dy * 10), l(p.x - dy * 8, p.y + dx * 8), r(p.x + dy * 8, p.y - dx * 8);
      dl->AddTriangleFilled(tip, l, r, IM_COL32(255, 220, 60, 230));
    }
  }
  // The minimap: the ground around what it follows, seen from above, north up.
  MinimapController* map = FindObjectOfType<MinimapController>();
  if (!map || !map->isActiveAndEnabled() || !map->target) return;
  float side = std::min(180.f, float(std::min(width, height)) * 0.28f);
  ImVec2 o(float(width) - side - 16.f, float(height) * 0.5f - side * 0.5f);
  // A panel that was set but is now gone or inactive hides the map; one never set gets the default
  // square.
  if (map->display.WasSet()) {
    RectTransform* panel = map->display.get();
    if (!panel || !panel->gameObject()->activeInHierarchy()) return;  // the game hides the map
    const Rect r = panel->screenRect();
    side = std::min(r.width, r.height);
    if (side < 8.f) return;
    o = ImVec2(r.x + (r.width - side) / 2, r.y + (r.height - side) / 2);
  } else {
    dl->AddRectFilled(o, ImVec2(o.x + side, o.y + side), IM_COL32(20, 45, 25, 170), 8.f);
  }
  dl->AddRect(o, ImVec2(o.x + side, o.y + side), IM_COL32(230, 230, 200, 200), 8.f, 0, 2.f);
  Vector3 centre = map->target->position();
  // Half the side spans map->size world units: side 180 and size 30 give 3 px a unit.
  float scale = side * 0.5f / std::max(map->size, 1.f);
  dl->PushClipRect(o, ImVec2(o.x + side, o.y + side), true);
  for (MinimapMarker* m : FindObjectsOfType<MinimapMarker>()) {
    if (!m->isActiveAndEnabled() || !m->isActive) continue;
    Vector3 d = m->transform()->position() - centre;
    // Screen y grows downwards, so z is subtracted to put +z at the top.
    dl->AddCircleFilled(ImVec2(o.x + side * 0.5f + d.x * scale, o.y + side * 0.5f - d.z * scale), 4.f, Col(m->color),
                        10);
  }
  Vector3 f = map->target->forward();
  ImVec2 c(o.x + side * 0.5f, o.y + side * 0.5f);
  // The angle runs from +z towards +x: facing +x it is 90 degrees, and rot(0, 9) lands 9 px right
  // of the centre.
  float ang = std::atan2(f.x, f.z);
  auto rot = [&](float x, float y) {
    return ImVec2(c.x + x * std::cos(ang) + y * std::sin(ang), c.y - (-x * std::sin(ang) + y * std::cos(ang)));
  };
  dl->AddTriangleFilled(rot(0, 9), rot(-6, -6), rot(6, -6), IM_COL32(255, 255, 255, 255));
  dl->PopClipRect();
}

}  // namespace frontend

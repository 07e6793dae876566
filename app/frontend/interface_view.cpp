#include "frontend/interface_view.h"

#include <imgui.h>

#include <algorithm>
#include <numeric>

#include "platform/audio/audio.h"
#include "platform/ads/ad_network.h"
#include "platform/camera/camera.h"
#include "platform/core/engine.h"
#include "platform/resources/resources.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphics.h"
#include "platform/ui/gui.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui.h"

namespace frontend {
using namespace engine;

namespace {

ImU32 ToImColor(const Color& c, float alphaScale = 1.f) {
  auto ch = [](float v) { return int(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
  return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a * alphaScale));
}

// The default font is drawn at 13 px; texts scale it to their size and their canvas's scale.
void DrawText(ImDrawList* dl, const Rect& r, const std::string& text, float size, ImU32 col, TextAnchor a, bool wrap) {
  ImFont* font = ImGui::GetFont();
  float wrapWidth = wrap ? r.width : 0.f;
  ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, wrapWidth, text.c_str());
  int h = int(a) % 3, v = int(a) / 3;  // anchors run UpperLeft .. LowerRight
  float x = r.x + (h == 0 ? 0.f : h == 1 ? (r.width - extent.x) / 2 : r.width - extent.x);
  float y = r.y + (v == 0 ? 0.f : v == 1 ? (r.height - extent.y) / 2 : r.height - extent.y);
  ImVec4 clip(r.x - 2, r.y - 2, r.x + r.width + 2, r.y + r.height + 2);
  dl->AddText(font, size, ImVec2(x, y), col, text.c_str(), nullptr, wrapWidth, wrap ? &clip : nullptr);
}

// A picture's look, until real pictures ship: the colour registered at its name tints the image.
Color PictureColor(const Image& img) {
  Color c = img.color;
  if (!img.sprite.empty() && Resources::Exists(img.sprite))
    if (auto* look = Resources::Load<Material>(img.sprite))
      c = {c.r * look->color.r, c.g * look->color.g, c.b * look->color.b, c.a * look->color.a};
  return c;
}

void DrawImage(ImDrawList* dl, const Rect& r, const Image& img, float alphaScale) {
  ImU32 col = ToImColor(PictureColor(img), alphaScale);
  if (img.type != ImageType::Filled || img.fillAmount >= 1.f) {
    // Without the soft fringe: at a 4-pixel corner it cannot be seen, but its sliver triangles
    // along every edge cost a software renderer more than the panel's own pixels.
    const ImDrawListFlags flags = dl->Flags;
    dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
    dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.width, r.y + r.height), col, 4.f);
    dl->Flags = flags;
    return;
  }
  float f = img.fillAmount;
  if (f <= 0.f) return;
  switch (img.fillMethod) {
    case FillMethod::Horizontal: {
      float x0 = img.fillOrigin == 1 ? r.x + r.width * (1 - f) : r.x;
      dl->AddRectFilled(ImVec2(x0, r.y), ImVec2(x0 + r.width * f, r.y + r.height), col);
      break;
    }
    case FillMethod::Vertical: {
      float y0 = img.fillOrigin == 1 ? r.y : r.y + r.height * (1 - f);
      dl->AddRectFilled(ImVec2(r.x, y0), ImVec2(r.x + r.width, y0 + r.height * f), col);
      break;
    }
    default: {
      // Radial fills as a pie from the top, clockwise.
      ImVec2 c(r.x + r.width / 2, r.y + r.height / 2);
      float radius = std::min(r.width, r.height) / 2;
      float start = -kPi / 2, sweep = 2 * kPi * f * (img.fillClockwise ? 1.f : -1.f);
      dl->PathLineTo(c);
      dl->PathArcTo(c, radius, start, start + sweep, 32);
      dl->PathFillConvex(col);
      break;
    }
  }
}

// A character's portrait, until real pictures ship: its head and front legs in the colour of its
// look, with red eyes, on a dark round plate.
void DrawPortrait(ImDrawList* dl, const Rect& r, const Color& body) {
  const ImVec2 c(r.x + r.width / 2, r.y + r.height / 2);
  const float s = std::min(r.width, r.height) / 2;
  dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.width, r.y + r.height), IM_COL32(12, 18, 24, 220), s * 0.3f);
  const ImU32 col = ToImColor({body.r, body.g, body.b, 1.f});
  const ImU32 rim =
      ToImColor({std::min(1.f, body.r + 0.25f), std::min(1.f, body.g + 0.25f), std::min(1.f, body.b + 0.25f), 1.f});
  for (int side = -1; side <= 1; side += 2)
    for (int i = 0; i < 3; ++i) {
      const float a = 0.35f + 0.45f * float(i);
      const ImVec2 knee(c.x + float(side) * s * (0.55f + 0.1f * float(i)), c.y - s * (0.45f - a * 0.5f));
      const ImVec2 foot(c.x + float(side) * s * 0.9f, c.y + s * (a - 0.3f));
      dl->AddLine(ImVec2(c.x + float(side) * s * 0.2f, c.y + s * 0.1f), knee, col, s * 0.09f);
      dl->AddLine(knee, foot, col, s * 0.07f);
    }
  dl->AddCircleFilled(ImVec2(c.x, c.y + s * 0.2f), s * 0.5f, col, 32);
  dl->AddCircle(ImVec2(c.x, c.y + s * 0.2f), s * 0.5f, rim, 32, s * 0.04f);
  dl->AddCircleFilled(ImVec2(c.x - s * 0.18f, c.y + s * 0.02f), s * 0.1f, IM_COL32(230, 40, 40, 255), 16);
  dl->AddCircleFilled(ImVec2(c.x + s * 0.18f, c.y + s * 0.02f), s * 0.1f, IM_COL32(230, 40, 40, 255), 16);
  dl->AddLine(ImVec2(c.x - s * 0.12f, c.y + s * 0.55f), ImVec2(c.x - s * 0.2f, c.y + s * 0.8f), rim, s * 0.06f);
  dl->AddLine(ImVec2(c.x + s * 0.12f, c.y + s * 0.55f), ImVec2(c.x + s * 0.2f, c.y + s * 0.8f), rim, s * 0.06f);
}

// The house ads: banners where the network placed them, and the full-screen ad over everything,
// with its countdown and, once it may be closed, its close control.
void DrawAds(int width, int height) {
  ImDrawList* fg = ImGui::GetForegroundDrawList();
  for (const BannerInfo& b : AdNetwork::Banners()) {
    if (!b.visible) continue;
    const Rect& r = b.screenRect;
    fg->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.width, r.y + r.height), IM_COL32(250, 235, 120, 235));
    fg->AddText(ImVec2(r.x + 8, r.y + r.height / 2 - 7), IM_COL32(40, 30, 0, 255),
                "Silkfang house ad - spin your web!");
  }
  auto ad = AdNetwork::FullScreen();
  if (!ad) return;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(float(width), float(height)));
  ImGui::SetNextWindowBgAlpha(0.94f);
  ImGui::Begin("##ad", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  const bool rewarded = ad->format == AdFormat::Rewarded;
  ImGui::SetCursorPos(ImVec2(float(width) / 2 - 140, float(height) / 2 - 40));
  ImGui::TextUnformatted(rewarded ? "A rewarded video is playing" : "An advertisement is playing");
  ImGui::SetCursorPos(ImVec2(float(width) / 2 - 140, float(height) / 2 - 16));
  if (ad->ended)
    ImGui::TextUnformatted(rewarded && ad->rewardEarned ? "Reward earned - close to collect it" : "Finished");
  else ImGui::Text("%.0f s left", double(ad->timeLeft) + 0.49);
  ImGui::SetCursorPos(ImVec2(float(width) - 110, 20));
  if (ad->canClose) {
    if (ImGui::Button("Close  X", ImVec2(90, 36))) AdNetwork::CloseFullScreenAd();
  } else {
    ImGui::Text("close in %.0f", double(ad->closeIn) + 0.49);
  }
  ImGui::End();
}

// A tap that begins and ends on the same button presses it, as on a touch screen.
Button* g_pressedOn = nullptr;

// Puts the vertices drawn since `first` where the element's scale and rotation put it.
void MapVertices(ImDrawList* dl, int first, const UIMatrix& m) {
  if (m.IsIdentity()) return;
  for (int i = first; i < dl->VtxBuffer.Size; ++i) {
    ImDrawVert& v = dl->VtxBuffer[i];
    const Vector2 p = m.Apply({v.pos.x, v.pos.y});
    v.pos = ImVec2(p.x, p.y);
  }
}

void DrawElements(ImDrawList* dl, const std::vector<UIElement>& list) {
  for (const UIElement& e : list) {
    // Drawn upright in the layout rectangle, then turned and sized with the element.
    const Rect& r = e.layoutRect;
    float alpha = e.button && !e.button->IsInteractable() ? 0.45f : 1.f;
    if (!e.graphic) continue;
    const int first = dl->VtxBuffer.Size;
    if (auto* img = dynamic_cast<Image*>(e.graphic)) {
      DrawImage(dl, r, *img, alpha);
    } else if (auto* txt = dynamic_cast<Text*>(e.graphic)) {
      const float size = float(txt->fontSize) * e.pixelScale;
      if (size >= 4.f) DrawText(dl, r, txt->text, size, ToImColor(txt->color, alpha), txt->alignment, txt->wordWrap);
    }
    MapVertices(dl, first, e.matrix);
  }
}

}  // namespace

void DrawInterface(int width, int height) {
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  // Bars over creatures first, so the screen's own interface stays on top.
  if (Camera* cam = Camera::main()) DrawElements(dl, UI::WorldDrawList(*cam));
  DrawElements(dl, UI::DrawList());
  // The knobs of the scene's own sticks, where the thumb holds them.
  for (TouchStick* stick : FindObjectsOfType<TouchStick>()) {
    if (!stick->usable()) continue;
    auto* rt = stick->GetComponent<RectTransform>();
    const Rect r = rt->screenRect();
    const float radius = std::min(r.width, r.height) / 2.f;
    const Vector2 v = stick->value();
    const ImVec2 at(r.x + r.width / 2.f + v.x * radius * 0.6f, r.y + r.height / 2.f - v.y * radius * 0.6f);
    dl->AddCircle(ImVec2(r.x + r.width / 2.f, r.y + r.height / 2.f), radius, IM_COL32(255, 255, 255, 110), 40, 2.f);
    dl->AddCircleFilled(at, radius * 0.38f, IM_COL32(255, 255, 255, stick->held() ? 150 : 90), 30);
  }
  // What OnGUI drew this frame, deepest first, in interface pixels scaled to the window.
  const float k = GUI::pixelScale();
  std::vector<GUICommand> cmds = GUI::Commands();
  std::stable_sort(cmds.begin(), cmds.end(),
                   [](const GUICommand& a, const GUICommand& b) { return a.depth > b.depth; });
  for (const GUICommand& c : cmds) {
    const Rect r{c.rect.x * k, c.rect.y * k, c.rect.width * k, c.rect.height * k};
    if (c.kind == GUICommand::Kind::Texture) {
      Color col = c.color;
      if (Resources::Exists(c.texture))
        if (auto* look = Resources::Load<Material>(c.texture))
          col = {col.r * look->color.r, col.g * look->color.g, col.b * look->color.b, col.a * look->color.a};
      if (c.texture.rfind("portrait/", 0) == 0) DrawPortrait(dl, r, col);
      else dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.width, r.y + r.height), ToImColor(col));
    } else {
      const float size = (c.style.fontSize > 0 ? float(c.style.fontSize) : 14.f) * k;
      Color col{c.style.textColor.r * c.color.r, c.style.textColor.g * c.color.g, c.style.textColor.b * c.color.b,
                c.style.textColor.a * c.color.a};
      DrawText(dl, r, c.text, size, ToImColor(col), c.style.alignment, c.style.wordWrap);
    }
  }

  DrawAds(width, height);
  ImGuiIO& io = ImGui::GetIO();
  Vector2 p{io.MousePos.x, io.MousePos.y};
  if (io.MouseClicked[0] && !io.WantCaptureMouse) g_pressedOn = UI::HitTest(p);
  if (io.MouseReleased[0]) {
    Button* b = g_pressedOn;
    g_pressedOn = nullptr;
    if (b && UI::HitTest(p) == b && UI::Press(p)) AudioSource::PlayClipAtPoint("button", Vector3{}, 0.5f);
  }
}

void DrawPausedNotice(int width, int height) {
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled(ImVec2(0, 0), ImVec2(float(width), float(height)), IM_COL32(0, 0, 0, 90));
  const char* text = "Paused - click the window to go on";
  ImVec2 size = ImGui::CalcTextSize(text);
  dl->AddText(ImVec2((float(width) - size.x) / 2, (float(height) - size.y) / 2), IM_COL32(255, 255, 255, 255), text);
}

void DrawFrameOverlay(const std::vector<float>& ms, bool vsync) {
  // One slim line, so it fits the strip a HUD leaves along the screen's edge, and it goes where
  // it hides none of the interface (a corner first), staying there while that place is free.
  static ImVec2 size(340, 22);
  static Vector2 at{-1, -1};
  at = UI::FreeSpot({size.x, size.y}, 4.f, {}, at.x >= 0 ? &at : nullptr);
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y));
  ImGui::SetNextWindowBgAlpha(0.6f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 3));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::Begin("##frames", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs);
  float avg = ms.empty() ? 0.f : std::accumulate(ms.begin(), ms.end(), 0.f) / float(ms.size());
  float worst = ms.empty() ? 0.f : *std::max_element(ms.begin(), ms.end());
  ImGui::Text("%.1f ms (worst %.1f) %s, %zu obj", avg, worst, vsync ? "vsync" : "60 fps", Engine::ObjectCount());
  if (!ms.empty()) {
    ImGui::SameLine();
    ImGui::PlotLines("##ms", ms.data(), int(ms.size()), 0, nullptr, 0.f, 33.f, ImVec2(90, 14));
  }
  size = ImGui::GetWindowSize();
  ImGui::End();
  ImGui::PopStyleVar(2);
}

}  // namespace frontend

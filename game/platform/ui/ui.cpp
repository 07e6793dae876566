/*
 * Flattens the canvas hierarchy into lists of elements in drawing order, and answers questions
 * from those lists. DrawList sorts the screen-space root canvases and Visit walks each one,
 * turning layout rectangles into screen geometry. HitTest reads that list backwards to find what a
 * tap reaches, and Press hands the button found to Button::Press. WorldDrawList projects
 * world-space canvases through a camera with the same Visit, while FreeSpot uses the drawn
 * rectangles to place a box. Click goes by object path instead and does not consider what covers
 * the button.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/camera/camera.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphics.h"
#include "platform/ui/gui.h"
#include "platform/ui/touch_controls.h"

namespace engine {

GameObject* UI::FindByPath(const std::string& path) {
  if (path.empty()) return nullptr;
  const size_t slash = path.find('/');
  const std::string rootName = path.substr(0, slash);
  // "HUD/PauseButton" splits into the root "HUD" and the rest "PauseButton"; without a slash the
  // rest is empty and the root itself is the match.
  const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  GameObject* inactiveMatch = nullptr;
  for (GameObject* root : Engine::AllObjects()) {
    if (root->transform()->parent() || root->name != rootName) continue;
    Transform* t = rest.empty() ? root->transform() : root->transform()->Find(rest);
    if (!t) continue;
    if (t->gameObject()->activeInHierarchy()) return t->gameObject();
    // Several roots can share a name. An active match wins at once; the first inactive one is kept
    // as a fallback, so that Button::Press can say why it cannot be pressed.
    if (!inactiveMatch) inactiveMatch = t->gameObject();
  }
  return inactiveMatch;
}

bool UI::Click(const std::string& path, std::string* why) {
  std::string reason;
  bool pressed = false;
  if (GameObject* go = FindByPath(path)) {
    if (Button* b = go->GetComponent<Button>()) pressed = b->Press(&reason);
    else reason = "\"" + path + "\" has no Button; click the object that carries it.";
  } else {
    reason = "no object at \"" + path + "\"; give the path from a root object, as in \"HUD/PauseButton\".";
  }
  if (!pressed) {
    Debug::Log("Click on " + path + " did nothing: " + reason);
    if (why) *why = reason;
  }
  return pressed;
}

bool UIElement::Covers(Vector2 p) const {
  if (matrix.IsIdentity()) return screenRect.Contains(p);
  // For a turned element screenRect is only the bounds: a 100 x 100 square turned by 45 degrees
  // has bounds about 141 wide, whose corners it does not cover.
  return QuadContains(corners, p);
}

namespace {

// `toScreen` maps the root canvas's pixels to screen pixels; it only scales and moves.
void Visit(GameObject* go, Canvas* root, const UIMatrix& toScreen, std::vector<UIElement>& out) {
  // Returning here or at a disabled canvas leaves out the whole subtree, not just this object.
  if (!go->activeInHierarchy()) return;
  if (Canvas* c = go->GetComponent<Canvas>(); c && !c->enabled()) return;
  if (auto* rt = go->GetComponent<RectTransform>()) {
    // The nearest button at or above this object, so a tap on a label inside a button counts for
    // that button.
    Button* owner = go->GetComponentInParent<Button>();
    const Rect r = rt->rect();
    const Vector2 p0 = toScreen.Apply({r.x, r.y}), p1 = toScreen.Apply({r.x + r.width, r.y + r.height});
    UIElement e;
    e.button = owner;
    e.canvas = root;
    e.layoutRect = {p0.x, p0.y, p1.x - p0.x, p1.y - p0.y};
    const UIMatrix m = rt->canvasMatrix();
    // canvasMatrix works in canvas pixels but the corners are in screen pixels, so the map goes
    // back to canvas pixels, applies m and returns. At scale 2, a shift of 10 canvas pixels
    // becomes 20 screen pixels.
    if (!m.IsIdentity()) e.matrix = toScreen * m * toScreen.Inverse();
    const Rect& l = e.layoutRect;
    e.corners = {Vector2{l.x, l.y}, Vector2{l.x + l.width, l.y}, Vector2{l.x + l.width, l.y + l.height},
                 Vector2{l.x, l.y + l.height}};
    for (Vector2& q : e.corners) q = e.matrix.Apply(q);
    e.screenRect = e.matrix.IsIdentity() ? l : BoundsOf(e.corners);
    bool any = false;
    for (Graphic* g : go->GetComponents<Graphic>()) {
      if (!g->enabled()) continue;
      e.graphic = g;
      out.push_back(e);
      any = true;
    }
    // A button with no enabled graphic on its own object still gets one element, so it can be
    // tapped. Objects below it without a graphic add none.
    if (!any && owner && owner->gameObject() == go) {
      e.graphic = nullptr;
      out.push_back(e);
    }
  }
  // Parents come before children and siblings keep their order, so later entries draw on top.
  // Nested canvases are walked in place here, without regard to their sortingOrder.
  for (Transform* child : go->transform()->children()) Visit(child->gameObject(), root, toScreen, out);
}

bool Overlaps(const Rect& a, const Rect& b) {
  // Strict comparisons: rectangles that only share an edge do not overlap.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

std::vector<UIElement> UI::DrawList() {
  std::vector<Canvas*> roots;
  for (Canvas* c : FindObjectsOfType<Canvas>())
    if (c->enabled() && c->isRootCanvas() && c->renderMode != RenderMode::WorldSpace) roots.push_back(c);
  std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
    // Camera canvases sit in the world in front of the camera; overlays draw over them.
    const int la = a->renderMode == RenderMode::ScreenSpaceOverlay,
              lb = b->renderMode == RenderMode::ScreenSpaceOverlay;
    // The mode outranks sortingOrder: a camera canvas of order 50 still comes before an overlay of
    // order 0. Equal canvases keep the order in which they were found.
    if (la != lb) return la < lb;
    return a->sortingOrder < b->sortingOrder;
  });
  std::vector<UIElement> out;
  for (Canvas* c : roots) {
    const size_t first = out.size();
    const float k = c->scaleFactor();
    Visit(c->gameObject(), c, UIMatrix::Scale(k, k), out);
    for (size_t i = first; i < out.size(); ++i) out[i].pixelScale = k;
  }
  return out;
}

std::vector<UIElement> UI::WorldDrawList(const Camera& camera) {
  struct Placed {
    float depth;
    std::vector<UIElement> elements;
  };
  // What a bar must not cover: the screen's buttons and touch controls, where they are drawn.
  std::vector<Rect> controls;
  for (const UIElement& e : DrawList()) {
    GameObject* go = e.graphic ? e.graphic->gameObject() : e.button ? e.button->gameObject() : nullptr;
    if (!go) continue;
    // Only the button's own object counts, not the labels or pictures below it.
    const bool isButton = e.button && e.button->gameObject() == go;
    if (isButton || go->GetComponent<TouchStick>() || go->GetComponent<TouchKey>()) controls.push_back(e.screenRect);
  }
  std::vector<Placed> canvases;
  const Rect screen = camera.pixelRect();
  const Vector3 right = camera.transform()->right();
  for (Canvas* c : FindObjectsOfType<Canvas>()) {
    if (!c->enabled() || !c->isRootCanvas() || c->renderMode != RenderMode::WorldSpace) continue;
    const Vector3 at = c->transform()->position();
    const Vector3 centre = camera.WorldToScreenPoint(at);
    // Written as a negated test so that a NaN depth is skipped too.
    if (!(centre.z > camera.nearClipPlane && centre.z < camera.farClipPlane)) continue;
    // Screen pixels per canvas pixel at the canvas's depth.
    const Vector3 side = camera.WorldToScreenPoint(at + right);
    // Measures how far one world unit along the camera's right moves on screen, so the canvas's
    // own rotation plays no part. If that is 80 pixels and the scale is 0.01, k is 0.8 and a
    // canvas 100 wide draws 80 wide.
    const float perUnit = std::hypot(side.x - centre.x, side.y - centre.y);
    const float k = perUnit * std::fabs(c->transform()->lossyScale().x);
    if (!(k > 0.f) || !std::isfinite(k)) continue;
    const Rect own = c->rect();
    Vector2 pivot{0.5f, 0.5f};
    if (auto* rt = c->GetComponent<RectTransform>()) pivot = rt->pivot;
    // The projected point is where the pivot lies. With centre.x 400, pivot 0.5, width 100 and k
    // 0.8, the left edge is at 360.
    const float ox = centre.x - pivot.x * own.width * k, oy = centre.y - pivot.y * own.height * k;
    const Rect drawn{ox, oy, own.width * k, own.height * k};
    // One right at the camera would cover the screen and tell nothing; one off screen shows nothing.
    if (drawn.width > screen.width || drawn.height > screen.height) continue;
    if (drawn.x > screen.x + screen.width || drawn.y > screen.y + screen.height || drawn.x + drawn.width < screen.x ||
        drawn.y + drawn.height < screen.y)
      continue;
    // Touching a single control hides the whole canvas, not just the covered part.
    if (std::any_of(controls.begin(), controls.end(), [&](const Rect& r) { return Overlaps(r, drawn); })) continue;
    Placed p{centre.z, {}};
    Visit(c->gameObject(), c, UIMatrix::Translate(ox, oy) * UIMatrix::Scale(k, k), p.elements);
    for (UIElement& e : p.elements) e.pixelScale = k;
    canvases.push_back(std::move(p));
  }
  // Farthest first, so nearer canvases draw over farther ones; sortingOrder is not used.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Placed& a, const Placed& b) { return a.depth > b.depth; });
  std::vector<UIElement> out;
  for (Placed& p : canvases) out.insert(out.end(), p.elements.begin(), p.elements.end());
  return out;
}

// Returns the top-left corner for a box of the given size, in screen pixels.
Vector2 UI::FreeSpot(Vector2 size, float margin, const std::vector<Rect>& avoid, const Vector2* prefer) {
  std::vector<Rect> taken = avoid;
  for (const UIElement& e : DrawList())
    if (e.graphic) taken.push_back(e.screenRect);
  // GUI commands are in interface pixels and must be scaled before they are compared with screen
  // rectangles.
  const float k = GUI::pixelScale();
  for (const GUICommand& c : GUI::Commands())
    taken.push_back({c.rect.x * k, c.rect.y * k, c.rect.width * k, c.rect.height * k});
  const Rect s = ScreenRect();
  const float left = s.x + margin, top = s.y + margin;
  // These are top-left positions too, so the box's size is taken off: on a screen 1280 wide,
  // margin 10 and width 200 give 1070.
  const float right = s.x + s.width - margin - size.x, bottom = s.y + s.height - margin - size.y;
  const float midX = s.x + (s.width - size.x) / 2, midY = s.y + (s.height - size.y) / 2;
  // The four corners must stay first: the loop below uses the index to allow only them as a
  // fallback.
  const Vector2 spots[] = {{left, top},    {right, top}, {left, bottom}, {right, bottom},
                           {midX, bottom}, {midX, top},  {left, midY},   {right, midY}};
  auto covered = [&](Vector2 at) {
    const Rect box{at.x, at.y, size.x, size.y};
    float area = 0;
    for (const Rect& r : taken) {
      if (!Overlaps(r, box)) continue;
      const float w = std::min(r.x + r.width, box.x + box.width) - std::max(r.x, box.x);
      const float h = std::min(r.y + r.height, box.y + box.height) - std::max(r.y, box.y);
      // Overlapping rectangles are each counted, so the sum can exceed the box's area; it serves
      // to rank spots.
      area += w * h;
    }
    return area;
  };
  // The preferred spot must lie wholly on screen and be uncovered, but it need not keep the
  // margin.
  if (prefer && prefer->x >= s.x && prefer->y >= s.y && prefer->x + size.x <= s.x + s.width &&
      prefer->y + size.y <= s.y + s.height && covered(*prefer) <= 0)
    return *prefer;
  Vector2 best = spots[0];
  float bestArea = -1;
  for (int i = 0; i < 8; ++i) {
    const float a = covered(spots[i]);
    if (a <= 0) return spots[i];
    // Used when no spot is free, for instance under a full-screen graphic. The least covered
    // corner wins and a tie keeps the earlier one: areas 500, 300, 300 and 900 give the top-right.
    // The -1 means no corner has been measured yet.
    if (i < 4 && (bestArea < 0 || a < bestArea)) bestArea = a, best = spots[i];
  }
  return best;
}

Button* UI::HitTest(Vector2 p) {
  const std::vector<UIElement> list = DrawList();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    // Graphics that are not raycast targets let the tap through; an element without a graphic,
    // which stands for a bare button, still takes it.
    if (it->graphic && !it->graphic->raycastTarget) continue;
    if (!it->Covers(p)) continue;
    // The topmost element here takes the tap, whether or not it belongs to a button.
    if (!it->button || !it->button->IsInteractable()) return nullptr;
    return it->button;
  }
  return nullptr;
}

bool UI::Press(Vector2 p, std::string* why) {
  Button* b = HitTest(p);
  if (!b) {
    if (why) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "no pressable button at (%.0f, %.0f).", double(p.x), double(p.y));
      *why = buf;
    }
    return false;
  }
  return b->Press(why);
}

}  // namespace engine

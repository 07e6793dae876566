#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/camera/camera.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphics.h"

namespace engine {

GameObject* UI::FindByPath(const std::string& path) {
  if (path.empty()) return nullptr;
  const size_t slash = path.find('/');
  const std::string rootName = path.substr(0, slash);
  const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  GameObject* inactiveMatch = nullptr;
  for (GameObject* root : Engine::AllObjects()) {
    if (root->transform()->parent() || root->name != rootName) continue;
    Transform* t = rest.empty() ? root->transform() : root->transform()->Find(rest);
    if (!t) continue;
    if (t->gameObject()->activeInHierarchy()) return t->gameObject();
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

namespace {

void Visit(GameObject* go, Canvas* root, std::vector<UIElement>& out) {
  if (!go->activeInHierarchy()) return;
  if (Canvas* c = go->GetComponent<Canvas>(); c && !c->enabled()) return;
  if (auto* rt = go->GetComponent<RectTransform>()) {
    Button* owner = go->GetComponentInParent<Button>();
    const Rect r = rt->screenRect();
    bool any = false;
    for (Graphic* g : go->GetComponents<Graphic>()) {
      if (!g->enabled()) continue;
      out.push_back({g, owner, root, r});
      any = true;
    }
    if (!any && owner && owner->gameObject() == go) out.push_back({nullptr, owner, root, r});
  }
  for (Transform* child : go->transform()->children()) Visit(child->gameObject(), root, out);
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
    if (la != lb) return la < lb;
    return a->sortingOrder < b->sortingOrder;
  });
  std::vector<UIElement> out;
  for (Canvas* c : roots) {
    const size_t first = out.size();
    Visit(c->gameObject(), c, out);
    const float k = c->scaleFactor();
    for (size_t i = first; i < out.size(); ++i) out[i].pixelScale = k;
  }
  return out;
}

std::vector<UIElement> UI::WorldDrawList(const Camera& camera) {
  struct Placed {
    float depth;
    std::vector<UIElement> elements;
  };
  std::vector<Placed> canvases;
  const Rect screen = camera.pixelRect();
  const Vector3 right = camera.transform()->right();
  for (Canvas* c : FindObjectsOfType<Canvas>()) {
    if (!c->enabled() || !c->isRootCanvas() || c->renderMode != RenderMode::WorldSpace) continue;
    const Vector3 at = c->transform()->position();
    const Vector3 centre = camera.WorldToScreenPoint(at);
    if (!(centre.z > camera.nearClipPlane && centre.z < camera.farClipPlane)) continue;
    // Screen pixels per canvas pixel at the canvas's depth.
    const Vector3 side = camera.WorldToScreenPoint(at + right);
    const float perUnit = std::hypot(side.x - centre.x, side.y - centre.y);
    const float k = perUnit * std::fabs(c->transform()->lossyScale().x);
    if (!(k > 0.f) || !std::isfinite(k)) continue;
    const Rect own = c->rect();
    Vector2 pivot{0.5f, 0.5f};
    if (auto* rt = c->GetComponent<RectTransform>()) pivot = rt->pivot;
    const float ox = centre.x - pivot.x * own.width * k, oy = centre.y - pivot.y * own.height * k;
    const Rect drawn{ox, oy, own.width * k, own.height * k};
    // One right at the camera would cover the screen and tell nothing; one off screen shows nothing.
    if (drawn.width > screen.width || drawn.height > screen.height) continue;
    if (drawn.x > screen.x + screen.width || drawn.y > screen.y + screen.height || drawn.x + drawn.width < screen.x ||
        drawn.y + drawn.height < screen.y)
      continue;
    Placed p{centre.z, {}};
    Visit(c->gameObject(), c, p.elements);
    for (UIElement& e : p.elements) {
      const Rect r = e.screenRect;  // canvas pixels from the canvas's top-left corner
      e.screenRect = {ox + r.x * k, oy + r.y * k, r.width * k, r.height * k};
      e.pixelScale = k;
    }
    canvases.push_back(std::move(p));
  }
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Placed& a, const Placed& b) { return a.depth > b.depth; });
  std::vector<UIElement> out;
  for (Placed& p : canvases) out.insert(out.end(), p.elements.begin(), p.elements.end());
  return out;
}

Button* UI::HitTest(Vector2 p) {
  const std::vector<UIElement> list = DrawList();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->graphic && !it->graphic->raycastTarget) continue;
    if (!it->screenRect.Contains(p)) continue;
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

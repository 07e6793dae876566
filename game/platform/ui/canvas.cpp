#include "platform/ui/canvas.h"

#include <cmath>

#include "platform/camera/camera.h"
#include "platform/input/input.h"

namespace engine {

ENGINE_DESCRIBE(Canvas, Behaviour) {
  d.Field("renderMode", &Canvas::renderMode);
  d.Field("scaleMode", &Canvas::scaleMode);
  d.Field("referenceResolution", &Canvas::referenceResolution);
  d.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
  d.Field("constantScaleFactor", &Canvas::constantScaleFactor);
  d.Field("sortingOrder", &Canvas::sortingOrder);
  d.Field("worldCamera", &Canvas::worldCamera);
  d.Field("planeDistance", &Canvas::planeDistance);
}

ENGINE_DESCRIBE(RectTransform, Component) {
  d.Field("anchorMin", &RectTransform::anchorMin);
  d.Field("anchorMax", &RectTransform::anchorMax);
  d.Field("pivot", &RectTransform::pivot);
  d.Field("anchoredPosition", &RectTransform::anchoredPosition);
  d.Field("sizeDelta", &RectTransform::sizeDelta);
}

Rect ScreenRect() { return {0, 0, Input::screenSize.x, Input::screenSize.y}; }

namespace {
Canvas* CanvasAtOrAbove(const Transform* t) {
  for (; t; t = t->parent())
    if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) return c;
  return nullptr;
}
}  // namespace

bool Canvas::isRootCanvas() const { return CanvasAtOrAbove(transform()->parent()) == nullptr; }

Canvas* Canvas::rootCanvas() const {
  Canvas* root = const_cast<Canvas*>(this);
  for (Canvas* c = CanvasAtOrAbove(transform()->parent()); c; c = CanvasAtOrAbove(c->transform()->parent())) root = c;
  return root;
}

float Canvas::scaleFactor() const {
  const Canvas* root = rootCanvas();
  if (root->renderMode == RenderMode::WorldSpace) return 1.f;
  if (root->scaleMode == CanvasScaleMode::ConstantPixelSize)
    return root->constantScaleFactor > 0 ? root->constantScaleFactor : 1.f;
  const Vector2 ref = root->referenceResolution;
  const Vector2 screen = Input::screenSize;
  if (!(ref.x > 0 && ref.y > 0 && screen.x > 0 && screen.y > 0)) return 1.f;
  const float match = Mathf::Clamp01(root->matchWidthOrHeight);
  const float logW = std::log2(screen.x / ref.x), logH = std::log2(screen.y / ref.y);
  return std::exp2(logW + (logH - logW) * match);
}

Rect Canvas::rect() const {
  if (!isRootCanvas()) {
    if (auto* rt = GetComponent<RectTransform>()) return rt->rect();
    return CanvasAtOrAbove(transform()->parent())->rect();
  }
  if (renderMode == RenderMode::WorldSpace) {
    if (auto* rt = GetComponent<RectTransform>()) return {0, 0, rt->sizeDelta.x, rt->sizeDelta.y};
    return {0, 0, referenceResolution.x, referenceResolution.y};
  }
  const float s = scaleFactor();
  const Rect screen = ScreenRect();
  return {0, 0, screen.width / s, screen.height / s};
}

Canvas* RectTransform::canvas() const { return CanvasAtOrAbove(transform()); }

Rect RectTransform::parentRect() const {
  for (const Transform* t = transform()->parent(); t; t = t->parent()) {
    GameObject* go = t->gameObject();
    if (Canvas* c = go->GetComponent<Canvas>(); c && c->isRootCanvas()) return c->rect();
    if (auto* rt = go->GetComponent<RectTransform>()) return rt->rect();
  }
  return ScreenRect();
}

Rect RectTransform::rect() const {
  if (Canvas* own = GetComponent<Canvas>(); own && own->isRootCanvas()) return own->rect();
  const Rect p = parentRect();
  const float x0 = p.x + anchorMin.x * p.width, x1 = p.x + anchorMax.x * p.width;
  const float y0 = p.y + anchorMin.y * p.height, y1 = p.y + anchorMax.y * p.height;
  const float w = (x1 - x0) + sizeDelta.x, h = (y1 - y0) + sizeDelta.y;
  const float px = x0 + (x1 - x0) * pivot.x + anchoredPosition.x;
  const float py = y0 + (y1 - y0) * pivot.y + anchoredPosition.y;
  return {px - pivot.x * w, py - pivot.y * h, w, h};
}

Rect RectTransform::screenRect() const {
  const Rect r = rect();
  const Canvas* c = canvas();
  const float s = c ? c->scaleFactor() : 1.f;
  return {r.x * s, r.y * s, r.width * s, r.height * s};
}

}  // namespace engine

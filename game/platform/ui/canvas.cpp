/*
 * Lays out UI rectangles and maps them to the screen. RectTransform::rect resolves anchors against
 * the nearest ancestor rectangle, up to the root canvas, whose screen-space size is the screen
 * divided by the scale factor. Layout stays unrotated in canvas units; canvasMatrix then adds
 * rotation and scale, and screenCorners multiplies by the scale factor to reach pixels. Results
 * are computed on each call from the transform hierarchy and Input::screenSize, so nothing here
 * needs invalidating.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/camera/camera.h"
#include "platform/input/input.h"

namespace engine {

ENGINE_DESCRIBE(CanvasScaler, Behaviour) {
  d.Field("uiScaleMode", &CanvasScaler::uiScaleMode);
  d.Field("scaleFactor", &CanvasScaler::scaleFactor);
  d.Field("referenceResolution", &CanvasScaler::referenceResolution);
  d.Field("screenMatchMode", &CanvasScaler::screenMatchMode);
  d.Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
}

ENGINE_DESCRIBE(Canvas, Behaviour) {
  d.Field("renderMode", &Canvas::renderMode);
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

// The right operand applies first: `Translate(p) * Scale(s)` scales, then moves. Columns are (a,
// b) and (c, d), with (tx, ty) as the offset.
UIMatrix UIMatrix::operator*(const UIMatrix& o) const {
  return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
          b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

UIMatrix UIMatrix::Inverse() const {
  const float det = a * d - b * c;
  // The negated comparison also catches a NaN determinant. A matrix that cannot be inverted yields
  // the default matrix, which is the identity.
  if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) return {};
  const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

UIMatrix UIMatrix::Rotate(float degrees) {
  const float r = degrees * kDeg2Rad, cs = std::cos(r), sn = std::sin(r);
  // y points down on screen, so a turn that looks counter-clockwise has these signs.
  return {cs, -sn, sn, cs, 0, 0};
}

Rect BoundsOf(const std::array<Vector2, 4>& q) {
  float x0 = q[0].x, x1 = q[0].x, y0 = q[0].y, y1 = q[0].y;
  for (const Vector2& p : q) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

bool QuadContains(const std::array<Vector2, 4>& q, Vector2 p) {
  // A quad scaled down to a line or a point covers nothing (every point would be "on" its edges).
  float area2 = 0;
  // Shoelace sum: twice the signed area, with the sign depending on the winding.
  for (int i = 0; i < 4; ++i) area2 += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
  if (!(std::fabs(area2) > 1e-6f)) return false;
  // Inside a convex quad: on the same side of all four edges (either winding; edges included).
  bool pos = false, neg = false;
  for (int i = 0; i < 4; ++i) {
    const Vector2 a = q[i], b = q[(i + 1) % 4];
    const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    // The tolerance lets points on an edge, or a rounding error outside it, count as inside.
    if (cross > 1e-4f) pos = true;
    if (cross < -1e-4f) neg = true;
  }
  return !(pos && neg);
}

// Returns pixels per canvas unit. The result is positive on each path, because Canvas::rect
// divides by it.
float CanvasScaler::ScaleFor(Vector2 screen) const {
  if (uiScaleMode == CanvasScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.f;
  const Vector2 ref = referenceResolution;
  if (!(ref.x > 0 && ref.y > 0 && screen.x > 0 && screen.y > 0)) return 1.f;
  const float kw = screen.x / ref.x, kh = screen.y / ref.y;
  float k = 1.f;
  switch (screenMatchMode) {
    // The smaller ratio keeps the canvas at least as large as the reference on both axes; Shrink's
    // larger ratio keeps it no larger on either.
    case ScreenMatchMode::Expand: k = std::min(kw, kh); break;
    case ScreenMatchMode::Shrink: k = std::max(kw, kh); break;
    case ScreenMatchMode::MatchWidthOrHeight: {
      const float match = Mathf::Clamp01(matchWidthOrHeight);
      // Blending logarithms gives a geometric mean: ratios 1 and 4 with match 0.5 become logs 0
      // and 2, blend to 1, and give a scale of 2, not 2.5.
      const float logW = std::log2(kw), logH = std::log2(kh);
      k = std::exp2(logW + (logH - logW) * match);
      break;
    }
  }
  return std::isfinite(k) && k > 0 ? k : 1.f;
}

float CanvasScaler::DefaultScaleFor(Vector2 screen) {
  static const CanvasScaler defaults;
  return defaults.ScaleFor(screen);
}

namespace {
// The search includes `t` itself, so callers that want a strict ancestor pass the parent. Null
// gives null.
Canvas* CanvasAtOrAbove(const Transform* t) {
  for (; t; t = t->parent())
    if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) return c;
  return nullptr;
}
}  // namespace

bool Canvas::isRootCanvas() const { return CanvasAtOrAbove(transform()->parent()) == nullptr; }

Canvas* Canvas::rootCanvas() const {
  Canvas* root = const_cast<Canvas*>(this);
  // Each step restarts above the canvas just found, so the last one found is the topmost.
  for (Canvas* c = CanvasAtOrAbove(transform()->parent()); c; c = CanvasAtOrAbove(c->transform()->parent())) root = c;
  return root;
}

float Canvas::scaleFactor() const {
  const Canvas* root = rootCanvas();
  if (root->renderMode == RenderMode::WorldSpace) return 1.f;
  // Only the root's scaler counts. With none, or a disabled one, the default scaler settings
  // apply.
  if (auto* scaler = root->GetComponent<CanvasScaler>(); scaler && scaler->enabled())
    return scaler->ScaleFor(Input::screenSize);
  return CanvasScaler::DefaultScaleFor(Input::screenSize);
}

Rect Canvas::rect() const {
  if (!isRootCanvas()) {
    if (auto* rt = GetComponent<RectTransform>()) return rt->rect();
    // Not null here: a canvas that is not a root has one above it.
    return CanvasAtOrAbove(transform()->parent())->rect();
  }
  if (renderMode == RenderMode::WorldSpace) {
    // Reads sizeDelta directly because RectTransform::rect on a root canvas calls back into this
    // method and would recurse forever.
    if (auto* rt = GetComponent<RectTransform>()) return {0, 0, rt->sizeDelta.x, rt->sizeDelta.y};
    const Vector2 ref = CanvasScaler{}.referenceResolution;
    return {0, 0, ref.x, ref.y};
  }
  const float s = scaleFactor();
  const Rect screen = ScreenRect();
  return {0, 0, screen.width / s, screen.height / s};
}

Canvas* RectTransform::canvas() const { return CanvasAtOrAbove(transform()); }

// Ancestors with neither a root canvas nor a RectTransform are passed over, so plain grouping
// objects do not affect layout.
Rect RectTransform::parentRect() const {
  for (const Transform* t = transform()->parent(); t; t = t->parent()) {
    GameObject* go = t->gameObject();
    if (Canvas* c = go->GetComponent<Canvas>(); c && c->isRootCanvas()) return c->rect();
    if (auto* rt = go->GetComponent<RectTransform>()) return rt->rect();
  }
  return ScreenRect();
}

// The rectangle is in root canvas units, before rotation and scale. With y pointing down, anchor y
// 0 is the parent's top edge.
Rect RectTransform::rect() const {
  if (Canvas* own = GetComponent<Canvas>(); own && own->isRootCanvas()) return own->rect();
  const Rect p = parentRect();
  const float x0 = p.x + anchorMin.x * p.width, x1 = p.x + anchorMax.x * p.width;
  const float y0 = p.y + anchorMin.y * p.height, y1 = p.y + anchorMax.y * p.height;
  // sizeDelta is added to the anchor span. In a parent 800 wide at x 0, anchors 0 to 1 with
  // sizeDelta -20, pivot 0.5 and no offset give w = 780, px = 400 and a left edge of 10.
  const float w = (x1 - x0) + sizeDelta.x, h = (y1 - y0) + sizeDelta.y;
  const float px = x0 + (x1 - x0) * pivot.x + anchoredPosition.x;
  const float py = y0 + (y1 - y0) * pivot.y + anchoredPosition.y;
  return {px - pivot.x * w, py - pivot.y * h, w, h};
}

UIMatrix RectTransform::canvasMatrix() const {
  UIMatrix m;
  for (const Transform* t = transform(); t; t = t->parent()) {
    GameObject* go = t->gameObject();
    // A root canvas is the screen itself: its own transform does not move the interface.
    if (Canvas* c = go->GetComponent<Canvas>(); c && c->isRootCanvas()) break;
    auto* rt = go->GetComponent<RectTransform>();
    if (!rt) continue;
    const Vector3 s = t->localScale();
    const float angle = t->localEulerAngles().z;
    // An angle just below 360 is also no turn, so rounding in the Euler angles does not spoil an
    // identity matrix.
    const bool turned = std::fabs(angle) > 1e-4f && std::fabs(angle - 360.f) > 1e-4f;
    // Leaving the matrix untouched here keeps it exactly the identity, which screenRect tests for.
    if (s.x == 1.f && s.y == 1.f && !turned) continue;
    const Rect r = rt->rect();
    const float px = r.x + rt->pivot.x * r.width, py = r.y + rt->pivot.y * r.height;
    // Read right to left: move the pivot to the origin, scale, rotate, move back. The pivot
    // therefore stays fixed.
    UIMatrix local = UIMatrix::Translate(px, py) * (turned ? UIMatrix::Rotate(angle) : UIMatrix{}) *
                     UIMatrix::Scale(s.x, s.y) * UIMatrix::Translate(-px, -py);
    // The ancestor's matrix goes on the left, so a child's own turn applies before its parents'
    // turns.
    m = local * m;
  }
  return m;
}

std::array<Vector2, 4> RectTransform::screenCorners() const {
  const Rect r = rect();
  const UIMatrix m = canvasMatrix();
  const Canvas* c = canvas();
  const float k = c ? c->scaleFactor() : 1.f;
  // Corners run around the perimeter, as QuadContains needs: it takes consecutive points as edges.
  std::array<Vector2, 4> q{Vector2{r.x, r.y}, Vector2{r.x + r.width, r.y}, Vector2{r.x + r.width, r.y + r.height},
                           Vector2{r.x, r.y + r.height}};
  for (Vector2& p : q) {
    // The matrix works in canvas units, so it must come before the scale to pixels.
    p = m.Apply(p);
    p = {p.x * k, p.y * k};
  }
  return q;
}

Rect RectTransform::screenRect() const {
  const UIMatrix m = canvasMatrix();
  // For a turned element this is the enclosing box, which is larger than the element itself.
  if (!m.IsIdentity()) return BoundsOf(screenCorners());
  // Exactly the layout scaled, so rectangles that line up in the layout line up on screen.
  const Rect r = rect();
  const Canvas* c = canvas();
  const float k = c ? c->scaleFactor() : 1.f;
  return {r.x * k, r.y * k, r.width * k, r.height * k};
}

// Tests the quad rather than screenRect, so the empty corners of a turned element's bounding box
// do not count as hits.
bool RectTransform::ContainsScreenPoint(Vector2 p) const { return QuadContains(screenCorners(), p); }

}  // namespace engine

#pragma once
// The retained-mode interface: canvases and the rectangles of the objects under them.
//
// Coordinates are pixels with the origin at the TOP-LEFT and y growing downwards, like the
// pointer (Input::mousePosition), the immediate-mode GUI and Camera::WorldToScreenPoint. So an
// anchor of (0, 0) is the parent's top-left corner and (1, 1) its bottom-right corner, and a
// positive anchoredPosition.y moves an element down.
//
// A root canvas in screen space covers the screen (Input::screenSize). Its units are canvas
// pixels, and its CanvasScaler says how many screen pixels one of them is: scaled from a reference
// resolution, a 1280 x 720 layout shows the same at 960 x 540 and 1920 x 1080. A root canvas
// without a scaler scales like one with the default settings. A world-space canvas is a rectangle
// of its own size, placed in the world by its transform; the front end draws it, and taps do not
// reach it.
//
// Rectangles follow the hierarchy: a RectTransform is laid out in its nearest ancestor's
// RectTransform, or in the canvas when it has none. The object's scale and its rotation about the
// screen's axis (z) do not move its layout rectangle, nor the layout of its children: they turn and
// size the drawn element around its pivot, children included, as the front end draws it and as
// taps find it (RectTransform::canvasMatrix).

#include <array>
#include <string>

#include "platform/core/describe.h"
#include "platform/core/named_enum.h"

namespace engine {

class Camera;
class RectTransform;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };
ENGINE_NAMED_ENUM(RenderMode, {RenderMode::ScreenSpaceOverlay, "ScreenSpaceOverlay"},
                  {RenderMode::ScreenSpaceCamera, "ScreenSpaceCamera"}, {RenderMode::WorldSpace, "WorldSpace"})

enum class CanvasScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
ENGINE_NAMED_ENUM(CanvasScaleMode, {CanvasScaleMode::ConstantPixelSize, "ConstantPixelSize"},
                  {CanvasScaleMode::ScaleWithScreenSize, "ScaleWithScreenSize"})

// How a scaled canvas fits the screen: Expand keeps the whole reference rectangle on screen (the
// canvas only ever grows past it, so a layout that fits the reference fits every window shape),
// Shrink fills the screen with it (the canvas may be cut to less than the reference), and
// MatchWidthOrHeight blends the two ratios by matchWidthOrHeight.
enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };
ENGINE_NAMED_ENUM(ScreenMatchMode, {ScreenMatchMode::MatchWidthOrHeight, "MatchWidthOrHeight"},
                  {ScreenMatchMode::Expand, "Expand"}, {ScreenMatchMode::Shrink, "Shrink"})

// An affine map of the plane (y down): x' = a x + c y + tx, y' = b x + d y + ty.
struct UIMatrix {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  UIMatrix operator*(const UIMatrix& o) const;  // this after o
  UIMatrix Inverse() const;                     // identity when it cannot be inverted
  bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
  static UIMatrix Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static UIMatrix Scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Counter-clockwise on screen for a positive angle, as a z rotation looks from the camera.
  static UIMatrix Rotate(float degrees);
};

// How many screen pixels a canvas pixel is, for the root canvas on its object.
class CanvasScaler : public Behaviour {
  ENGINE_COMPONENT(CanvasScaler)
 public:
  CanvasScaleMode uiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
  float scaleFactor = 1.f;  // for ConstantPixelSize
  Vector2 referenceResolution{1280, 720};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;
  // For MatchWidthOrHeight: 0 matches the width, 1 the height, in between a blend (in log space,
  // so 0.5 keeps the area).
  float matchWidthOrHeight = 0.5f;

  // Screen pixels per canvas pixel on a screen of `screen` pixels. Nonsense settings (a zero
  // reference, a negative factor) give 1, so the interface stays on screen.
  float ScaleFor(Vector2 screen) const;
  // The same with the default settings: a canvas without a scaler, and the immediate-mode GUI.
  static float DefaultScaleFor(Vector2 screen);
};

class Canvas : public Behaviour {
  ENGINE_COMPONENT(Canvas)
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;     // higher root canvases draw (and take taps) over lower ones
  Ref<Camera> worldCamera;  // for ScreenSpaceCamera; empty means the main camera
  float planeDistance = 100.f;

  // Screen pixels per canvas pixel (1 for a world-space canvas), from the root's CanvasScaler.
  float scaleFactor() const;
  // The canvas's own rectangle in canvas pixels: the screen for a screen-space root canvas, its
  // RectTransform's size for a world-space one, and the parent's layout for a nested canvas.
  Rect rect() const;
  bool isRootCanvas() const;
  // The outermost canvas that holds this one (this one when it is a root).
  Canvas* rootCanvas() const;
};

class RectTransform : public Component {
  ENGINE_COMPONENT(RectTransform)
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition{0, 0};  // from the anchor reference point to the pivot
  Vector2 sizeDelta{100, 100};     // size minus the span between the anchors

  // The layout rectangle in canvas pixels, relative to the root canvas's top-left corner, before
  // any scale or rotation.
  Rect rect() const;
  // Where the layout rectangle is drawn, in canvas pixels: the scale and z rotation of this object
  // and of every RectTransform above it, each around its own pivot. Identity when none is set.
  UIMatrix canvasMatrix() const;
  // The drawn corners in screen pixels: top-left, top-right, bottom-right, bottom-left.
  std::array<Vector2, 4> screenCorners() const;
  // The bounds of the drawn corners in screen pixels (top-left origin); the layout rectangle
  // scaled to the screen when nothing is scaled or turned.
  Rect screenRect() const;
  // Whether the drawn element covers `screenPoint`.
  bool ContainsScreenPoint(Vector2 screenPoint) const;
  Vector2 size() const {
    Rect r = rect();
    return {r.width, r.height};
  }
  // The nearest canvas at or above this object; null when the object is under none.
  Canvas* canvas() const;
  // The rectangle it is laid out in (parent RectTransform, canvas or screen), in canvas pixels.
  Rect parentRect() const;
};

// The screen in pixels, from the front end's window size.
Rect ScreenRect();

// Bounds of four points, and whether a convex quad (corners in order) holds a point.
Rect BoundsOf(const std::array<Vector2, 4>& corners);
bool QuadContains(const std::array<Vector2, 4>& corners, Vector2 p);

}  // namespace engine

#pragma once
// The retained-mode interface: canvases and the rectangles of the objects under them.
//
// Coordinates are pixels with the origin at the TOP-LEFT and y growing downwards, like the
// pointer (Input::mousePosition), the immediate-mode GUI and Camera::WorldToScreenPoint. So an
// anchor of (0, 0) is the parent's top-left corner and (1, 1) its bottom-right corner, and a
// positive anchoredPosition.y moves an element down.
//
// A root canvas in screen space covers the screen (Input::screenSize). Its units are canvas
// pixels: with ScaleWithScreenSize the canvas keeps about its reference resolution and one canvas
// pixel is scaleFactor() screen pixels. A world-space canvas is a rectangle of its own size, placed
// in the world by its transform; the front end draws it, and taps do not reach it.
//
// Rectangles follow the hierarchy: a RectTransform is laid out in its nearest ancestor's
// RectTransform, or in the canvas when it has none. The object's scale and rotation do not change
// its rectangle (nor where taps land).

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

class Canvas : public Behaviour {
  ENGINE_COMPONENT(Canvas)
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
  Vector2 referenceResolution{1280, 720};
  // 0 matches the width, 1 the height, in between a blend (in log space, so 0.5 keeps the area).
  float matchWidthOrHeight = 0.5f;
  float constantScaleFactor = 1.f;  // for ConstantPixelSize
  int sortingOrder = 0;             // higher root canvases draw (and take taps) over lower ones
  Ref<Camera> worldCamera;          // for ScreenSpaceCamera; empty means the main camera
  float planeDistance = 100.f;

  // Screen pixels per canvas pixel (1 for a world-space canvas).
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

  // The rectangle in canvas pixels, relative to the root canvas's top-left corner.
  Rect rect() const;
  // The same in screen pixels (top-left origin), for hit tests and the front end.
  Rect screenRect() const;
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

}  // namespace engine

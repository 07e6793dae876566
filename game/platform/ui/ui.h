#pragma once
// Taps on the retained-mode interface. Headless runs and tests click a button by its object path;
// the front end turns a tap at a screen point into a press of the button drawn there.
//
//   std::string why;
//   if (!UI::Click("HUD/PauseButton", &why)) Debug::Log(why);
//
// A button is pressed only when its object is active in the hierarchy, the button is enabled and
// interactable, and its canvas (if any) is enabled. Otherwise nothing happens: the call returns
// false and says why. A press raises the button's onClick: scene listeners first, then code ones.

#include <array>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/ui/canvas.h"

namespace engine {

class Button;
class Camera;
class Canvas;
class Graphic;
class GameObject;

// One element of the interface in draw order (first drawn first; the last is on top).
struct UIElement {
  Graphic* graphic = nullptr;  // null for a button that has no graphic on its own object
  Button* button = nullptr;    // the button that a tap on this element presses, if any
  Canvas* canvas = nullptr;    // its root canvas
  Rect screenRect;             // bounds of what is drawn, in screen pixels, top-left origin
  float pixelScale = 1.f;      // screen pixels per canvas pixel (text sizes scale by it)
  // The layout rectangle on screen before scale and rotation, and the map that puts it where it
  // is drawn (identity for most elements): draw into layoutRect, then map every vertex.
  Rect layoutRect;
  UIMatrix matrix;
  std::array<Vector2, 4> corners{};  // layoutRect's corners mapped: top-left, top-right, bottom-right, bottom-left
  bool Covers(Vector2 p) const;
};

class UI {
 public:
  // Presses the button on the object at `path` ("HUD/PauseButton"; inactive objects are found
  // too, so the reason can be given). False, with the reason in `why`, when nothing was pressed.
  static bool Click(const std::string& path, std::string* why = nullptr);
  // The button a tap at `screenPoint` would press: the topmost tap-taking element there decides.
  // Null when that element belongs to no button, to a button that cannot be pressed, or when
  // nothing is there.
  static Button* HitTest(Vector2 screenPoint);
  // A tap at `screenPoint`: presses what HitTest finds. False when nothing was pressed.
  static bool Press(Vector2 screenPoint, std::string* why = nullptr);
  // The screen-space interface in draw order: root canvases by sorting order (then creation),
  // each in hierarchy order. Inactive objects, disabled graphics and disabled canvases are left
  // out; world-space canvases too (the front end draws those in the world).
  static std::vector<UIElement> DrawList();
  // The world-space canvases as `camera` sees them (health bars over creatures): each is drawn
  // facing the camera at its transform's position, one canvas pixel being the transform's scale
  // in world units. Canvases behind the camera, past its far plane, wholly off screen or so close
  // that they would outgrow the screen are left out, and so is one that would cover a control
  // the player taps (a button or a touch control of the screen's interface): a bar over a head
  // never hides a button. The farthest come first so nearer ones draw over them. Taps never
  // reach them.
  static std::vector<UIElement> WorldDrawList(const Camera& camera);
  // Where a box of `size` screen pixels can sit without covering any of the interface (screen
  // elements and this frame's immediate-mode drawing) or `avoid`: the first free one of the four
  // corners, `margin` in from the edges, then the middles of the edges; when none is free, the
  // corner that covers the least. The top-left of the box. A `prefer`red spot that is still free
  // wins, so a box placed there does not hop about as panels come and go.
  static Vector2 FreeSpot(Vector2 size, float margin, const std::vector<Rect>& avoid = {},
                          const Vector2* prefer = nullptr);
  // The object at a path, active or not (roots of every loaded scene, persistent ones included).
  static GameObject* FindByPath(const std::string& path);
};

}  // namespace engine

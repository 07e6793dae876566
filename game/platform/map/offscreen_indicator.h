#pragma once
// An off-screen indicator: an icon on a canvas that marks where its target is. While the target
// is on screen the icon sits at the target's screen point (plus `offset` in the world); otherwise
// it is clamped to the screen's edge, `margin` pixels in, on the side the target lies.

#include "platform/core/describe.h"

namespace engine {

class OffScreenIndicator : public Behaviour {
  ENGINE_COMPONENT(OffScreenIndicator)
 public:
  Ref<Transform> target;
  Ref<GameObject> canvas;
  Ref<Object> worldObject;  // the component or object that asked for this indicator
  float margin = 30.f;
  Vector3 offset{0, 0.2f, 0};

  // Where the icon is, in screen pixels (top-left origin), and whether the target is in view.
  Vector2 screenPosition{};
  bool onScreen = false;

  void LateUpdate() override;
};

}  // namespace engine

/*
 * Projects the target to the screen each LateUpdate and stores the icon's place in
 * `screenPosition` and its visibility in `onScreen`. Without a target or main camera both keep
 * their last values.
 */
#include "platform/map/offscreen_indicator.h"

#include <algorithm>
#include <cmath>

#include "platform/camera/camera.h"
#include "platform/input/input.h"

namespace engine {

void OffScreenIndicator::LateUpdate() {
  Transform* t = target.get();
  Camera* cam = Camera::main();
  if (!t || !cam) return;
  Vector3 s = cam->WorldToScreenPoint(t->position() + offset);
  float w = float(cam->pixelWidth()), h = float(cam->pixelHeight());
  // Capped at half the shorter side, so the rectangle below cannot turn inside out on a small
  // screen.
  float m = std::min(margin, std::min(w, h) * 0.5f);
  bool behind = s.z < 0.f;
  if (behind) {  // mirrored, so the icon points to the side the target is on
    s.x = w - s.x;
    s.y = h - s.y;
  }
  onScreen = !behind && s.x >= 0 && s.x <= w && s.y >= 0 && s.y <= h;
  if (onScreen) {
    screenPosition = {s.x, s.y};
    return;
  }
  // From the centre toward the point, out to the margin's rectangle.
  Vector2 c{w * 0.5f, h * 0.5f};
  Vector2 d{s.x - c.x, s.y - c.y};
  // A target straight behind gives no direction, so the bottom edge is chosen.
  if (behind && std::fabs(d.y) < 1e-3f && std::fabs(d.x) < 1e-3f) d = {0, 1};
  float hx = c.x - m, hy = c.y - m;
  // The nearer edge decides: on 800x600 with margin 30, d = (740, 100) gives k = min(0.5, 2.7),
  // placing the icon at (770, 350).
  float k = std::min(std::fabs(d.x) > 1e-6f ? hx / std::fabs(d.x) : 1e9f,
                     std::fabs(d.y) > 1e-6f ? hy / std::fabs(d.y) : 1e9f);
  screenPosition = {c.x + d.x * k, c.y + d.y * k};
}

ENGINE_DESCRIBE(OffScreenIndicator, Behaviour) {
  using C = OffScreenIndicator;
  d.Field("target", &C::target);
  d.Field("canvas", &C::canvas);
  d.Field("worldObject", &C::worldObject);
  d.Field("margin", &C::margin);
  d.Field("offset", &C::offset);
}

}  // namespace engine

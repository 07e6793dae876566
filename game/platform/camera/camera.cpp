/*
 * Turns world positions into screen positions and back for a camera placed by its transform, and
 * finds the enabled cameras. Going out, a point passes through the view matrix, the projection
 * matrix and the divide by w into viewport units, then through pixelRect into pixels. Coming back,
 * pixels become viewport units and ViewportToWorldPoint rebuilds the point from the camera's own
 * axes, with no matrix inverse. Nothing is cached, so each result follows the current transform,
 * fields and Input::screenSize.
 */
#include "platform/camera/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/input/input.h"

namespace engine {

ENGINE_DESCRIBE(Camera, Behaviour) {
  d.Field("fieldOfView", &Camera::fieldOfView);
  d.Field("nearClipPlane", &Camera::nearClipPlane);
  d.Field("farClipPlane", &Camera::farClipPlane);
  d.Field("orthographic", &Camera::orthographic);
  d.Field("orthographicSize", &Camera::orthographicSize);
  d.Field("depth", &Camera::depth);
  d.Field("clearColor", &Camera::clearColor);
  d.Field("cullingMask", &Camera::cullingMask);
  d.Field("rect", &Camera::rect);
}

Camera* Camera::main() {
  for (GameObject* go : GameObject::FindGameObjectsWithTag("MainCamera"))
    for (Camera* c : go->GetComponents<Camera>())
      if (c->enabled()) return c;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  for (Camera* c : FindObjectsOfType<Camera>())
    if (c->enabled()) out.push_back(c);
  // Stable, so cameras of equal depth keep the order in which the search found them.
  std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return out;
}

Rect Camera::pixelRect() const {
  const Vector2 s = Input::screenSize;
  return {rect.x * s.x, rect.y * s.y, rect.width * s.x, rect.height * s.y};
}

int Camera::pixelWidth() const { return int(std::lround(pixelRect().width)); }
int Camera::pixelHeight() const { return int(std::lround(pixelRect().height)); }

float Camera::aspect() const {
  const Rect r = pixelRect();
  // An empty rectangle, such as a zero screen size, counts as square so that nothing divides by
  // zero.
  return r.width > 0 && r.height > 0 ? r.width / r.height : 1.f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  const Quaternion q = transform()->rotation();
  const Vector3 p = transform()->position();
  const Vector3 r = q * Vector3::right(), u = q * Vector3::up(), f = q * Vector3::forward();
  Matrix4x4 m;
  const Vector3 rows[3] = {r, u, -f};
  for (int i = 0; i < 3; ++i) {
    m.at(i, 0) = rows[i].x;
    m.at(i, 1) = rows[i].y;
    m.at(i, 2) = rows[i].z;
    // Moves the camera's position to the origin: p itself comes out as 0 on each axis.
    m.at(i, 3) = -Vector3::Dot(rows[i], p);
  }
  return m;
}

Matrix4x4 Camera::projectionMatrix() const {
  const float a = aspect();
  if (!orthographic) return Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
  Matrix4x4 m;
  const float size = orthographicSize > 0 ? orthographicSize : 1e-3f;
  const float depthRange = farClipPlane - nearClipPlane != 0 ? farClipPlane - nearClipPlane : 1e-3f;
  m.at(0, 0) = 1.f / (size * a);
  m.at(1, 1) = 1.f / size;
  // View z is negative in front of the camera, so z = -nearClipPlane maps to -1 and z =
  // -farClipPlane to 1.
  m.at(2, 2) = -2.f / depthRange;
  m.at(2, 3) = -(farClipPlane + nearClipPlane) / depthRange;
  return m;
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  const Matrix4x4 view = worldToCameraMatrix();
  const Vector4 c = view * Vector4{world.x, world.y, world.z, 1.f};
  const Vector4 clip = projectionMatrix() * c;
  float w = clip.w;
  if (std::fabs(w) < 1e-7f) w = w < 0 ? -1e-7f : 1e-7f;
  const float nx = clip.x / w, ny = clip.y / w;
  // Clip y grows upwards and viewport y downwards, hence the flip. Points behind the camera still
  // get an x and y, so check z.
  return {(nx + 1.f) * 0.5f, (1.f - ny) * 0.5f, -c.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  const Vector3 v = WorldToViewportPoint(world);
  const Rect r = pixelRect();
  return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& v) const {
  const Quaternion q = transform()->rotation();
  const Vector3 p = transform()->position();
  const Vector3 r = q * Vector3::right(), u = q * Vector3::up(), f = q * Vector3::forward();
  const float nx = 2.f * v.x - 1.f, ny = 1.f - 2.f * v.y;
  const float a = aspect();
  if (orthographic) return p + f * v.z + r * (nx * orthographicSize * a) + u * (ny * orthographicSize);
  const float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
  // The view widens with distance: at 60 degrees and aspect 1, t is about 0.577, so viewport (1,
  // 0.5) at z = 10 lies 5.77 right of the axis.
  return p + f * v.z + r * (nx * t * a * v.z) + u * (ny * t * v.z);
}

Vector3 Camera::ViewportFromScreen(const Vector3& s) const {
  const Rect r = pixelRect();
  return {r.width != 0 ? (s.x - r.x) / r.width : 0.f, r.height != 0 ? (s.y - r.y) / r.height : 0.f, s.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  return ViewportToWorldPoint(ViewportFromScreen(screen));
}

Ray Camera::ViewportPointToRay(const Vector3& viewport) const {
  const Vector3 nearPoint = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
  Ray ray;
  ray.origin = nearPoint;
  // Orthographic rays are parallel; perspective ones fan out from the camera's position. Depth 1
  // is used for the direction so that it doesn't depend on nearClipPlane.
  ray.direction = orthographic
                      ? transform()->forward()
                      : (ViewportToWorldPoint({viewport.x, viewport.y, 1.f}) - transform()->position()).normalized();
  return ray;
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const { return ViewportPointToRay(ViewportFromScreen(screen)); }

}  // namespace engine

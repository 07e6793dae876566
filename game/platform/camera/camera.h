#pragma once
// Cameras. The camera looks along its transform's forward (+Z), with +Y up and +X to the right.
//
// Screen points are pixels with the origin at the TOP-LEFT and y growing downwards, exactly like
// Input::mousePosition and the interface, so a tap position can be passed straight to
// ScreenPointToRay. A screen point's z is a distance along the camera's forward. Viewport points
// are the same with 0..1 across the camera's rectangle (top-left (0, 0), bottom-right (1, 1)).
//
//   Ray ray = Camera::main()->ScreenPointToRay(Input::mousePosition());
//
// The screen is Input::screenSize (the front end keeps it current); `rect` is the part of it
// the camera draws to, in viewport units.

#include "platform/core/describe.h"

namespace engine {

class Camera : public Behaviour {
  ENGINE_COMPONENT(Camera)
 public:
  float fieldOfView = 60.f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.f;
  bool orthographic = false;
  float orthographicSize = 5.f;  // half the view's height in world units
  float depth = 0.f;             // cameras draw in increasing depth
  Color clearColor{0.19f, 0.3f, 0.47f, 1.f};
  int cullingMask = -1;   // layers drawn: bit n for object layer n
  Rect rect{0, 0, 1, 1};  // viewport units, top-left origin

  // The camera of the first active object tagged "MainCamera" whose camera is enabled; null when
  // there is none.
  static Camera* main();
  // Every enabled camera of an active object, in increasing depth.
  static std::vector<Camera*> allCameras();

  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;
  Rect pixelRect() const;

  // World to camera space (the usual view matrix: the camera looks down its -Z there).
  Matrix4x4 worldToCameraMatrix() const;
  // Camera to clip space (x, y, z within -1..1 after the divide).
  Matrix4x4 projectionMatrix() const;

  // x, y in screen pixels; z the distance in front of the camera (negative behind it).
  Vector3 WorldToScreenPoint(const Vector3& world) const;
  Vector3 WorldToViewportPoint(const Vector3& world) const;
  // The point at screen (x, y) and z units in front of the camera.
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
  // From the near plane through the screen point, direction of unit length.
  Ray ScreenPointToRay(const Vector3& screen) const;
  Ray ScreenPointToRay(Vector2 screen) const { return ScreenPointToRay(Vector3{screen.x, screen.y, 0}); }
  Ray ViewportPointToRay(const Vector3& viewport) const;

 private:
  Vector3 ViewportFromScreen(const Vector3& s) const;
};

}  // namespace engine

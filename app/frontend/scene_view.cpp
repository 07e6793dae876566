#include "frontend/scene_view.h"

#include "core/engine.h"

namespace frontend {
using namespace engine;

namespace {

Matrix4x4 ViewFrom(const Transform* t) {
  // The inverse of the camera's placement, with +Z forward turned into OpenGL's -Z.
  Matrix4x4 world = Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one());
  Matrix4x4 flip;
  flip.at(0, 0) = -1;
  flip.at(2, 2) = -1;
  return (world * flip).inverse();
}

}  // namespace

void CollectScene(int width, int height, FrameView& view, std::vector<DrawItem>& items,
                  std::vector<TerrainItem>& terrains) {
  items.clear();
  terrains.clear();
  float aspect = height > 0 ? float(width) / float(height) : 1.f;
  view.projection = Matrix4x4::Perspective(60.f, aspect, 0.3f, 1000.f);
  if (GameObject* cam = GameObject::FindWithTag("MainCamera")) {
    view.view = ViewFrom(cam->transform());
    view.cameraPosition = cam->transform()->position();
  } else {
    // No camera in the scene: look at the origin from above and behind.
    Vector3 eye{0, 8, -12};
    Matrix4x4 world = Matrix4x4::TRS(eye, Quaternion::LookRotation(Vector3::zero() - eye), Vector3::one());
    Matrix4x4 flip;
    flip.at(0, 0) = -1;
    flip.at(2, 2) = -1;
    view.view = (world * flip).inverse();
    view.cameraPosition = eye;
  }
  for (GameObject* go : Engine::AllObjects()) {
    if (!go->activeInHierarchy() || go->CompareTag("MainCamera")) continue;
    DrawItem d;
    d.model = go->transform()->localToWorldMatrix();
    d.color = {0.6f, 0.55f, 0.5f, 1};
    items.push_back(d);
  }
}

}  // namespace frontend

#include "frontend/scene_view.h"

#include "camera/camera.h"
#include "core/engine.h"
#include "resources/resources.h"

namespace frontend {
using namespace engine;

namespace {

// A camera looks along +Z; OpenGL's view looks down -Z.
Matrix4x4 FlipZ() {
  Matrix4x4 flip;
  flip.at(0, 0) = -1;
  flip.at(2, 2) = -1;
  return flip;
}

}  // namespace

void CollectScene(int width, int height, FrameView& view, std::vector<DrawItem>& items,
                  std::vector<TerrainItem>& terrains) {
  items.clear();
  terrains.clear();
  float aspect = height > 0 ? float(width) / float(height) : 1.f;
  if (Camera* cam = Camera::main()) {
    view.view = cam->worldToCameraMatrix();
    view.projection = cam->projectionMatrix();
    view.cameraPosition = cam->transform()->position();
  } else {
    // No camera in the scene: look at the origin from above and behind.
    view.projection = Matrix4x4::Perspective(60.f, aspect, 0.3f, 1000.f);
    Vector3 eye{0, 8, -12};
    Matrix4x4 world = Matrix4x4::TRS(eye, Quaternion::LookRotation(Vector3::zero() - eye), Vector3::one());
    view.view = (world * FlipZ()).inverse();
    view.cameraPosition = eye;
  }
  if (const Material* sky = RenderSettings::skybox) {
    view.skyTop = sky->skyTop;
    view.skyHorizon = sky->skyHorizon;
    view.sunColor = sky->sunColor;
    view.fogColor = sky->fogColor;
  } else {
    view = FrameView{view.view, view.projection, view.cameraPosition};
  }
  view.fog = RenderSettings::fog || RenderSettings::skybox;
  if (RenderSettings::fog) view.fogColor = RenderSettings::fogColor;
  for (GameObject* go : Engine::AllObjects()) {
    if (!go->activeInHierarchy() || go->GetComponent<Camera>()) continue;
    DrawItem d;
    d.model = go->transform()->localToWorldMatrix();
    d.color = {0.6f, 0.55f, 0.5f, 1};
    items.push_back(d);
  }
}

}  // namespace frontend

/*
 * Fills one frame's view, model list and terrain list from the engine's global state. Camera and
 * sky are settled first, then one pass over the active objects gathers models, particles and
 * terrain between BeginCreatures and EndCreatures. DressWorld comes last because it searches the
 * gathered terrains and trims the fog range.
 */
#include "frontend/scene_view.h"

#include "frontend/creature_view.h"
#include "frontend/world_view.h"

#include "platform/camera/camera.h"
#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/render/model.h"
#include "platform/resources/resources.h"

namespace frontend {
using namespace engine;

namespace {

// A camera looks along +Z; OpenGL's view looks down -Z.
Matrix4x4 FlipZ() {
  // A half turn about Y: negating X and Z together turns the view round without mirroring it, so
  // triangle winding survives.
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
    // Keeps the three camera fields and puts the rest back to FrameView's defaults, so no earlier
    // sky lingers in a reused view.
    view = FrameView{view.view, view.projection, view.cameraPosition};
  }
  // A skybox alone turns fog on, in the sky's colour; the scene's own fog colour wins when its fog
  // is set.
  view.fog = RenderSettings::fog || RenderSettings::skybox;
  if (RenderSettings::fog) view.fogColor = RenderSettings::fogColor;
  BeginCreatures(view);
  for (GameObject* go : Engine::AllObjects()) {
    if (!go->activeInHierarchy()) continue;
    if (auto* model = go->GetComponent<MeshModel>()) AddModel(go, *model, items);
    AddParticles(go, items);
    if (auto* terrain = go->GetComponent<TerrainCollider>(); terrain && terrain->isActiveAndEnabled()) {
      // DressWorld repeats the id formula below to find the terrain it colours, so the two must
      // change together.
      TerrainItem t;
      // A rebuilt surface is a new mesh.
      t.id = terrain->GetInstanceID() * 1315423911ull + terrain->surfaceRevision();
      t.model = Matrix4x4::TRS(go->transform()->position(), Quaternion::identity(), Vector3::one());
      t.resolution = terrain->surfaceResolution();
      Vector3 size = terrain->surfaceSize();
      t.size = {size.x, 1.f, size.z};  // the surface is in world heights already
      // Borrowed, not copied: the collider's heights must stay in place until the frame is drawn.
      t.heights = &terrain->surfaceHeights();
      terrains.push_back(t);
    }
  }
  EndCreatures(view, items);
  DressWorld(view, terrains);
}

}  // namespace frontend

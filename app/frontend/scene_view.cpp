#include "frontend/scene_view.h"

#include "frontend/world_view.h"

#include "platform/anim/animation.h"
#include "platform/anim/animator.h"
#include "platform/camera/camera.h"
#include "platform/core/engine.h"
#include "platform/fx/particles.h"
#include "platform/physics/collider.h"
#include "platform/render/model.h"
#include "platform/resources/resources.h"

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

bool IsGait(std::string name) {
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* w : {"walk", "run", "move", "left", "right", "back", "forward"})
    if (name.find(w) != std::string::npos) return true;
  return false;
}

// How far into a walk the object's animation is, in seconds; negative when it is not walking.
// The models have no bones: a walk steps their legs (the capsule parts) and bobs the body.
float GaitTime(const GameObject* go) {
  for (const Transform* t = go->transform(); t; t = t->parent()) {
    if (auto* anim = t->gameObject()->GetComponent<Animation>()) {
      for (const AnimationState* st : anim->states())
        if (st->enabled && st->weight > 0.5f && IsGait(st->name())) return st->time * st->speed;
    }
    if (auto* animator = t->gameObject()->GetComponent<Animator>()) {
      AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
      if (!info.name.empty() && IsGait(info.name)) return info.normalizedTime * std::max(info.length, 0.1f);
    }
  }
  return -1.f;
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
    if (!go->activeInHierarchy()) continue;
    if (auto* model = go->GetComponent<MeshModel>()) {
      Matrix4x4 world = go->transform()->localToWorldMatrix();
      float gait = GaitTime(go);
      int leg = 0;
      for (const ModelPart& part : model->parts) {
        DrawItem d;
        d.shape = Shape(int(part.shape));
        Quaternion rot = part.rotation;
        Vector3 pos = part.position;
        if (gait >= 0) {
          float phase = gait * 2.f * kPi * 2.f;  // two steps a second
          if (part.shape == PrimitiveShape::Capsule) {
            float swing = std::sin(phase + ((leg++ % 2) ? kPi : 0.f)) * 22.f;
            rot = Quaternion::Euler(swing, 0, 0) * rot;
          } else {
            pos.y += std::fabs(std::sin(phase)) * 0.04f;
          }
        }
        d.model = world * Matrix4x4::TRS(pos, rot, part.scale);
        d.color = model->PartColor(part);
        d.surface = Surface(int(part.material));
        items.push_back(d);
      }
    }
    // Particles are glowing specks that shrink as they age.
    for (ParticleSystem* ps : go->GetComponents<ParticleSystem>()) {
      if (!ps->enabled()) continue;
      for (const ParticleSystem::Particle& p : ps->particles()) {
        float size = ps->SizeOf(p);
        if (size <= 0.001f) continue;
        DrawItem d;
        d.shape = Shape::Sphere;
        d.model = Matrix4x4::TRS(ps->WorldPosition(p), Quaternion::identity(), Vector3{size, size, size});
        d.color = ps->ColorOf(p);
        d.surface = Surface::Emissive;
        items.push_back(d);
      }
    }
    if (auto* terrain = go->GetComponent<TerrainCollider>(); terrain && terrain->isActiveAndEnabled()) {
      TerrainItem t;
      // A rebuilt surface is a new mesh.
      t.id = terrain->GetInstanceID() * 1315423911ull + terrain->surfaceRevision();
      t.model = Matrix4x4::TRS(go->transform()->position(), Quaternion::identity(), Vector3::one());
      t.resolution = terrain->surfaceResolution();
      Vector3 size = terrain->surfaceSize();
      t.size = {size.x, 1.f, size.z};  // the surface is in world heights already
      t.heights = &terrain->surfaceHeights();
      terrains.push_back(t);
    }
  }
  DressWorld(view, terrains);
}

}  // namespace frontend

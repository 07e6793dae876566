#include "frontend/world_view.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/physics/collider.h"
#include "platform/render/jungle.h"
#include "platform/render/model.h"
#include "platform/save/player_options.h"

namespace frontend {
using namespace engine;

namespace {

struct Rgb {
  float r, g, b;
  Rgb Mix(const Rgb& o, float t) const { return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t}; }
};

float Smooth(float a, float b, float v) {
  float t = Mathf::Clamp01((v - a) / (b - a));
  return t * t * (3 - 2 * t);
}

// What the dressing of one terrain costs to make, kept while that terrain (and its revision)
// and the vegetation setting last.
struct Dressing {
  uint64_t terrainId = 0;
  Quality vegetation = Quality::High;
  std::vector<float> colors;
  std::vector<PlantInstance> plants[kPlantKinds];
  uint64_t plantsId = 0;
};

Dressing& Cache() {
  static Dressing d;
  return d;
}

float Density(Quality q) { return q == Quality::Low ? 0.35f : q == Quality::Medium ? 0.65f : 1.f; }
float DrawDistance(Quality q) { return q == Quality::Low ? 55.f : q == Quality::Medium ? 75.f : 100.f; }

// The ground's colour by what lies there: dirt on the paths, grass and moss on soft ground
// (moss in the hollows and under the trees), rock where it is steep, sun-bleached grass on the crests.
void ColorGround(const TerrainCollider& t, const jungle::Layout& layout, const std::vector<jungle::PlantSpot>& spots,
                 std::vector<float>& out) {
  const int n = t.surfaceResolution();
  const Vector3 size = t.surfaceSize();
  const std::vector<float>& h = t.surfaceHeights();
  const float level = t.level * size.y;
  jungle::Layout trails;
  trails.paths = layout.paths;
  out.assign(size_t(n) * size_t(n) * 4, 0.f);
  const float dx = size.x / float(n - 1), dz = size.z / float(n - 1);
  // Shade cast by the canopy, gathered on the grid first.
  std::vector<float> shade(size_t(n) * size_t(n), 0.f);
  for (const auto& s : spots) {
    if (s.kind != jungle::Plant::Tree && s.kind != jungle::Plant::Palm) continue;
    const float r = 4.5f * s.scale;
    const float cx = (s.x + size.x / 2) / dx, cz = (s.z + size.z / 2) / dz;
    for (int iz = std::max(0, int(cz - r / dz)); iz <= std::min(n - 1, int(cz + r / dz) + 1); ++iz)
      for (int ix = std::max(0, int(cx - r / dx)); ix <= std::min(n - 1, int(cx + r / dx) + 1); ++ix) {
        const float d = std::hypot((float(ix) - cx) * dx, (float(iz) - cz) * dz) / r;
        float& v = shade[size_t(iz) * size_t(n) + size_t(ix)];
        v = std::max(v, 1.f - Smooth(0.3f, 1.f, d));
      }
  }
  const Rgb grass{0.33f, 0.52f, 0.19f}, crest{0.5f, 0.58f, 0.24f}, moss{0.2f, 0.37f, 0.15f};
  const Rgb dirt{0.45f, 0.35f, 0.23f}, rock{0.47f, 0.45f, 0.41f};
  auto at = [&](int x, int z) {
    return h[size_t(std::clamp(z, 0, n - 1)) * size_t(n) + size_t(std::clamp(x, 0, n - 1))];
  };
  for (int iz = 0; iz < n; ++iz)
    for (int ix = 0; ix < n; ++ix) {
      const size_t i = size_t(iz) * size_t(n) + size_t(ix);
      const float x = float(ix) * dx - size.x / 2, z = float(iz) * dz - size.z / 2;
      const float gx = (at(ix + 1, iz) - at(ix - 1, iz)) / (2 * dx), gz = (at(ix, iz + 1) - at(ix, iz - 1)) / (2 * dz);
      const float slope = std::sqrt(gx * gx + gz * gz);
      const float above = h[i] - level;
      const float patch = jungle::Noise(x / 9.f, z / 9.f, 31);
      Rgb c = grass.Mix(moss, Mathf::Clamp01(0.5f - above * 0.25f + patch * 0.4f));
      c = c.Mix(crest, Smooth(2.f, 8.f, above) * 0.7f);
      c = c.Mix(moss, shade[i] * 0.8f);
      float rockiness = 0.f;
      // Trails are worn to dirt in the middle; clearings show it in patches.
      const float trail = layout.paths.empty() ? 0.f : 1.f - Smooth(-1.2f, 0.8f, trails.OpenDistance(x, z));
      const float bare =
          std::max(trail, (1.f - Smooth(-3.f, 0.f, layout.OpenDistance(x, z))) * Smooth(0.1f, 0.6f, patch) * 0.7f);
      c = c.Mix(dirt, bare);
      rockiness = std::max(rockiness, bare);
      const float steep = Smooth(0.55f, 0.85f, slope);
      c = c.Mix(rock, steep);
      rockiness = std::max(rockiness, steep);
      // The canopy darkens what is under it.
      const float dark = 1.f - 0.35f * shade[i];
      out[i * 4 + 0] = c.r * dark;
      out[i * 4 + 1] = c.g * dark;
      out[i * 4 + 2] = c.b * dark;
      out[i * 4 + 3] = rockiness;
    }
}

void Dress(const TerrainCollider& t, Dressing& d) {
  jungle::Layout layout = t.layout();
  layout.size = t.surfaceSize();
  const auto spots = jungle::PlaceVegetation(layout, uint32_t(t.seed));
  ColorGround(t, layout, spots, d.colors);
  const float density = Density(d.vegetation);
  const Vector3 corner = t.transform()->position();
  const float midX = corner.x + layout.size.x / 2, midZ = corner.z + layout.size.z / 2;
  for (auto& list : d.plants) list.clear();
  for (const auto& s : spots) {
    if (s.rank >= density) continue;
    PlantInstance p;
    p.x = s.x + midX;
    p.z = s.z + midZ;
    // Sunk a little, so a plant on a slope does not float on its downhill side.
    p.y = t.SampleHeight({p.x, 0, p.z}) - 0.05f * s.scale;
    p.scale = s.scale;
    p.yaw = s.yaw;
    p.phase = s.yaw * 3.1f + s.x * 0.11f + s.z * 0.07f;
    d.plants[int(s.kind)].push_back(p);
  }
  ++d.plantsId;
}

// A blob under every model that stands on (or near) the ground, as wide as the model's parts.
void AddBlobs(FrameView& view, const TerrainCollider* terrain) {
  view.blobs.clear();
  for (GameObject* go : Engine::AllObjects()) {
    if (!go->activeInHierarchy()) continue;
    const MeshModel* model = go->GetComponent<MeshModel>();
    if (!model || model->parts.empty()) continue;
    // A part of a bigger model (a limb under a body) shares its owner's shadow.
    bool nested = false;
    for (const Transform* p = go->transform()->parent(); p && !nested; p = p->parent())
      nested = p->gameObject()->GetComponent<MeshModel>() != nullptr;
    if (nested) continue;
    float reach = 0.f;
    for (const ModelPart& part : model->parts)
      reach = std::max(reach, std::hypot(part.position.x, part.position.z) * 0.7f +
                                  0.5f * std::max(std::fabs(part.scale.x), std::fabs(part.scale.z)));
    const Vector3 scale = go->transform()->lossyScale();
    reach *= std::max(std::fabs(scale.x), std::fabs(scale.z));
    if (reach < 0.05f) continue;
    const Vector3 at = go->transform()->position();
    float ground = at.y - 0.5f;
    if (terrain) ground = terrain->SampleHeight(at);
    const float height = at.y - ground;
    if (height < -1.f || height > 12.f) continue;
    // Higher up, the shadow is fainter and smaller; the disc itself says how dark.
    const float r = std::clamp(reach * (1.f - height * 0.04f), 0.2f, 6.f);
    view.blobs.push_back({{at.x, ground + 0.03f, at.z}, r});
  }
}

}  // namespace

void DressWorld(FrameView& view, std::vector<TerrainItem>& terrains) {
  const PlayerOptions& options = PlayerOptions::Current();
  view.time = float(std::fmod(Time::time, 1000.0));  // the wind and clouds stop while the game is paused
  const float reach = DrawDistance(options.drawDistance);
  view.fogEnd = std::min(view.fogEnd, reach);
  view.fogStart = std::min(view.fogStart, reach * 0.3f);
  view.plants = nullptr;
  // The map is the best and dearest (on two cores it costs about a third of a frame); the flat
  // outlines are nearly free.
  view.shadowMap = options.shadows == Quality::High ? 512 : 0;
  view.flatShadows = options.shadows == Quality::Medium;
  // The ground's grain is part of the ground cover: on a software renderer it costs about as much
  // as the plants do.
  view.grainReach = options.vegetation == Quality::High ? 6.f : 0.f;

  TerrainCollider* terrain = TerrainCollider::Active();
  if (terrain && !terrain->isActiveAndEnabled()) terrain = nullptr;
  Dressing& d = Cache();
  if (terrain && terrain->layout().empty()) terrain = nullptr;  // plain ground: no jungle to dress
  if (terrain) {
    const uint64_t id = terrain->GetInstanceID() * 1315423911ull + terrain->surfaceRevision();
    if (d.terrainId != id || d.vegetation != options.vegetation) {
      d.terrainId = id;
      d.vegetation = options.vegetation;
      Dress(*terrain, d);
    }
    for (TerrainItem& t : terrains)
      if (t.id == id) t.colors = &d.colors;
    view.plants = d.plants;
    view.plantsId = d.plantsId;
  }
  AddBlobs(view, TerrainCollider::Active());
}

}  // namespace frontend

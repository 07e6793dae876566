/*
 * Owns the table of resources by path, which starts with two skies and grows through Register, and
 * resets the render settings with the world. Lookups hand out plain pointers while the table keeps
 * ownership. Content files name materials by path, which the codec turns into those pointers. When
 * a SceneLook wakes, it copies its sky and fog into the global settings and its tints into the
 * shared materials, so everything using a material sees the new colour.
 */
#include "platform/resources/resources.h"

#include <map>
#include <nlohmann/json.hpp>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/run_statics.h"

namespace engine {

ENGINE_RUN_STATIC(RenderSettings::skybox);
ENGINE_RUN_STATIC(RenderSettings::fog);
ENGINE_RUN_STATIC(RenderSettings::fogColor);
ENGINE_RUN_STATIC(RenderSettings::fogDensity);
ENGINE_RUN_STATIC(RenderSettings::ambientLight);

namespace {

// Built on the first call, so it is ready even for code that runs during static initialisation.
// Each resource has its own heap allocation, so pointers to it stay valid as the map grows.
std::map<std::string, std::unique_ptr<Resource>>& Registry() {
  static std::map<std::string, std::unique_ptr<Resource>> registry = [] {
    std::map<std::string, std::unique_ptr<Resource>> m;
    auto add = [&m](const std::string& path, Material look) {
      auto mat = std::make_unique<Material>(std::move(look));
      // "skybox/day" is named "day". Without a slash, rfind gives npos, and adding 1 wraps to 0,
      // which keeps the whole path.
      mat->name = path.substr(path.rfind('/') + 1);
      m[path] = std::move(mat);
    };
    Material day;
    day.skyTop = {0.22f, 0.47f, 0.86f, 1.f};
    day.skyHorizon = {0.68f, 0.84f, 0.96f, 1.f};
    day.skyBottom = {0.32f, 0.42f, 0.3f, 1.f};
    day.sunColor = {1.f, 0.97f, 0.88f, 1.f};
    day.fogColor = {0.66f, 0.78f, 0.86f, 1.f};
    add("skybox/day", day);
    Material sunDown;
    sunDown.skyTop = {0.18f, 0.2f, 0.45f, 1.f};
    sunDown.skyHorizon = {0.98f, 0.55f, 0.28f, 1.f};
    sunDown.skyBottom = {0.25f, 0.17f, 0.2f, 1.f};
    sunDown.sunColor = {1.f, 0.6f, 0.3f, 1.f};
    sunDown.fogColor = {0.75f, 0.5f, 0.4f, 1.f};
    add("skybox/sunDown", sunDown);
    return m;
  }();
  return registry;
}

struct RenderSettingsSystem final : EngineSystem {
  void WorldReset() override {
    RenderSettings::skybox = nullptr;
    RenderSettings::fog = false;
    RenderSettings::fogColor = {0.5f, 0.5f, 0.5f, 1.f};
    RenderSettings::fogDensity = 0.01f;
    RenderSettings::ambientLight = {0.2f, 0.2f, 0.2f, 1.f};
  }
};

// The initialiser runs at program start for its side effect. The system is static, so the pointer
// passed to AddSystem outlives this lambda.
[[maybe_unused]] const bool kRegistered = [] {
  static RenderSettingsSystem system;
  Engine::AddSystem(&system);
  return true;
}();

// The map keeps paths sorted, so the starting table reads "skybox/day, skybox/sunDown".
std::string KnownPaths() {
  std::string out;
  for (const auto& [path, _] : Registry()) {
    if (!out.empty()) out += ", ";
    out += path;
  }
  return out;
}

}  // namespace

Resource* Resources::Load(const std::string& path) {
  auto& reg = Registry();
  auto it = reg.find(path);
  if (it == reg.end()) {
    Debug::LogWarning("Resources::Load(\"" + path + "\") found nothing; known paths: " + KnownPaths() + ".");
    return nullptr;
  }
  // The built-in skies are added without a path, so it is filled in here when one is loaded.
  it->second->path_ = path;
  return it->second.get();
}

Material* Resources::Register(const std::string& path, const Material& material) {
  auto& slot = Registry()[path];
  // A material already at this path is overwritten in place, so pointers to it stay valid and show
  // the new look. A resource of another type is destroyed and replaced, which ends any pointers to
  // it.
  Material* m = slot ? dynamic_cast<Material*>(slot.get()) : nullptr;
  if (!m) {
    slot = std::make_unique<Material>();
    m = static_cast<Material*>(slot.get());
  }
  *m = material;
  // Path and name are settled after the assignment, so the copy can't undo them. A name given by
  // the caller is kept.
  m->path_ = path;
  if (m->name.empty()) m->name = path.substr(path.rfind('/') + 1);
  return m;
}

std::vector<std::string> Resources::Paths() {
  std::vector<std::string> out;
  for (const auto& [path, _] : Registry()) out.push_back(path);
  return out;
}

bool Resources::Exists(const std::string& path) { return Registry().count(path) > 0; }

void Resources::LogWrongType(const std::string& path, const Resource& r, const char* wanted) {
  Debug::LogWarning("Resources::Load(\"" + path + "\") is a " + r.type() + ", not a " + wanted + ".");
}

bool Codec<Material*>::Read(Material*& v, const Json& j, FieldReader& r) {
  // Null is a valid value meaning no material, so it succeeds.
  if (j.is_null()) {
    v = nullptr;
    return true;
  }
  if (!j.is_string()) {
    r.Error("expected a material's resource path such as \"skybox/day\", got " + j.dump());
    return false;
  }
  const std::string path = j.get<std::string>();
  // Checked before loading, so an unknown path gives one read error without Load's warning as
  // well. Here `v` keeps its old value, while a resource of the wrong type leaves it null.
  if (!Resources::Exists(path)) {
    r.Error("no material at \"" + path + "\"; known paths: " + KnownPaths());
    return false;
  }
  v = Resources::Load<Material>(path);
  if (!v) r.Error("\"" + path + "\" is not a material");
  return v != nullptr;
}

}  // namespace engine

namespace engine {

ENGINE_DESCRIBE(SceneLook, Behaviour) {
  d.Field("skybox", &SceneLook::skybox);
  d.Field("fog", &SceneLook::fog);
  d.Field("fogColor", &SceneLook::fogColor);
  d.Field("pictures", &SceneLook::pictures);
}

ENGINE_DESCRIBE_STRUCT(PictureTint) {
  d.Field("name", &PictureTint::name);
  d.Field("color", &PictureTint::color);
}

void SceneLook::Awake() {
  RenderSettings::skybox = skybox;
  RenderSettings::fog = fog;
  // The sky's own fog colour wins only when fog is on and a sky is set; otherwise the scene's
  // colour is used.
  RenderSettings::fogColor = fog && skybox ? skybox->fogColor : fogColor;
  for (const PictureTint& p : pictures) {
    if (p.name.empty()) continue;
    // Exists goes first because a name not yet registered is normal here and shouldn't log a
    // warning.
    if (Resource* r = Resources::Exists(p.name) ? Resources::Load(p.name) : nullptr) {
      if (auto* known = dynamic_cast<Material*>(r)) known->color = p.color;  // keeps its other looks
      else
        Debug::LogWarning("SceneLook: \"" + p.name + "\" is a " + r->type() + ", not a picture; its tint is ignored");
      continue;
    }
    // A new name gets a default material with just the tint. If the name appears again, the branch
    // above finds this material and recolours it, so the last tint wins.
    Material m;
    m.name = p.name;
    m.color = p.color;
    Resources::Register(p.name, m);
  }
}

}  // namespace engine

#pragma once
// Resources loaded by path ("skybox/day"), and the scene's render settings.
//
// The registry owns every resource for the whole run: a pointer from Load stays valid, and
// registering a path again updates that same resource in place. "skybox/day" and
// "skybox/sunDown" are always there; content may register more, or change their looks.
//
//   RenderSettings::skybox = Resources::Load<Material>("skybox/day");

#include <memory>
#include <string>
#include <vector>

#include "platform/core/describe.h"

namespace engine {

class Resource {
 public:
  virtual ~Resource() = default;
  std::string name;
  const std::string& path() const { return path_; }
  virtual const char* type() const = 0;

 private:
  friend class Resources;
  std::string path_;
};

// A look: the main colour and picture for models, and the gradient of a sky.
class Material : public Resource {
 public:
  Color color = Color::white();
  std::string mainTexture;  // a picture's name; empty for none
  // Sky looks, used when the material is the skybox.
  Color skyTop{0.25f, 0.45f, 0.85f, 1.f};
  Color skyHorizon{0.7f, 0.82f, 0.95f, 1.f};
  Color skyBottom{0.35f, 0.4f, 0.35f, 1.f};
  Color sunColor{1.f, 0.96f, 0.85f, 1.f};
  Color fogColor{0.7f, 0.8f, 0.9f, 1.f};
  const char* type() const override { return "Material"; }
};

class Resources {
 public:
  // The resource at `path`, or null with a log line naming the known paths.
  static Resource* Load(const std::string& path);
  // The same, of a type; null with a log line when the resource is of another type.
  template <class T>
  static T* Load(const std::string& path);
  // Adds the material at `path`, or updates the one there in place. Returns the registered one.
  static Material* Register(const std::string& path, const Material& material);
  static std::vector<std::string> Paths();
  static bool Exists(const std::string& path);

 private:
  static void LogWrongType(const std::string& path, const Resource& r, const char* wanted);
};

template <class T>
T* Resources::Load(const std::string& path) {
  Resource* r = Load(path);
  if (!r) return nullptr;
  if (T* t = dynamic_cast<T*>(r)) return t;
  LogWrongType(path, *r, T{}.type());
  return nullptr;
}

// The scene's sky and fog. A world reset sets them back (no sky material: the front end's plain
// sky; no fog).
class RenderSettings {
 public:
  static inline Material* skybox = nullptr;
  static inline bool fog = false;
  static inline Color fogColor{0.5f, 0.5f, 0.5f, 1.f};
  static inline float fogDensity = 0.01f;
  static inline Color ambientLight{0.2f, 0.2f, 0.2f, 1.f};
};

// A material field in a scene is written as its resource path ("skybox/day"); an unknown path is
// an error of the file.
template <>
struct Codec<Material*> {
  static const char* Name() { return "material"; }
  static void Write(Material* const& v, Json& out, RefWriter&) {
    if (v) jsonio::SetString(out, v->path());
    else jsonio::SetNull(out);
  }
  static bool Read(Material*& v, const Json& j, FieldReader& r);
};

}  // namespace engine

namespace engine {

// A picture's look until real pictures ship: the colour it is drawn in.
struct PictureTint {
  ENGINE_STRUCT(PictureTint)
 public:
  std::string name;  // the picture's name as GUI textures and images give it ("hud/hp")
  Color color = Color::white();
};

// Sets the scene's sky and fog when the scene starts: a scene file's way to choose its look. Its
// pictures are registered as materials at their names, so the front end draws a GUI texture of
// that name in the material's colour (white when none is registered).
class SceneLook : public Behaviour {
  ENGINE_COMPONENT(SceneLook)
 public:
  Material* skybox = nullptr;  // a sky material by path ("skybox/day"); none keeps the plain sky
  bool fog = false;
  Color fogColor{0.7f, 0.8f, 0.9f, 1.f};
  std::vector<PictureTint> pictures;
  void Awake() override;
};

}  // namespace engine

#include "cli/dump.h"

#include <cstdio>
#include <fstream>

#include "core/engine.h"
#include "core/time.h"
#include "save/save_store.h"

using namespace engine;

namespace {

// References read as the paths a content file would use.
class PathWriter final : public RefWriter {
 public:
  Json Write(const Object* target) override {
    if (!target) return nullptr;
    if (target->IsGameObject()) return "#" + static_cast<const GameObject*>(target)->transform()->Path();
    auto* c = static_cast<const Component*>(target);
    return "#" + c->transform()->Path() + ":" + c->Info().name;
  }
};

Json DumpObject(const GameObject* go, PathWriter& w) {
  Json o = Json::object();
  o["path"] = go->transform()->Path();
  o["name"] = go->name;
  o["tag"] = go->tag();
  o["activeSelf"] = go->activeSelf();
  o["activeInHierarchy"] = go->activeInHierarchy();
  Vector3 p = go->transform()->position();
  o["position"] = Json::array({p.x, p.y, p.z});
  Json comps = Json::array();
  for (const auto& c : go->components()) {
    if (c.get() == go->transform()) continue;
    Json cj = Json::object();
    cj["type"] = c->Info().name;
    if (auto* b = dynamic_cast<const Behaviour*>(c.get())) cj["enabled"] = b->enabled();
    cj["fields"] = WriteFields(*c, w);
    comps.push_back(std::move(cj));
  }
  o["components"] = std::move(comps);
  return o;
}

}  // namespace

Json DumpState() {
  Json d = Json::object();
  const Scene& s = SceneManager::GetActiveScene();
  d["scene"] = {{"name", s.name()}, {"position", s.buildIndex()}};
  d["time"] = Time::time;
  d["unscaledTime"] = Time::unscaledTime;
  d["frameCount"] = Time::frameCount;
  d["timeScale"] = Time::timeScale;
  PathWriter w;
  Json objects = Json::array();
  for (GameObject* go : Engine::AllObjects()) objects.push_back(DumpObject(go, w));
  d["objects"] = std::move(objects);
  Json settings = Json::object();
  for (const Settings::Entry& e : Settings::All()) {
    switch (e.type) {
      case Settings::Type::Int: settings[e.key] = Settings::GetInt(e.key); break;
      case Settings::Type::Float: settings[e.key] = Settings::GetFloat(e.key); break;
      case Settings::Type::String: settings[e.key] = Settings::GetString(e.key); break;
    }
  }
  d["settings"] = std::move(settings);
  Json balances = Json::object();
  for (const auto& [name, amount] : Currency::Balances()) balances[name] = amount;
  d["currency"] = std::move(balances);
  return d;
}

bool WriteDump(const std::string& path, std::string& error) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) {
      error = "cannot write the dump to " + path + " (is its folder there and writable?)";
      return false;
    }
    f << DumpState().dump(2) << "\n";
    if (!f.flush()) {
      error = "writing the dump to " + path + " failed (disk full?)";
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "cannot move the dump into place at " + path;
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

/*
 * Gathers the running engine's state into one JSON document and saves it to disk. DumpState reads
 * the active scene, the clock, the objects, the settings and the balances at the moment of the
 * call, and WriteDump calls it only once its temporary file is open. Objects go into a flat list,
 * with the tree kept through each one's path.
 */
#include "cli/dump.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/content/dump.h"
#include "platform/core/time.h"
#include "platform/save/save_store.h"

using namespace engine;

namespace {

// Each object as its scene file would write it (without its children, which follow in the
// list), with where it is in the tree and in the world.
Json DumpFlat(const GameObject* go) {
  Json file = DumpObject(go);
  Json o = Json::object();
  o["path"] = go->transform()->Path();
  // Children are left out because they have entries of their own in the list; keeping them would
  // repeat each subtree under every ancestor.
  for (auto it = file.begin(); it != file.end(); ++it)
    if (it.key() != "children") o[it.key()] = it.value();
  o["activeSelf"] = go->activeSelf();
  o["activeInHierarchy"] = go->activeInHierarchy();
  Vector3 p = go->transform()->position();
  o["worldPosition"] = Json::array({p.x, p.y, p.z});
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
  Json objects = Json::array();
  for (GameObject* go : Engine::AllObjects()) objects.push_back(DumpFlat(go));
  d["objects"] = std::move(objects);
  Json settings = Json::object();
  for (const Settings::Entry& e : Settings::All()) {
    // Each entry is read with the getter for its stored type, so numbers stay numbers in the JSON.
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
  // Placed beside the target so that the rename stays within one folder and a reader does not see
  // a half-written dump.
  std::string tmp = path + ".tmp";
  {
    // The enclosing block closes the stream before the file is renamed.
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) {
      error = "cannot write the dump to " + path + " (is its folder there and writable?)";
      return false;
    }
    f << DumpState().dump(2) << "\n";
    // Output is buffered, so a failed write may show up only at this flush; the partial file is
    // then removed and the target left as it was.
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

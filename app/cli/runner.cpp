#include "cli/runner.h"

#include <cmath>
#include <filesystem>

#include "ads/ad_network.h"
#include "analytics/analytics.h"
#include "cli/dump.h"
#include "cli/sandbox.h"
#include "core/debug.h"
#include "core/engine.h"
#include "core/random.h"
#include "core/time.h"
#include "input/input.h"
#include "save/save_store.h"

using namespace engine;

namespace {

ClickFn& ClickHandler() {
  static ClickFn fn = [](const std::string& path, std::string* why) {
    if (why) *why = "no user interface layer is linked to press \"" + path + "\"";
    return false;
  };
  return fn;
}

// Applies one script command. Returns false for `quit`.
bool Apply(const ScriptCommand& c, std::vector<int>& releaseNextFrame) {
  const auto& w = c.words;
  const std::string& cmd = w[0];
  if (cmd == "key") {
    Input::SetKey(*ParseKeyCode(w[2]), w[1] == "down");
  } else if (cmd == "vkey") {
    TouchInput::SetVirtualKey(*ParseKeyCode(w[2]), w[1] == "down");
  } else if (cmd == "axis") {
    TouchInput::SetAxis(w[1], std::stof(w[2]));
  } else if (cmd == "button") {
    TouchInput::SetButton(w[2], w[1] == "down");
  } else if (cmd == "pointer") {
    Input::SetPointer({std::stof(w[1]), std::stof(w[2])});
  } else if (cmd == "mouse") {
    Input::SetMouseButton(std::stoi(w[2]), w[1] == "down");
  } else if (cmd == "tap") {
    Input::SetPointer({std::stof(w[1]), std::stof(w[2])});
    Input::SetMouseButton(0, true);
    releaseNextFrame.push_back(0);
  } else if (cmd == "click") {
    std::string why;
    if (!ClickHandler()(w[1], &why)) Debug::LogWarning("input script line " + std::to_string(c.line) + ": click " + w[1] + ": " + why);
  } else if (cmd == "ad") {
    // "finish" is a player who watches to the end and then presses the close control.
    std::string why;
    bool done = w[1] == "close" ? AdNetwork::CloseFullScreenAd(&why)
                                : AdNetwork::FinishFullScreenAd(&why) && AdNetwork::CloseFullScreenAd(&why);
    if (!done) Debug::LogWarning("input script line " + std::to_string(c.line) + ": ad " + w[1] + ": " + why);
  } else if (cmd == "quit") {
    return false;
  }
  return true;
}

std::string ResolveScene(const std::string& wanted, std::string& error) {
  const auto& list = SceneManager::sceneList();
  if (wanted.empty()) {
    if (list.empty()) error = "the scene list is empty";
    return list.empty() ? std::string{} : list[0];
  }
  bool numeric = wanted.find_first_not_of("0123456789") == std::string::npos;
  if (numeric) {
    size_t i = std::stoul(wanted);
    if (i < list.size()) return list[i];
    error = "there is no scene at position " + wanted + " (the list has " + std::to_string(list.size()) + ")";
    return {};
  }
  if (SceneManager::IndexOf(wanted) >= 0) return wanted;
  std::string names;
  for (const auto& n : list) names += (names.empty() ? "" : ", ") + n;
  error = "there is no scene named \"" + wanted + "\" (scenes: " + names + ")";
  return {};
}

// The content folder: --content, else the one beside the program, else the source tree's.
std::string ContentDir(const RunOptions& o) {
  if (!o.contentDir.empty()) return o.contentDir;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && std::filesystem::is_directory(exe.parent_path() / "content", ec)) return (exe.parent_path() / "content").string();
  return std::string(SILKFANG_SOURCE_DIR) + "/content";
}

}  // namespace

void SetClickHandler(ClickFn fn) { ClickHandler() = std::move(fn); }

bool PrepareScenes(const RunOptions&, std::string&) {
  RegisterSandboxScene();
  SceneManager::SetSceneList({"Sandbox"});
  return true;
}

int RunHeadless(const RunOptions& o, std::ostream& out, std::ostream& err) {
  // Everything that can be refused is checked before the save is touched.
  std::optional<InputScript> script;
  if (!o.inputPath.empty()) {
    std::string error;
    script = InputScript::Load(o.inputPath, error);
    if (!script) {
      err << "silkfang: " << error << "\n";
      return 2;
    }
  }
  if (!o.logPath.empty() && !Debug::SetLogFile(o.logPath)) {
    err << "silkfang: cannot write the log file " << o.logPath << " (is its folder there and writable?)\n";
    return 2;
  }
  std::string error;
  if (!PrepareScenes(o, error)) {
    err << "silkfang: " << error << "\n";
    return 2;
  }
  std::string scene = ResolveScene(o.scene, error);
  if (scene.empty()) {
    err << "silkfang: --scene " << o.scene << ": " << error << "\n";
    return 2;
  }
  AdNetworkConfig ads;
  if (!LoadAdNetworkConfig(ContentDir(o) + "/ads.json", o.adsOverrides, ads, error)) {
    err << "silkfang: " << error << "\n";
    return 2;
  }
  AnalyticsConfig analytics;
  for (const std::string& kv : o.analyticsOverrides)
    if (!analytics.ApplyOverride(kv, error)) {
      err << "silkfang: --analytics " << kv << ": " << error << "\n";
      return 2;
    }
  std::string saveDir = o.saveDir.empty() ? Save::DefaultDir() : o.saveDir;
  SaveOpenResult opened = Save::Open(saveDir);
  if (!opened.ok) {
    err << "silkfang: " << opened.error << "\n";
    return 2;
  }

  Engine::Reset();
  Random::InitState(o.seed);
  AdNetwork::Configure(ads);
  Analytics::Configure(analytics);
  Analytics::SetOutputDir(saveDir);
  if (!SceneManager::LoadNow(scene)) {
    err << "silkfang: the scene \"" << scene << "\" could not be started; the log says why\n";
    Save::Close();
    return 1;
  }

  const float dt = float(o.dt);
  const long frames = std::lround(o.seconds / o.dt);
  size_t next = 0;
  std::vector<int> release;
  bool running = true;
  for (long f = 0; f < frames && running; ++f) {
    double now = double(f) * o.dt;
    for (int b : release) Input::SetMouseButton(b, false);
    release.clear();
    while (script && next < script->commands.size() && script->commands[next].at <= now + 1e-9)
      if (!Apply(script->commands[next++], release)) {
        running = false;
        break;
      }
    if (!running) break;
    Engine::Frame(dt);
  }

  int code = 0;
  if (!o.dumpPath.empty() && !WriteDump(o.dumpPath, error)) {
    err << "silkfang: " << error << "\n";
    code = 1;
  }
  out << "Ran " << Time::frameCount << " frames (" << Time::unscaledTime << " s) of scene \""
      << SceneManager::GetActiveScene().name() << "\".\n";
  Engine::Reset();
  Save::Close();
  Debug::SetLogFile("");
  return code;
}

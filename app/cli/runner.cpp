/*
 * Carries one run of the game from its options to an exit code. GameSession::Start checks what can
 * be refused, opens the save and then brings up the engine and the first scene; Step advances one
 * frame; Finish writes the dump, resets the engine and closes the save. RunHeadless drives these
 * three in that order and reports how an autoplay run went. The click and tap handlers are shared
 * by the whole process and are looked up each time a script command uses them.
 */
#include "cli/runner.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/autoplay.h"
#include "cli/dump.h"
#include "platform/ads/ad_network.h"
#include "platform/analytics/analytics.h"
#include "platform/content/content.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/device/device.h"
#include "platform/ui/ui.h"
#include "platform/input/input.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"

using namespace engine;

namespace {

// The function-local static is built on first use, so it is ready whatever the order of static
// initialisation. Returning a reference lets SetClickHandler replace the default, which clicks
// through UI::Click.
ClickFn& ClickHandler() {
  static ClickFn fn = [](const std::string& path, std::string* why) { return UI::Click(path, why); };
  return fn;
}

// Starts empty. Until SetTapHandler fills it, the tap callback made in GameSession::Start returns
// false.
TapFn& TapHandler() {
  static TapFn fn;
  return fn;
}

// An empty result means failure, with the reason in error. A name made only of digits is taken as
// a position counted from 0, so "2" picks the third scene and a scene actually called "2" could
// not be chosen by name.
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
  // On Linux this link names the running binary, so the search does not depend on the working
  // directory. The error_code overloads report failure without throwing, and a failure falls
  // through to the source tree.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && std::filesystem::is_directory(exe.parent_path() / "content", ec))
    return (exe.parent_path() / "content").string();
  return std::string(SILKFANG_SOURCE_DIR) + "/content";
}

}  // namespace

// Backs the save up at each scene load, so a save that cannot be read at all loses at most what
// was written since.
class SceneLoadBackup : public EngineSystem {
 public:
  void SceneLoaded() override { TakeBackup(); }

  void TakeBackup() {
    const SaveBackupResult r = Save::Backup();
    // A backup that failed or was skipped logs nothing here. Adding 0.5 before the cut to int
    // rounds to the nearest millisecond: 0.0126 s is shown as 13 ms.
    if (r.ok && !r.skipped)
      Debug::Log("Save: backed up to " + r.path + " (" + std::to_string(r.bytes / 1024) + " KB in " +
                 std::to_string(int(r.seconds * 1000 + 0.5)) + " ms)");
  }
};

// The constructor and destructor are defined here because the header only forward-declares
// SceneLoadBackup and Autoplayer, and unique_ptr needs the full types to delete them.
GameSession::GameSession() : backup_(std::make_unique<SceneLoadBackup>()) {}
GameSession::~GameSession() {
  // The engine was given a raw pointer to backup_, so it must let go of it before the member is
  // destroyed. After Finish, started_ is false and the system is already removed.
  if (started_) Engine::RemoveSystem(backup_.get());
}

void SetClickHandler(ClickFn fn) { ClickHandler() = std::move(fn); }
void SetTapHandler(TapFn fn) { TapHandler() = std::move(fn); }

bool PrepareScenes(const RunOptions& o, std::string& error) {
  std::string dir = o.contentDir.empty() ? Content::DefaultDir() : o.contentDir;
  if (dir.empty()) {
    error = "no content folder was found beside the program; give one with --content DIR";
    return false;
  }
  std::string why;
  if (!Content::Open(dir, why)) {
    error = "the content in " + dir + " cannot be used: " + why;
    return false;
  }
  return true;
}

int GameSession::Start(const RunOptions& o, std::ostream& err) {
  // Kept because Finish needs the dump path long after this call has returned.
  options_ = o;
  Debug::SetEchoLevel(o.verbose ? LogLevel::Info : LogLevel::Warning);
  // Everything that can be refused is checked before the save is touched.
  if (!o.inputPath.empty()) {
    std::string error;
    auto script = InputScript::Load(o.inputPath, error);
    if (!script) {
      err << "silkfang: " << error << "\n";
      return 2;
    }
    // The handlers are looked up at each command: the window sets its own after the start.
    script_ = std::make_unique<ScriptPlayer>(
        std::move(*script), [](const std::string& path, std::string* why) { return ClickHandler()(path, why); },
        [](float x, float y) {
          // The result tells the player whether a handler took the tap.
          if (TapHandler()) TapHandler()(x, y);
          return bool(TapHandler());
        },
        [](const ScriptCommand& c, const std::string& why) {
          Debug::LogWarning("input script line " + std::to_string(c.line) + ": " + why);
        });
  }
  if (!o.logPath.empty() && !Debug::SetLogFile(o.logPath)) {
    err << "silkfang: cannot write the log file " << o.logPath << " (is its folder there and writable?)\n";
    return 2;
  }
  std::string error;
  // This sets up the scene list that ResolveScene searches next, so the two steps cannot change
  // places.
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
  // --no-save reads the save into memory: nothing reaches the folder, which may be read-only or
  // belong to another game.
  SaveOpenResult opened = o.noSave ? Save::OpenReadOnly(saveDir) : Save::Open(saveDir, {.lock = true});
  if (!opened.ok) {
    err << "silkfang: " << opened.error
        << (opened.busy ? "; close that game first, or add --no-save to play without saving" : "") << "\n";
    return 2;
  }
  if (!opened.recovered.empty()) Debug::LogWarning("Save: " + opened.recovered);  // a damaged save, read as it is
  // The whole log goes to the save folder: the last run's, and the one before it.
  if (o.logPath.empty() && !o.noSave) {
    const std::filesystem::path log = std::filesystem::path(saveDir) / "silkfang.log";
    std::error_code ec;
    // The rename has to come before SetLogFile opens a new log under the old name. Its error is
    // ignored, since a first run has no log to move. Failing to open this default log only gives a
    // warning, whereas an unusable --log file ends the start with 2.
    std::filesystem::rename(log, std::filesystem::path(saveDir) / "silkfang.previous.log", ec);
    if (!Debug::SetLogFile(log.string(), true))
      Debug::LogWarning("cannot write the log file " + log.string() + "; use --log FILE or --verbose to see it");
  }
  // Set before the engine is touched: if the scene fails to load below, Finish must do its full
  // work, and it returns at once while this is false.
  started_ = true;
  Engine::Reset();
  // Registered ahead of LoadNow so that the first scene load is backed up too.
  Engine::AddSystem(backup_.get());
  Random::InitState(o.seed);
  AdNetwork::Configure(ads);
  Analytics::Configure(analytics);
  Analytics::SetOutputDir(o.noSave ? std::string() : saveDir);
  if (o.autoplay) autoplay_ = std::make_unique<Autoplayer>(ClickHandler());
  if (!SceneManager::LoadNow(scene)) {
    err << "silkfang: the scene \"" << scene << "\" could not be started; the log says why\n";
    Finish(std::cout, err);
    return 1;
  }
  return 0;
}

bool GameSession::Step(float dt) {
  // Script commands go first, then the autoplayer, then the frame, so input takes effect in the
  // same step. With dt 0.5 the steps begin at 0, 0.5 and 1.0, and a command at 0.7 becomes due
  // ahead of the third frame. When the script ends the run, no further frame is played.
  if (script_ && !script_->Advance(elapsed_)) return false;
  if (autoplay_) autoplay_->Think(dt);
  Engine::Frame(dt);
  elapsed_ += double(dt);
  return !Application::quitRequested();
}

int GameSession::Finish(std::ostream& out, std::ostream& err) {
  // A second call, or one after Start returned 2, does nothing and returns 0.
  if (!started_) return 0;
  started_ = false;
  int code = 0;
  std::string error;
  // The dump and the summary line read the live game, so both come before Engine::Reset. A failed
  // dump sets the exit code but does not stop the save from being flushed and closed.
  if (!options_.dumpPath.empty() && !WriteDump(options_.dumpPath, error)) {
    err << "silkfang: " << error << "\n";
    code = 1;
  }
  out << "Ran " << Time::frameCount << " frames (" << Time::unscaledTime << " s) of scene \""
      << SceneManager::GetActiveScene().name() << "\".\n";
  Engine::RemoveSystem(backup_.get());
  Engine::Reset();
  // One last try for what could not be written during the run.
  if (!Save::Flush()) {
    const SaveStatus st = Save::Status();
    err << "silkfang: progress is not being saved: " << st.reason << "; " << st.unsaved
        << (st.unsaved == 1 ? " change" : " changes") << " made in this run are lost\n";
    code = 1;
  }
  Save::Close();
  Debug::SetLogFile("");
  return code;
}

int RunHeadless(const RunOptions& o, std::ostream& out, std::ostream& err) {
  GameSession session;
  if (int code = session.Start(o, err)) return code;
  // Rounding keeps a quotient just under a whole number from losing a frame: 10 s at 1/60 s gives
  // 600. When dt does not divide the time, the run length shifts a little: 1 s at 0.3 s gives 3
  // frames, or 0.9 s.
  const long frames = std::lround(o.seconds / o.dt);
  const Autoplayer* autoplay = session.autoplayer();
  const auto wallStart = std::chrono::steady_clock::now();
  for (long f = 0; f < frames; ++f) {
    if (!session.Step(float(o.dt))) break;
    if (autoplay && (autoplay->storyEnded() || autoplay->failed())) break;
  }
  int failedQuest = -1;
  if (autoplay) {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double game = session.elapsed();
    char speed[96];
    std::snprintf(speed, sizeof speed, "%.0f s of game time in %.2f s (%.0f game seconds a second)", game, wall,
                  wall > 0 ? game / wall : 0.0);
    if (autoplay->storyEnded()) {
      out << "Autoplay: the story is over after " << speed << ".\n";
    } else if (autoplay->failed()) {
      // The quest number comes from the settings, so it is read before Finish closes the save. Any
      // value from 0 up marks a failure in the return below, which is why failedQuest starts at
      // -1.
      failedQuest = Settings::GetInt(SaveKeys::kCurrentQuest, 0);
      out << "Autoplay: quest " << failedQuest << " failed while " << autoplay->doing() << ", after " << speed << ".\n";
    } else {
      out << "Autoplay: stopped at quest " << Settings::GetInt(SaveKeys::kCurrentQuest, 0) << " while "
          << autoplay->doing() << ", after " << speed << ".\n";
    }
  }
  int code = session.Finish(out, err);
  return code ? code : (failedQuest >= 0 ? 1 : 0);
}

/*
 * Runs one web level from setup to payout. Awake reads the saved level, character and skin, shows
 * only those and loads the clock; Start then opens play, and Update counts down until complete
 * pays out the score and freezes the game. Counter raises the score for a catch, and
 * Ui_PanelButtons handles pausing and scene changes. `Levelindex` ties these together: it selects
 * the level and labels the log and analytics entries.
 */
#include "web/web_thrower_manager.h"

#include "platform/audio/audio.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/render/model.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "services/analytics_manager.h"
#include "state/save_keys.h"
#include "web/web_throw.h"

using namespace engine;

ENGINE_RUN_STATIC(WebThrowerManager::ins);

namespace {
// The analytics service of the run, if there is one; none is made on demand.
AnalyticsManager* AnalyticsService() { return FindObjectOfType<AnalyticsManager>(); }
}  // namespace

void WebThrowerManager::Awake() {
  ins = this;
  Levelindex = Settings::GetInt(SaveKeys::kWebLevel, 0);
  if (Levelindex < 0 || Levelindex >= int(Levels.size())) {
    // A hand-edited save or one from a build with more levels: never index past the list.
    Debug::LogWarning("WebThrowerManager: saved web level " + std::to_string(Levelindex) + " is outside the " +
                      std::to_string(Levels.size()) + " web levels; playing level 0");
    Levelindex = 0;
  }
  // All characters are hidden first, so only the chosen one is left on even if the scene lists
  // several as active.
  for (const PlayerInfo& p : Players) Show(p.Player, false);
  textureValue = Settings::GetInt(SaveKeys::kSetTexture, 0);
  currentPlayer = Settings::GetInt(SaveKeys::kPlayer, 0);
  if (currentPlayer < 0 || currentPlayer >= int(Players.size())) {
    Debug::LogWarning("WebThrowerManager: saved character " + std::to_string(currentPlayer) + " is not among the " +
                      std::to_string(Players.size()) + " in Players; playing character 0");
    currentPlayer = 0;
  }
  // The reset to 0 above is no valid index when the list is empty, so this case needs its own
  // branch.
  if (Players.empty()) {
    Debug::LogError("WebThrowerManager: Players is empty; list the three characters in the scene");
  } else {
    const PlayerInfo& chosen = Players[size_t(currentPlayer)];
    if (MeshModel* skin = chosen.PlayerSkin.get()) {
      if (textureValue >= 0 && textureValue < int(chosen.PlayerTexture.size()))
        skin->skin = chosen.PlayerTexture[size_t(textureValue)];
      else
        Debug::LogWarning("WebThrowerManager: skin " + std::to_string(textureValue) +
                          " is not in PlayerTexture of character " + std::to_string(currentPlayer) +
                          "; keeping its base look");
    }
    if (GameObject* go = chosen.Player.get()) {
      // Switching the character on also lets its WebThrow register as `WebThrow::ins`, which
      // SetThrowing looks up later in Start.
      go->SetActive(true);
      Player = go;
      if (GameObject* start = StartPos.get()) {
        go->transform()->SetPosition(start->transform()->position());
        go->transform()->SetRotation(start->transform()->rotation());
      }
    }
  }
  // The played level is switched on after the others are hidden, so a SpawnManager in it is the
  // last to register itself.
  for (const Level& l : Levels) Show(l.LevelObj, false);
  if (Levels.empty()) {
    Debug::LogError("WebThrowerManager: Levels is empty; list the ten web levels with their objects and times");
  } else {
    Show(Levels[size_t(Levelindex)].LevelObj, true);
    // Overwrites whatever value the scene gave `time`.
    time = Levels[size_t(Levelindex)].LevelTime;
  }
  if (MeshModel* env = EnvironmentMat.get(); env && !Env_Tex.empty())
    env->skin = Env_Tex[size_t(Random::Range(0, int(Env_Tex.size())))];
}

void WebThrowerManager::OnDestroy() {
  // Clears the reference only if it is still this manager's, so one that has registered since is
  // kept.
  if (ins.get() == this) ins.Reset();
}

void WebThrowerManager::Start() {
  timerIsRunning = true;
  ShowScore();
  SetThrowing(true);
  OnLevelStartFirebaseEvent();
}

void WebThrowerManager::Update() {
  // Escape (a gamepad's start button too) pauses and resumes as the pause and resume buttons do,
  // while the level's clock runs.
  if (Input::GetKeyDown(KeyCode::Escape)) {
    if (pausepanel && pausepanel->activeSelf()) Ui_PanelButtons("resume");
    else if (timerIsRunning && Time::timeScale > 0.f) Ui_PanelButtons("pause");
  }
  if (!timerIsRunning) return;
  // The level ends on the frame after the clock crosses zero: 0.01 seconds less a 0.016 frame
  // leaves -0.006, and the next Update takes the path below.
  if (time > 0.f) {
    time -= Time::deltaTime;
    DisplayTime(time);
    return;
  }
  complete();
  Debug::Log("Time has run out!");
  // Stops this branch from running again; Update still runs while time is frozen.
  timerIsRunning = false;
  time = 0.f;
  if (GameObject* p = Player.get())
    if (auto* thrower = p->GetComponent<WebThrow>()) thrower->SetEnabled(false);
}

void WebThrowerManager::DisplayTime(float timeToDisplay) { SetText(timeText, QuestManager::FormatTime(timeToDisplay)); }

void WebThrowerManager::ShowScore() {
  SetText(ScoreCounter, std::to_string(counter));
  SetText(ScoreCounterComplete, std::to_string(counter));
}

void WebThrowerManager::Counter() {
  counter += 100;
  ShowScore();
}

void WebThrowerManager::complete() {
  if (completed_) {
    Debug::Log("WebThrowerManager: web level " + std::to_string(Levelindex) + " is already complete and paid");
    return;
  }
  // Set before paying, because both the clock and the "complete" operation can lead here and the
  // coins must be added once. Three catches make a counter of 300, paid as 300 coins.
  completed_ = true;
  Currency::Add(SaveKeys::kCoins, counter, "web level " + std::to_string(Levelindex));
  if (AudioSource* s = completeSound.get()) s->Play();
  Show(completepanel, true);
  OnLevelCompleteFireBaseEventEvent();
  // Holds whatever moves by game time, flies and webs included, until a button sets the scale back
  // to 1.
  Time::timeScale = 0.f;
}

void WebThrowerManager::fail() {
  Show(failpanel, true);
  OnLevelFailFirebaseEvent();
}

// Switches the template and the sound, not the webs already in flight, which are copies of their
// own. Without a registered thrower it does nothing.
void WebThrowerManager::SetThrowing(bool on) {
  WebThrow* thrower = WebThrow::ins.get();
  if (!thrower) return;
  Show(thrower->projectiles, on);
  if (AudioSource* s = thrower->Websound.get()) s->SetEnabled(on);
}

void WebThrowerManager::Ui_PanelButtons(std::string val) {
  if (val == "next") {
    const int count = int(Levels.size());
    int saved = Settings::GetInt(SaveKeys::kWebLevel, 0);
    // A saved level outside the list counts as the one being played, which is always in it.
    if (saved < 0 || saved >= count) saved = Levelindex;
    // Moves on by one and wraps after the last: with ten levels a saved 3 becomes 4, and 9 becomes
    // 0. An empty list also saves 0.
    Settings::SetInt(SaveKeys::kWebLevel, saved >= count - 1 ? 0 : saved + 1);
    SceneManager::LoadScene("Loading");
    // Time is still frozen from the complete or pause panel, and the scale is global, so it is put
    // back here for the next scene.
    Time::timeScale = 1.f;
    FirebaseEvent("WebSceneNext");
  } else if (val == "restart") {
    SceneManager::LoadScene(SceneManager::GetActiveScene().name());
    Time::timeScale = 1.f;
    FirebaseEvent("WebSceneRestart");
  } else if (val == "home") {
    SceneManager::LoadScene("MainMenu");
    FirebaseEvent("WebSceneHome");
  } else if (val == "pause") {
    Show(pausepanel, true);
    Time::timeScale = 0.f;
    // Freezing time does not stop input, so a tap could still make a web; with the template off,
    // that copy is inactive.
    SetThrowing(false);
    FirebaseEvent("WebScenePause");
  } else if (val == "resume") {
    Time::timeScale = 1.f;
    Show(pausepanel, false);
    SetThrowing(true);
    FirebaseEvent("WebSceneResume");
  }
  // "start", and any other word, does nothing.
}

void WebThrowerManager::FirebaseEvent(std::string logEvent) {
  // The number is the level being played, even after "next" has saved another one, since
  // `Levelindex` is not changed there. "WebSceneNext" on level 3 is logged as "WebSceneNext3".
  if (auto* a = AnalyticsService()) a->LogEvent(logEvent + std::to_string(Levelindex));
}

void WebThrowerManager::OnLevelStartFirebaseEvent() {
  if (auto* a = AnalyticsService()) a->LogLevelStart("WebScene" + std::to_string(Levelindex));
}
void WebThrowerManager::OnLevelCompleteFireBaseEventEvent() {
  if (auto* a = AnalyticsService()) a->LogLevelComplete("WebScene" + std::to_string(Levelindex));
}
void WebThrowerManager::OnLevelFailFirebaseEvent() {
  if (auto* a = AnalyticsService()) a->LogLevelFail("WebScene" + std::to_string(Levelindex));
}

ENGINE_DESCRIBE_STRUCT(Level) {
  d.Field("LevelObj", &Level::LevelObj);
  // In seconds of game time, as Update takes deltaTime off it.
  d.Field("LevelTime", &Level::LevelTime);
}

ENGINE_DESCRIBE(WebThrowerManager, engine::Behaviour) {
  using C = WebThrowerManager;
  d.Field("StartPos", &C::StartPos);
  d.Field("Players", &C::Players);
  d.Field("Env_Tex", &C::Env_Tex);
  d.Field("Levels", &C::Levels);
  d.Field("Levelindex", &C::Levelindex);
  d.Field("time", &C::time);
  d.Field("timerIsRunning", &C::timerIsRunning);
  d.Field("timeText", &C::timeText);
  d.Field("ScoreCounter", &C::ScoreCounter);
  d.Field("ScoreCounterComplete", &C::ScoreCounterComplete);
  d.Field("completepanel", &C::completepanel);
  d.Field("pausepanel", &C::pausepanel);
  d.Field("failpanel", &C::failpanel);
  d.Field("counter", &C::counter);
  d.Field("EnvironmentMat", &C::EnvironmentMat);
  d.Field("completeSound", &C::completeSound);
  d.Op("Ui_PanelButtons", &C::Ui_PanelButtons);
  d.Op("Counter", &C::Counter);
  d.Op("complete", &C::complete);
  d.Op("fail", &C::fail);
  d.Op("FirebaseEvent", &C::FirebaseEvent);
}

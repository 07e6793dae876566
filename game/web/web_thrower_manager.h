#pragma once
// Web mode's controller: a timed gallery. It plays the level that the saved "WebLevel" names,
// dresses the chosen character in its saved skin at the start point, gives the environment one of
// its looks at random, and counts the level's time down. Every caught fly scores 100; when the
// time is up the level is complete whatever the score: the score is paid as coins, the completion
// sound plays, the completion panel shows and the game freezes.
//
// All panel buttons go through Ui_PanelButtons with their command word ("next", "restart",
// "home", "pause", "start", "resume"); each command's analytics event is sent after its own steps
// and carries the index of the level being played. Nothing in the rules calls fail(): its panel
// and its event come only from what the scene wires to it.

#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "story/quest_manager.h"

namespace engine {
class AudioSource;
class MeshModel;
class Text;
}  // namespace engine

// One web level: its content (only the played level's is active) and its time limit.
struct Level {
  ENGINE_STRUCT(Level)
 public:
  engine::Ref<engine::GameObject> LevelObj;
  float LevelTime = 0.f;
};

class WebThrowerManager : public engine::Behaviour {
  ENGINE_COMPONENT(WebThrowerManager)
 public:
  static inline engine::Ref<WebThrowerManager> ins;

  engine::Ref<engine::GameObject> StartPos;
  std::vector<PlayerInfo> Players;  // by the saved "Player"
  std::vector<int> Env_Tex;         // the environment's looks: skins of EnvironmentMat
  std::vector<Level> Levels;        // ten, by the saved "WebLevel"
  int Levelindex = 0;
  float time = 10.f;  // seconds left
  bool timerIsRunning = false;
  engine::Ref<engine::Text> timeText;
  engine::Ref<engine::Text> ScoreCounter;
  engine::Ref<engine::Text> ScoreCounterComplete;
  engine::Ref<engine::GameObject> completepanel;
  engine::Ref<engine::GameObject> pausepanel;
  engine::Ref<engine::GameObject> failpanel;
  int counter = 0;
  engine::Ref<engine::MeshModel> EnvironmentMat;  // the environment's model; its skin is the look
  engine::Ref<engine::AudioSource> completeSound;

  void Ui_PanelButtons(std::string val);
  // A caught fly: +100.
  void Counter();
  // The level is won: pays the score, plays the sound, shows the panel, reports, freezes. Once.
  void complete();
  void fail();
  // Sends `logEvent` followed by the level's index.
  void FirebaseEvent(std::string logEvent);

  // The chosen character as placed, or null.
  engine::GameObject* ActivePlayer() const { return Player.get(); }
  int TextureValue() const { return textureValue; }
  int CurrentPlayer() const { return currentPlayer; }
  bool isComplete() const { return completed_; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void DisplayTime(float timeToDisplay);
  void ShowScore();
  // The thrower's web template and its web sound, together.
  void SetThrowing(bool on);
  void OnLevelStartFirebaseEvent();
  void OnLevelCompleteFireBaseEventEvent();
  void OnLevelFailFirebaseEvent();

  engine::Ref<engine::GameObject> Player;
  int textureValue = 0;
  int currentPlayer = 0;
  bool completed_ = false;
};

#pragma once
// Boss mode's controller. It plays the level named by the saved boss level index: makes the
// level's copy (inactive until the instruction panel's start button), places the chosen character
// at the level's start point, offers two fire charges for a rewarded video, and counts the
// enemies' deaths. The death that makes the count equal to the level's enemy count wins: the
// controls go, the confetti comes, and six seconds later the game freezes, the reward is paid and
// the completion panel shows. The level timer running out, or the character dying, loses: two
// seconds later the game freezes and the failure panel shows. A level ends once, won or lost.
//
// Home and the last level's Next go back to the start scene (position 0 of the scene list);
// Restart and Next reload this scene by its position.

#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/event_list.h"
#include "platform/core/routine.h"

class StatusC;
namespace engine {
class AudioSource;
class Text;
}  // namespace engine

namespace Venmor {

enum class LevelType { None = 0, Survival = 1, Hunting = 2 };

// One boss level. `levelType` is the designer's label only: every level is won and lost alike.
struct BossLevelData {
  ENGINE_STRUCT(BossLevelData)
 public:
  engine::Ref<engine::GameObject> level;  // template; its root carries a LevelData
  std::string instruction;
  int reward = 0;
  LevelType levelType = LevelType::None;
};

class LevelData : public engine::Behaviour {
  ENGINE_COMPONENT(LevelData)
 public:
  engine::Ref<engine::Transform> playerPos;
  // Only their number counts: that many deaths win the level.
  std::vector<engine::Ref<engine::GameObject>> enemies;
};

// On each enemy of a level, beside its creature AI: its death removes it `timeToDestroy` seconds
// later and counts toward the level.
class EnemyController : public engine::Behaviour {
  ENGINE_COMPONENT(EnemyController)
 public:
  float timeToDestroy = 0.f;

  void Start() override;

 private:
  void DestroyObject();
  void CheckLevelComplete();
};

class BossGameManager : public engine::Behaviour {
  ENGINE_COMPONENT(BossGameManager)
 public:
  static inline engine::Ref<BossGameManager> Instance;

  std::vector<BossLevelData> bossLevel;
  std::vector<engine::Ref<engine::GameObject>> players;
  engine::Ref<engine::GameObject> canvasConfitte;
  engine::Ref<engine::GameObject> camUi;
  engine::Ref<engine::Text> txtReward;
  engine::Ref<engine::Text> txtInstruction;
  engine::Ref<engine::GameObject> canvasControls;
  engine::Ref<engine::GameObject> pnlInstruction;
  engine::Ref<engine::GameObject> pnlFireAbility;
  engine::Ref<engine::AudioSource> gameMusic;
  engine::EventList levelPause;
  engine::EventList levelComplete;
  engine::EventList levelFail;
  engine::EventList levelResume;
  int bossDeadCount = 0;
  int bossLevelIndex = 0;
  engine::Ref<engine::GameObject> currentBossLevel;
  int playerIndex = 0;

  void StartGame();
  void SetTime(float time);
  void CheckLevelComplete();
  void Pause();
  void Resume();
  void Home();
  void Next();
  void Restart();
  void Fail();
  void IncreaseFireAbility();

  // The level's data on its copy, or null.
  LevelData* CurrentLevelData() const;
  // Won or lost: the level has ended and nothing ends it again.
  bool levelOver() const { return over_; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void InitValues();
  void InitGame();
  void FireAbility();
  engine::Routine LevelComplete();
  engine::Routine LevelFail();
  void OnLevelStartFirebaseEvent(const std::string& modeName);
  void OnLevelCompleteFireBaseEventEvent(const std::string& modeName);
  void OnLevelFailFirebaseEvent(const std::string& modeName);
  void OnSimpleFirebaseEvent(const std::string& modeName);
  void SetMusicVolume(float v);

  engine::Ref<StatusC> playerStatus_;
  bool over_ = false;
  bool paused_ = false;  // by the pause button or Escape, until resumed
};

}  // namespace Venmor

#pragma once
// The story's quest controller. It picks the quest from the saved number, sets it up, and waits
// for progress reports; when all five counters meet the quest's goals it celebrates for five
// seconds, pays, unlocks characters and shows the success panel. Progress is pushed: every source
// calls CheckQuestProgress right after changing a counter, and nothing here polls.
//
// The buttons of the scene's panels call the rest: pause and resume (Escape and the device's back
// key too), retry, home, the shop, the revive offer (500 coins or a video), the doubled reward and
// the two special attacks for a video, the fire and web refills for a rewarded video, and rating.
// Video rewards go through the ad service: an interstitial's callback runs when it is closed, a
// rewarded ad's when the reward is earned; a video that cannot be shown grants nothing.

#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/routine.h"
#include "world/story_face.h"

class GamePlay;
class StatusC;
namespace engine {
class Button;
class MeshModel;
class MinimapController;
class Text;
}  // namespace engine

struct QuestInfo {
  ENGINE_STRUCT(QuestInfo)
 public:
  // The quest's content, inactive until played; its pose is where the character starts.
  engine::Ref<engine::GameObject> Quest;
  std::string QuestObjective;
  int EnemyKillInLevel = 0;
  int EatsInLevel = 0;
  int DropCountInLevel = 0;
  int FindsInLevel = 0;
  int CheckPointsInLevel = 0;
};

struct PlayerInfo {
  ENGINE_STRUCT(PlayerInfo)
 public:
  engine::Ref<engine::GameObject> Player;
  engine::Ref<engine::MeshModel> PlayerSkin;  // the body whose look takes the skin
  std::vector<int> PlayerTexture;             // skins of PlayerSkin, by the saved skin index
};

// The world and the player below the story reach it through its face (world/story_face.h).
class QuestManager : public QuestFace {
  ENGINE_COMPONENT(QuestManager)
 public:
  static inline engine::Ref<QuestManager> ins;
  // Set by the main menu before the scene loads; kept across loads, never saved. The face's flag,
  // so the world below reads it too.
  using QuestFace::freeModeActive;

  bool istesting = false;
  int testquest = 0;
  int testplayer = 0;
  std::vector<QuestInfo> Quests;
  std::vector<PlayerInfo> Players;
  engine::Ref<engine::GameObject> Home;
  engine::Ref<engine::GameObject> MainCanvas;
  engine::Ref<engine::GameObject> IAPCanvas;
  engine::Ref<engine::GameObject> AllControls;
  engine::Ref<engine::GameObject> DblRwrd;
  engine::Ref<engine::GameObject> watchVideoPnl;
  engine::Ref<engine::GameObject> WinParticles;
  engine::Ref<engine::GameObject> ActivePlayer;
  engine::Ref<engine::GameObject> freeMode;
  engine::Ref<engine::GameObject> SuccessPanel;
  engine::Ref<engine::GameObject> QuestEndPanel;
  engine::Ref<engine::GameObject> YouDiedPanel;
  engine::Ref<engine::GameObject> RevivePnl;
  engine::Ref<engine::GameObject> pausePanel;
  engine::Ref<engine::GameObject> FailurePanel;
  engine::Ref<engine::GameObject> Joystick;
  engine::Ref<engine::GameObject> mapPnl;
  engine::Ref<engine::GameObject> tutorialPnl;
  engine::Ref<GamePlay> GP;
  engine::Ref<StatusC> status;
  engine::Ref<engine::Text> QuestDiscription;
  engine::Ref<engine::Text> QuestName;
  engine::Ref<engine::Text> score;
  engine::Ref<engine::Text> scoreOnFail;
  engine::Ref<engine::Text> GameEndScore;
  engine::Ref<engine::Text> CurrentScore;
  engine::Ref<engine::Text> AttacksLeft;
  engine::Ref<engine::Button> pauseBtn;
  engine::Ref<engine::Button> ReviveWithCash;
  int currentQuest = 0;
  int enemyDead = 0;
  bool isCompleted = false;
  bool isFailed = false;
  int currentPlayer = 0;
  int currentScore = 0;
  int TotalScore = 0;
  float sec = 0.f;
  int sky = 0;
  bool skybox = true;
  int textureValue = 0;
  engine::Ref<engine::GameObject> IconCanvas;
  engine::Ref<engine::MinimapController> mapScript;
  engine::Ref<engine::GameObject> tutorialPnlInLevel;
  float time = 10.f;
  bool timerIsRunning = false;
  engine::Ref<engine::Text> timeText;
  engine::Ref<engine::GameObject> uiCam;
  engine::Ref<engine::GameObject> confitte;
  engine::Ref<engine::GameObject> btnWatchVideoFirePower;
  engine::Ref<engine::GameObject> btnWatchVideoWebPower;
  int value = 0;
  // The game's store page, opened by RateUsNow through the device (never a shell).
  std::string gameStoreUrl;

  void CheckQuestProgress() override;
  void QuestCompleted();
  void NextQuest();
  void QuestFail() override;
  void saveData() override;
  void SetData();
  void TagPlayer(bool val);
  void SkyBoxChanger();
  void FirebaseEvent(std::string logEvent);

  // The panels' buttons.
  void Pause();
  void Resume();
  void RetryQuest();
  void GotoHome();
  void GoToShop();
  void WatchVideoForReviveAndReward(int val);
  void ifVideoWatched();
  void RevivePlayer(bool useCash);
  void DoubleReward();
  void GetAttacks();
  void NowatchVideo();
  void DoNotRevive();
  void OnWatchVideoFire();
  void OnWatchVideoWeb();
  void RateUsNow();

  // "{0:00}:{1:00}" of whole minutes and seconds of t + 1 (so the last second reads 00:01).
  static std::string FormatTime(float t);
  // The chosen character's object, or null.
  engine::GameObject* ChosenCharacter() const;

  int CurrentQuest() const override { return currentQuest; }
  bool TutorialShown() const override;
  engine::Text* AttacksLeftText() const override;
  engine::Button* PauseButton() const override;
  const std::vector<int>* ChosenSkins() const override;
  void CountEnemyDead() override { enemyDead += 1; }
  void AddScore(int amount, int balance) override;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void loadQuest(int i);
  void DisplayTime(float timeToDisplay);
  engine::Routine wait(float x);
  void OnLevelStartFirebaseEvent(const std::string& modeName);
  void OnLevelCompleteFireBaseEventEvent(const std::string& modeName);
  void OnLevelFailFirebaseEvent(const std::string& modeName);
  void PlaceAtQuest(int quest);
  int QuestCount() const { return int(Quests.size()); }
  // The rewarded videos' callbacks: refill the chosen character's fire ("A2") or web ("A1") power.
  void AddFirePower();
  void AddWebPower();
  void RegainPower(const char* abilityKey);
  // Level timers in the quest's content count only while the quest is being played.
  void HoldLevelTimers(bool hold);
};

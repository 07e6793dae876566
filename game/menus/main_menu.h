#pragma once
// The main menu: title panel -> characters -> modes -> the skin shop, from where play starts
// through the loading screen. Before the tutorial is finished, play goes straight to "Loading"
// and the story runs its first-run tutorial. The menu also holds the sound switch, the exit
// dialog, the store pages, the demo and the rewarded videos that unlock characters 2 and 3.
//
// The menu keeps nothing across scene loads but what it saves and the free-mode switch.

#include <string>
#include <vector>

#include "menus/start_point.h"
#include "platform/core/describe.h"

namespace engine {
class Button;
}

class MainMenu : public engine::Behaviour {
  ENGINE_COMPONENT(MainMenu)
 public:
  engine::Ref<engine::GameObject> MainPanel;
  engine::Ref<engine::GameObject> chooseGame;
  engine::Ref<engine::GameObject> Exit;
  engine::Ref<engine::GameObject> ChoosePlayerPnl;
  engine::Ref<engine::Button> volumeBtn;
  // Child 0 of each is its lock overlay, child 1 its unlocked look.
  engine::Ref<engine::Button> Player2Btn;
  engine::Ref<engine::Button> Player3Btn;
  std::vector<std::string> volImg;    // 0: sound off, 1: sound on
  engine::Ref<gameStartPoint> start;  // found when the menu is created
  int playerNo = 0;                   // the character a video unlocks: 1 or 2
  std::vector<engine::Ref<engine::Button>> btnChoosePlayer;
  // The store pages, opened through the device (never a shell): the game's own, and the maker's.
  std::string gameStoreUrl;
  std::string makerStoreUrl;

  void play();
  void CheckIfAvailable();
  void ChoosePlayer1();
  void ChoosePlayer2();
  void ChoosePlayer3();
  void OnAdUnlockPlayer2();
  void OnAdUnlockPlayer3();
  void watchVideo(int no);
  void AfterVideo();
  void PlayGame();
  void PlayFreeMode();
  void PlayBossMode();
  void PlayWebMode();
  void playDemo();
  void triggerAudio();
  void ExitWindow();
  void Exityes();
  void ExitNo();
  void rateUrl();
  void RateNow();
  void moregames();
  void FirebaseEvent(std::string logEvent);

  void Awake() override;
  void Update() override;

 private:
  void ChooseMode();
};

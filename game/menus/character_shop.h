#pragma once
// The character shop: a screen of its own that shows character models one at a time, sells them
// for a balance of its own ("TotalScore", apart from the coins), grants a fixed bonus to that
// balance, and starts its target scene with the shown item's index stored under "PlayerIndex".
// The buy and play buttons follow the shown item's ownership every frame.
//
// InAppPlyersData holds per-character skin records for whatever scene shows them.

#include <string>
#include <vector>

#include "menus/player_setting.h"
#include "platform/core/describe.h"

namespace engine {
class Text;
}

class InAppPurchase : public engine::Behaviour {
  ENGINE_COMPONENT(InAppPurchase)
 public:
  struct IAP {
    ENGINE_STRUCT(IAP)
   public:
    engine::Ref<engine::GameObject> item;  // the model; its object name is the ownership key
    int price = 0;
  };

  std::vector<IAP> Players = std::vector<IAP>(2);
  int PlayerPurchased = 0;
  int PlayerIndex = 0;
  int totalScore = 0;
  engine::Ref<engine::GameObject> BuyButton;
  engine::Ref<engine::GameObject> PlayButton;
  engine::Ref<engine::GameObject> BuyCanvas;
  engine::Ref<engine::GameObject> NotEnough;
  std::string Sound_Touch;  // a clip
  engine::Ref<engine::Text> Text_Price;
  engine::Ref<engine::Text> Text_Cash;
  int VidoeWatchBonus = 500;
  std::string levelToLoad = "MainScene";

  void PlaySound();
  void Next();
  void Prev();
  void Buy();
  void Buy_Yes();
  void Buy_No();
  void WatchVideo_Yes();
  void WatchVideo_Cancel();
  void PlayLevel();
  void HomeButton();
  void ifVideoWatched();
  void ifVideoNotWatched();

  void Start() override;
  void Update() override;

 private:
  const IAP* Shown() const;
  std::string ShownKey() const;
  void ShowItem(bool on);
  void ShowCash();
};

class InAppPlyersData : public engine::Behaviour {
  ENGINE_COMPONENT(InAppPlyersData)
 public:
  std::vector<playerSetting> playerData = std::vector<playerSetting>(3);
};

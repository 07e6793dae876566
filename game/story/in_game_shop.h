#pragma once
// The story scene's shop, which the quest controller's GoToShop opens (a revive without enough
// coins lands here). It shows the coin balance, pays 500 coins for a video through the ad service
// (an interstitial: the coins come when it is closed), and leads back to the game, where the HUD,
// the map and the spider's "Player" tag come back.

#include "platform/core/describe.h"

namespace engine {
class Text;
}

class InGameShop : public engine::Behaviour {
  ENGINE_COMPONENT(InGameShop)
 public:
  engine::Ref<engine::Text> scoretxt;  // the coin balance
  int videoCoins = 500;

  void watchVideo();
  void ifVideoWatched();
  void BackToGame();

  void OnEnable() override;

 private:
  void ShowBalance();
};

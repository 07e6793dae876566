#pragma once
// The skin shop of the menu scene, on the panel the main menu opens once a character and a mode
// are chosen. It shows the chosen character's skins one at a time as models, eases the shop camera
// to each skin's pose, sells skins for coins or a video, gives 500 coins for a video, and starts
// the game with the shown skin.
//
// Ownership decides what play uses: a skin that is not owned can be looked at (its model, its
// price, the buy and video controls), but play is shown and "setTexture" is stored only for an
// owned one: when the player steps to it, and when the shown skin is bought or unlocked by a video.
//
// The shop starts the first time its panel is shown in a load of the menu scene and reads the
// chosen character ("Player") only then. After the last story quest ("gameEnd" 1) it also resets
// the story and every skin but each character's first.

#include <string>
#include <vector>

#include "menus/player_setting.h"
#include "platform/core/describe.h"

namespace engine {
class Text;
}

class inappurchase : public engine::Behaviour {
  ENGINE_COMPONENT(inappurchase)
 public:
  static constexpr int kVideoCoins = 500;

  engine::Ref<engine::GameObject> buyy;
  engine::Ref<engine::GameObject> BuyPnl;
  // 0: the step-back control, 1: the step-forward control, then controls shown again when a panel
  // closes.
  std::vector<engine::Ref<engine::GameObject>> otherThings;
  engine::Ref<engine::GameObject> playbtn;
  engine::Ref<engine::GameObject> InAppCamera;
  engine::Ref<engine::Text> scoretxt;
  engine::Ref<engine::Text> Playerprice;
  engine::Ref<engine::Text> CoinsOnPanel;
  int textureNo = 0;
  engine::Ref<engine::GameObject> watchVideoPanel;
  int p = 0;
  int scorecount = 0;
  std::vector<playerSetting> playerData = std::vector<playerSetting>(3);
  std::vector<engine::Ref<engine::Transform>> camPos;  // a camera pose per skin index
  int value = 0;                                       // the pending video reward: 1 coins, 2 the shown skin

  void nexttextures();
  void bcktextures();
  void openbuyy();
  void buy();
  void openBuyPnl();
  void BuyLater();
  void close();
  void getCoins();
  void watchVideo(int val);
  void ifVideoWatched();
  void onRewardedVideoCompleted();
  void buySkinsWithVideo();
  void NowatchVideo();
  void ifVideoNotWatched();
  void play();
  void GotoHome();
  void FirebaseEvent(std::string logEvent);

  void Start() override;
  void Update() override;

  // The saved key that marks skin `index` of character `character` owned; empty when there is no
  // such skin model.
  std::string SkinKey(int character, int index) const;
  bool Owned(int index) const;

 private:
  void setBtns();
  void ShowPrice();
  void Step(int delta);
  void OfferShownSkin();
  void OwnShownSkin();
  void ShowOtherThings();
  int LastSkin() const;
  int Price() const;
  engine::GameObject* Skin(int character, int index) const;
};

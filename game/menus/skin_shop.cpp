/*
 * Works from two numbers, p for the character and textureNo for the skin on show, and derives the
 * model, save key, price and camera position from them. Start picks the character and shows its
 * first skin; nexttextures and bcktextures then move one skin at a time through Step and bring the
 * buttons into line. Buying and the video unlock both end in OwnShownSkin, which marks the skin
 * owned and selects it for play. Ownership, coins and the selected skin live in the save, and
 * scorecount is a working copy of the coins.
 */
#include "menus/skin_shop.h"

#include <algorithm>
#include <string>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "state/save_keys.h"

using namespace engine;

ENGINE_DESCRIBE_STRUCT(playerSetting) {
  d.Field("player", &playerSetting::player);
  d.Field("prices", &playerSetting::prices);
}

ENGINE_DESCRIBE(inappurchase, Behaviour) {
  d.Field("buyy", &inappurchase::buyy);
  d.Field("BuyPnl", &inappurchase::BuyPnl);
  d.Field("otherThings", &inappurchase::otherThings);
  d.Field("playbtn", &inappurchase::playbtn);
  d.Field("InAppCamera", &inappurchase::InAppCamera);
  d.Field("scoretxt", &inappurchase::scoretxt);
  d.Field("Playerprice", &inappurchase::Playerprice);
  d.Field("CoinsOnPanel", &inappurchase::CoinsOnPanel);
  d.Field("textureNo", &inappurchase::textureNo);
  d.Field("watchVideoPanel", &inappurchase::watchVideoPanel);
  d.Field("p", &inappurchase::p);
  d.Field("scorecount", &inappurchase::scorecount);
  d.Field("playerData", &inappurchase::playerData);
  d.Field("camPos", &inappurchase::camPos);
  d.Field("value", &inappurchase::value);
  d.Op("nexttextures", &inappurchase::nexttextures);
  d.Op("bcktextures", &inappurchase::bcktextures);
  d.Op("openbuyy", &inappurchase::openbuyy);
  d.Op("buy", &inappurchase::buy);
  d.Op("openBuyPnl", &inappurchase::openBuyPnl);
  d.Op("BuyLater", &inappurchase::BuyLater);
  d.Op("close", &inappurchase::close);
  d.Op("getCoins", &inappurchase::getCoins);
  d.Op("watchVideo", &inappurchase::watchVideo);
  d.Op("ifVideoWatched", &inappurchase::ifVideoWatched);
  d.Op("onRewardedVideoCompleted", &inappurchase::onRewardedVideoCompleted);
  d.Op("buySkinsWithVideo", &inappurchase::buySkinsWithVideo);
  d.Op("NowatchVideo", &inappurchase::NowatchVideo);
  d.Op("ifVideoNotWatched", &inappurchase::ifVideoNotWatched);
  d.Op("play", &inappurchase::play);
  d.Op("GotoHome", &inappurchase::GotoHome);
  d.Op("FirebaseEvent", &inappurchase::FirebaseEvent);
}

namespace {}  // namespace

// Gives null for a character or skin outside the lists, so callers test the result instead of
// checking the range themselves.
GameObject* inappurchase::Skin(int character, int index) const {
  if (character < 0 || size_t(character) >= playerData.size()) return nullptr;
  const auto& skins = playerData[size_t(character)].player;
  if (index < 0 || size_t(index) >= skins.size()) return nullptr;
  return skins[size_t(index)].get();
}

std::string inappurchase::SkinKey(int character, int index) const {
  GameObject* s = Skin(character, index);
  return s ? s->name : std::string();
}

// Looks only at the current character's skins. A skin without a model has no key and counts as not
// owned.
bool inappurchase::Owned(int index) const {
  const std::string key = SkinKey(p, index);
  return !key.empty() && Settings::GetInt(key, 0) == 1;
}

int inappurchase::LastSkin() const {
  if (p < 0 || size_t(p) >= playerData.size()) return 0;
  // Five skins give 4. An empty list would give -1, which max raises to 0; the cast to int comes
  // first because an unsigned 0 - 1 would wrap to a huge number.
  return std::max(0, int(playerData[size_t(p)].player.size()) - 1);
}

int inappurchase::Price() const {
  if (p < 0 || size_t(p) >= playerData.size()) return 0;
  const auto& prices = playerData[size_t(p)].prices;
  // A skin with no entry in prices costs 0, so both lists need the same length.
  return textureNo >= 0 && size_t(textureNo) < prices.size() ? prices[size_t(textureNo)] : 0;
}

void inappurchase::Start() {
  // After a finished game the progress starts over once; clearing the flag at the end of the block
  // stops it from repeating on the next visit. The inner loop begins at 1, which leaves each
  // character's first skin as it was.
  if (Settings::GetInt(SaveKeys::kGameEnd, 0) == 1) {
    Settings::SetInt(SaveKeys::kScore, 0);
    for (size_t c = 0; c < playerData.size(); ++c)
      for (size_t i = 1; i < playerData[c].player.size(); ++i)
        if (std::string key = SkinKey(int(c), int(i)); !key.empty()) Settings::SetInt(key, 0);
    Settings::SetInt(SaveKeys::kCurrentQuest, 0);
    Settings::SetInt(SaveKeys::kGameEnd, 0);
  }
  p = Settings::GetInt(SaveKeys::kPlayer, 0);
  if (p < 0 || size_t(p) >= playerData.size()) {
    Debug::LogWarning("Skin shop: the saved character " + std::to_string(p) + " has no skins here (there are " +
                      std::to_string(playerData.size()) + " characters); showing the first character's.");
    // Only p is corrected; the saved character keeps its value.
    p = 0;
  }
  Show(playbtn, true);
  Show(buyy, false);
  textureNo = 0;
  // Hides the skins of all characters before one is shown, so the state the scene was saved in
  // does not matter.
  for (const playerSetting& character : playerData)
    for (const auto& skin : character.player) Show(skin, false);
  if (GameObject* first = Skin(p, 0)) first->SetActive(true);
  // Places the camera at once on opening; later moves glide in Update.
  if (GameObject* cam = InAppCamera.get(); cam && !camPos.empty() && camPos[0])
    cam->transform()->SetPositionAndRotation(camPos[0]->position(), camPos[0]->rotation());
  // The first skin comes free, so each visit begins on an owned one.
  if (std::string key = SkinKey(p, 0); !key.empty()) Settings::SetInt(key, 1);
  // Matches the skin now on show: entering the shop resets the selection to the first skin.
  Settings::SetInt(SaveKeys::kSetTexture, 0);
  setBtns();
}

void inappurchase::Update() {
  GameObject* cam = InAppCamera.get();
  if (!cam || textureNo < 0 || size_t(textureNo) >= camPos.size() || !camPos[size_t(textureNo)]) return;
  Transform* t = cam->transform();
  // Covers a share of the remaining distance each frame: 0.02 seconds give 0.05, or five percent,
  // so the camera slows as it arrives. The clamp stops frames longer than 0.4 seconds from
  // overshooting.
  const float k = Mathf::Clamp01(Time::deltaTime * 2.5f);
  t->SetPosition(Vector3::Lerp(t->position(), camPos[size_t(textureNo)]->position(), k));
}

void inappurchase::setBtns() {
  // Refreshes the copy that openbuyy compares with the price.
  scorecount = Currency::Balance(SaveKeys::kCoins);
  SetText(scoretxt, std::to_string(scorecount));
  auto show = [this](size_t i, bool on) {
    if (i < otherThings.size()) Show(otherThings[i], on);
  };
  // otherThings[1] is hidden on the last skin and otherThings[0] on the first. A lone skin is
  // both, and this test wins.
  if (textureNo == LastSkin()) {
    show(1, false);
  } else if (textureNo == 0) {
    show(0, false);
  } else {
    show(0, true);
    show(1, true);
  }
}

void inappurchase::ShowPrice() {
  const std::string price = std::to_string(Price());
  SetText(Playerprice, price);
  SetText(CoinsOnPanel, "$: " + price);
}

// Browsing onto an owned skin also selects it. With skins 0 and 1 owned, stepping from 1 to 2
// leaves 1 selected until 2 is bought.
void inappurchase::OfferShownSkin() {
  if (Owned(textureNo)) {
    Show(buyy, false);
    Show(playbtn, true);
    Settings::SetInt(SaveKeys::kSetTexture, textureNo);
  } else {
    Show(buyy, true);
    Show(playbtn, false);
  }
}

// Expects a step that stays within the skins, which both callers check first. The rotation jumps
// here, while the position follows in Update.
void inappurchase::Step(int delta) {
  const int from = textureNo;
  textureNo += delta;
  if (GameObject* cam = InAppCamera.get(); cam && size_t(textureNo) < camPos.size() && camPos[size_t(textureNo)])
    cam->transform()->SetRotation(camPos[size_t(textureNo)]->rotation());
  if (GameObject* shown = Skin(p, textureNo)) shown->SetActive(true);
  if (GameObject* left = Skin(p, from)) left->SetActive(false);
  ShowPrice();
}

void inappurchase::nexttextures() {
  // Stops at the last skin; unlike the character shop, this one does not wrap around.
  if (textureNo >= LastSkin()) return;
  Step(+1);
  setBtns();
  OfferShownSkin();
}

void inappurchase::bcktextures() {
  if (textureNo <= 0) return;
  Step(-1);
  OfferShownSkin();
  setBtns();
}

void inappurchase::openbuyy() {
  // Having exactly the price is enough: at a price of 100, 100 coins buy and 99 do not.
  if (scorecount < Price()) close();
  else buy();
}

void inappurchase::OwnShownSkin() {
  const std::string key = SkinKey(p, textureNo);
  if (key.empty()) return;
  Settings::SetInt(key, 1);
  Debug::Log(key);
  // The shown skin is now owned, so it is the one play uses.
  Settings::SetInt(SaveKeys::kSetTexture, textureNo);
}

// Expects the balance to have been compared with the price already, as openbuyy does.
void inappurchase::buy() {
  Show(playbtn, true);
  Show(buyy, false);
  Show(BuyPnl, false);
  OwnShownSkin();
  const int price = Price();
  scorecount -= price;
  // The save gets the change, not the new total: at a price of 200, scorecount drops from 500 to
  // 300 and -200 is passed on.
  Currency::Add(SaveKeys::kCoins, -price, "skin " + SkinKey(p, textureNo));
}

void inappurchase::ShowOtherThings() {
  for (const auto& o : otherThings) Show(o, true);
}

void inappurchase::close() {
  Show(BuyPnl, false);
  Show(buyy, true);
  Show(playbtn, false);
  ShowOtherThings();
}

void inappurchase::openBuyPnl() { Show(BuyPnl, true); }

void inappurchase::BuyLater() {
  Show(BuyPnl, false);
  Show(buyy, true);
}

void inappurchase::getCoins() { Show(watchVideoPanel, true); }

void inappurchase::watchVideo(int val) {
  // Kept for the callback, which takes no argument: 1 asks for coins, 2 for the shown skin, and
  // other values give nothing.
  value = val;
  Ref<inappurchase> self = this;
  AdsManager::Ins()->ShowInterstitialAd([self] {
    if (self) self->ifVideoWatched();
  });
  // Logged when the video is asked for, whether or not the callback ever runs.
  AnalyticsManager::Ins()->LogEvent("ShopWatchVideo");
}

void inappurchase::ifVideoWatched() {
  if (value == 2) {
    Debug::Log("2");
    buySkinsWithVideo();
  } else if (value == 1) {
    Debug::Log("1");
    onRewardedVideoCompleted();
  }
}

void inappurchase::onRewardedVideoCompleted() {
  // The buttons change only if the coin panel is open; the coins are added either way.
  if (GameObject* panel = watchVideoPanel.get(); panel && panel->activeSelf()) {
    Show(buyy, true);
    Show(playbtn, false);
    panel->SetActive(false);
  }
  // Reads the balance before Add changes it; in the other order kVideoCoins would be counted twice
  // in scorecount.
  scorecount = Currency::Balance(SaveKeys::kCoins) + kVideoCoins;
  Currency::Add(SaveKeys::kCoins, kVideoCoins, "shop video");
  SetText(scoretxt, std::to_string(scorecount));
  ShowOtherThings();
}

// Does what buy does but leaves the coins alone.
void inappurchase::buySkinsWithVideo() {
  Show(playbtn, true);
  Show(buyy, false);
  Show(BuyPnl, false);
  OwnShownSkin();
}

void inappurchase::NowatchVideo() {
  Show(watchVideoPanel, false);
  Show(buyy, true);
  Show(playbtn, false);
  ShowOtherThings();
}

// Unlike NowatchVideo, leaves the video panel as it is.
void inappurchase::ifVideoNotWatched() {
  Show(buyy, true);
  Show(playbtn, false);
  ShowOtherThings();
}

// Passes nothing on: the selected skin was saved when it was shown or bought.
void inappurchase::play() { SceneManager::LoadScene("Loading"); }

void inappurchase::GotoHome() { SceneManager::LoadScene("MainMenu"); }

void inappurchase::FirebaseEvent(std::string logEvent) { AnalyticsManager::Ins()->LogEvent(logEvent); }

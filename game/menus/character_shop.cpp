/*
 * Keeps one index into Players and lets the shop's actions work on the entry it points at. Next
 * and Prev hide the old model, move the index and show the new one, while Update reads back
 * whether that item is owned. Ownership and balance live in Settings; PlayerPurchased and
 * totalScore are copies for the price check and the screen. A purchase takes two calls: Buy picks
 * the dialog, then Buy_Yes takes the price and marks the item owned. Start has to run first,
 * because it loads the balance that Buy compares with.
 */
#include "menus/character_shop.h"

#include "platform/audio/audio.h"
#include "platform/camera/camera.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "state/save_keys.h"

using namespace engine;

ENGINE_DESCRIBE_STRUCT(InAppPurchase::IAP) {
  d.Field("item", &InAppPurchase::IAP::item);
  d.Field("price", &InAppPurchase::IAP::price);
}

ENGINE_DESCRIBE(InAppPurchase, Behaviour) {
  d.Field("Players", &InAppPurchase::Players);
  d.Field("PlayerPurchased", &InAppPurchase::PlayerPurchased);
  d.Field("PlayerIndex", &InAppPurchase::PlayerIndex);
  d.Field("totalScore", &InAppPurchase::totalScore);
  d.Field("BuyButton", &InAppPurchase::BuyButton);
  d.Field("PlayButton", &InAppPurchase::PlayButton);
  d.Field("BuyCanvas", &InAppPurchase::BuyCanvas);
  d.Field("NotEnough", &InAppPurchase::NotEnough);
  d.Field("Sound_Touch", &InAppPurchase::Sound_Touch);
  d.Field("Text_Price", &InAppPurchase::Text_Price);
  d.Field("Text_Cash", &InAppPurchase::Text_Cash);
  d.Field("VidoeWatchBonus", &InAppPurchase::VidoeWatchBonus);
  d.Field("levelToLoad", &InAppPurchase::levelToLoad);
  d.Op("PlaySound", &InAppPurchase::PlaySound);
  d.Op("Next", &InAppPurchase::Next);
  d.Op("Prev", &InAppPurchase::Prev);
  d.Op("Buy", &InAppPurchase::Buy);
  d.Op("Buy_Yes", &InAppPurchase::Buy_Yes);
  d.Op("Buy_No", &InAppPurchase::Buy_No);
  d.Op("WatchVideo_Yes", &InAppPurchase::WatchVideo_Yes);
  d.Op("WatchVideo_Cancel", &InAppPurchase::WatchVideo_Cancel);
  d.Op("PlayLevel", &InAppPurchase::PlayLevel);
  d.Op("HomeButton", &InAppPurchase::HomeButton);
  d.Op("ifVideoWatched", &InAppPurchase::ifVideoWatched);
  d.Op("ifVideoNotWatched", &InAppPurchase::ifVideoNotWatched);
}

ENGINE_DESCRIBE(InAppPlyersData, Behaviour) { d.Field("playerData", &InAppPlyersData::playerData); }

const InAppPurchase::IAP* InAppPurchase::Shown() const {
  // Gives null for an index outside Players: with two entries, 0 and 1 find one, while -1 and 2 do
  // not. The pointer leads into the vector, so do not keep it across a change of Players.
  return PlayerIndex >= 0 && size_t(PlayerIndex) < Players.size() ? &Players[size_t(PlayerIndex)] : nullptr;
}

std::string InAppPurchase::ShownKey() const {
  const IAP* shown = Shown();
  // An empty key means that there is no entry or no model; callers test for it before they touch
  // Settings.
  return shown && shown->item ? shown->item->name : std::string();
}

void InAppPurchase::ShowItem(bool on) {
  if (const IAP* shown = Shown()) Show(shown->item, on);
}

void InAppPurchase::ShowCash() {
  if (Text* t = Text_Cash.get()) t->text = std::to_string(totalScore);
}

void InAppPurchase::Start() {
  Time::timeScale = 1.f;
  PlayerIndex = 0;
  // Only the first model is switched on here. The others stay as the scene has them, so they need
  // to start hidden.
  ShowItem(true);
  // The first item is marked owned on every visit, so a new save already has something to play
  // with.
  if (std::string key = ShownKey(); !key.empty()) Settings::SetInt(key, 1);
  totalScore = Settings::GetInt(SaveKeys::kTotalScore, 0);
  ShowCash();
}

void InAppPurchase::Update() {
  const IAP* shown = Shown();
  if (!shown) return;
  const std::string key = ShownKey();
  // An item without a key counts as not owned.
  PlayerPurchased = key.empty() ? 0 : Settings::GetInt(key, 0);
  if (Text* t = Text_Price.get()) t->text = std::to_string(shown->price);
  if (PlayerPurchased != 0) {
    Show(BuyButton, false);
    Show(PlayButton, true);
    if (Text* t = Text_Price.get()) t->text = "Owned";
  } else {
    Show(BuyButton, true);
    Show(PlayButton, false);
  }
}

void InAppPurchase::PlaySound() {
  if (Sound_Touch.empty()) return;
  Camera* cam = Camera::main();
  AudioSource::PlayClipAtPoint(Sound_Touch, cam ? cam->transform()->position() : Vector3{}, 0.5f);
}

void InAppPurchase::Next() {
  PlaySound();
  if (Players.empty()) return;
  // Must come before the index moves, since ShowItem works on the current one.
  ShowItem(false);
  PlayerIndex = PlayerIndex + 1 >= int(Players.size()) ? 0 : PlayerIndex + 1;
  ShowItem(true);
}

void InAppPurchase::Prev() {
  PlaySound();
  // Without this, an empty list would leave the index at -1.
  if (Players.empty()) return;
  ShowItem(false);
  // Wraps to the end: with two items, 0 steps back to 1.
  PlayerIndex = PlayerIndex - 1 < 0 ? int(Players.size()) - 1 : PlayerIndex - 1;
  ShowItem(true);
}

void InAppPurchase::Buy() {
  PlaySound();
  const IAP* shown = Shown();
  // A balance equal to the price is enough. With no item to show, the NotEnough branch is taken.
  if (shown && totalScore >= shown->price) Show(BuyCanvas, true);
  else Show(NotEnough, true);
  Show(BuyButton, false);
}

void InAppPurchase::Buy_Yes() {
  PlaySound();
  const IAP* shown = Shown();
  if (!shown) return;
  // Subtracts from the saved balance, then refreshes the copy from it: 800 saved and a price of
  // 500 leave 300 in both.
  Settings::SetInt(SaveKeys::kTotalScore, Settings::GetInt(SaveKeys::kTotalScore, 0) - shown->price);
  totalScore = Settings::GetInt(SaveKeys::kTotalScore, 0);
  ShowCash();
  // This mark is what makes Update swap the buy button for the play button.
  if (std::string key = ShownKey(); !key.empty()) Settings::SetInt(key, 1);
  Show(BuyCanvas, false);
}

void InAppPurchase::Buy_No() {
  PlaySound();
  Show(BuyCanvas, false);
}

void InAppPurchase::WatchVideo_Yes() {
  PlaySound();
  ifVideoWatched();
}

void InAppPurchase::ifVideoWatched() {
  // With the default bonus, a saved 200 becomes 700.
  Settings::SetInt(SaveKeys::kTotalScore, Settings::GetInt(SaveKeys::kTotalScore, 0) + VidoeWatchBonus);
  totalScore = Settings::GetInt(SaveKeys::kTotalScore, 0);
  ShowCash();
  Show(NotEnough, false);
}

void InAppPurchase::WatchVideo_Cancel() {
  PlaySound();
  Show(NotEnough, false);
  Show(BuyButton, true);
}

void InAppPurchase::ifVideoNotWatched() { Show(NotEnough, false); }

void InAppPurchase::PlayLevel() {
  PlaySound();
  SceneManager::LoadScene(levelToLoad);
  // Showroom reads this key in its Start. The write follows LoadScene, so it counts on the new
  // scene starting only after this method has returned.
  Settings::SetInt(SaveKeys::kPlayerIndex, PlayerIndex);
  Debug::Log(std::to_string(PlayerIndex));
}

void InAppPurchase::HomeButton() {
  PlaySound();
  SceneManager::LoadScene("MainMenu");
}

/*
 * Switches the menu's panels and writes the player's choices to Settings, where later scenes find
 * them. The usual path is play, then a ChoosePlayer method that stores the character, then a mode
 * method that stores the mode and calls the gameStartPoint found in Awake. An unfinished tutorial
 * and the demo leave that path and load "Loading" directly. Rewarded videos report back through
 * callbacks that may run after the menu is gone, so they hold a Ref to it.
 */
#include "menus/main_menu.h"

#include "menus/start_point.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "services/settings_panel.h"
#include "story/quest_manager.h"
#include "state/save_keys.h"

using namespace engine;

ENGINE_DESCRIBE(MainMenu, Behaviour) {
  d.Field("MainPanel", &MainMenu::MainPanel);
  d.Field("chooseGame", &MainMenu::chooseGame);
  d.Field("Exit", &MainMenu::Exit);
  d.Field("ChoosePlayerPnl", &MainMenu::ChoosePlayerPnl);
  d.Field("volumeBtn", &MainMenu::volumeBtn);
  d.Field("Player2Btn", &MainMenu::Player2Btn);
  d.Field("Player3Btn", &MainMenu::Player3Btn);
  d.Field("volImg", &MainMenu::volImg);
  d.Field("start", &MainMenu::start);
  d.Field("playerNo", &MainMenu::playerNo);
  d.Field("btnChoosePlayer", &MainMenu::btnChoosePlayer);
  d.Field("gameStoreUrl", &MainMenu::gameStoreUrl);
  d.Field("makerStoreUrl", &MainMenu::makerStoreUrl);
  d.Op("play", &MainMenu::play);
  d.Op("CheckIfAvailable", &MainMenu::CheckIfAvailable);
  d.Op("ChoosePlayer1", &MainMenu::ChoosePlayer1);
  d.Op("ChoosePlayer2", &MainMenu::ChoosePlayer2);
  d.Op("ChoosePlayer3", &MainMenu::ChoosePlayer3);
  d.Op("OnAdUnlockPlayer2", &MainMenu::OnAdUnlockPlayer2);
  d.Op("OnAdUnlockPlayer3", &MainMenu::OnAdUnlockPlayer3);
  d.Op("watchVideo", &MainMenu::watchVideo);
  d.Op("AfterVideo", &MainMenu::AfterVideo);
  d.Op("PlayGame", &MainMenu::PlayGame);
  d.Op("PlayFreeMode", &MainMenu::PlayFreeMode);
  d.Op("PlayBossMode", &MainMenu::PlayBossMode);
  d.Op("PlayWebMode", &MainMenu::PlayWebMode);
  d.Op("playDemo", &MainMenu::playDemo);
  d.Op("triggerAudio", &MainMenu::triggerAudio);
  d.Op("ExitWindow", &MainMenu::ExitWindow);
  d.Op("Exityes", &MainMenu::Exityes);
  d.Op("ExitNo", &MainMenu::ExitNo);
  d.Op("rateUrl", &MainMenu::rateUrl);
  d.Op("RateNow", &MainMenu::RateNow);
  d.Op("moregames", &MainMenu::moregames);
  d.Op("FirebaseEvent", &MainMenu::FirebaseEvent);
}

namespace {

// A button with too few children is left as it is, so a scene may omit either look.
void ShowChild(Button* b, int index, bool on) {
  if (b && b->transform()->childCount() > index) b->transform()->GetChild(index)->gameObject()->SetActive(on);
}

// The button's look for an available (or not) character: pressable, overlay off, unlocked look on.
void ShowAvailable(Button* b, bool available) {
  if (!b) return;
  b->interactable = available;
  ShowChild(b, 0, !available);
  ShowChild(b, 1, available);
}

void MakeInteractable(const std::vector<Ref<Button>>& buttons, size_t index) {
  if (index < buttons.size())
    if (Button* b = buttons[index].get()) b->interactable = true;
}

void Log(const char* event) { AnalyticsManager::Ins()->LogEvent(event); }

}  // namespace

void MainMenu::Awake() {
  // Clears what playDemo set, so that a demo does not carry over into the next normal game.
  Settings::SetInt(SaveKeys::kDemo, 0);
  Time::timeScale = 1.f;
  // Replaces any value set in the scene. If nothing is found, the mode methods still save the mode
  // but open nothing.
  start = FindObjectOfType<gameStartPoint>();
}

void MainMenu::Update() {
  // The back key. A desktop keyboard reports a press over several frames, so the release
  // completes it (on a phone the back key comes down and up within one frame).
  if (Input::GetKeyUp(KeyCode::Escape) && !SettingsPanel::HoldsBackKey()) ExitWindow();
}

void MainMenu::play() {
  // Any value but 1 counts as unfinished, including a missing one. No mode is stored on this path,
  // so Venmor::loading goes by the saved one, and an empty one opens GamePlay.
  if (Settings::GetInt(SaveKeys::kTutorial, 0) != 1) {
    SceneManager::LoadScene("Loading");
    return;
  }
  Show(Exit, false);
  Show(MainPanel, false);
  Show(ChoosePlayerPnl, true);
  CheckIfAvailable();
}

void MainMenu::CheckIfAvailable() {
  Settings::SetInt(SaveKeys::kActiveP2, 1);
  Settings::SetInt(SaveKeys::kActiveP3, 1);
  ShowAvailable(Player2Btn.get(), Settings::GetInt(SaveKeys::kActiveP2, 0) == 1);
  ShowAvailable(Player3Btn.get(), Settings::GetInt(SaveKeys::kActiveP3, 0) == 1);
}

void MainMenu::ChoosePlayer1() {
  // Characters are stored from 0, so "Player1" is 0 and "Player3" is 2. The skin shop uses the
  // same number as its index into playerData.
  Settings::SetInt(SaveKeys::kPlayer, 0);
  ChooseMode();
  Log("Player1");
}

void MainMenu::ChoosePlayer2() {
  Settings::SetInt(SaveKeys::kPlayer, 1);
  // The list counts from 0 as well, so entry 1 belongs to the second character. A missing entry is
  // ignored.
  MakeInteractable(btnChoosePlayer, 1);
  ChooseMode();
  Log("Player2");
}

void MainMenu::ChoosePlayer3() {
  Settings::SetInt(SaveKeys::kPlayer, 2);
  MakeInteractable(btnChoosePlayer, 2);
  ChooseMode();
  Log("Player3");
}

void MainMenu::ChooseMode() {
  Show(ChoosePlayerPnl, false);
  Show(chooseGame, true);
}

void MainMenu::OnAdUnlockPlayer2() {
  // The Ref tests false once the menu has been destroyed, where a plain this would dangle. The
  // character is chosen only when the callback runs.
  Ref<MainMenu> self = this;
  AdsManager::Ins()->ShowRewardAd([self] {
    if (self) self->ChoosePlayer2();
  });
}

void MainMenu::OnAdUnlockPlayer3() {
  Ref<MainMenu> self = this;
  AdsManager::Ins()->ShowRewardAd([self] {
    if (self) self->ChoosePlayer3();
  });
}

void MainMenu::watchVideo(int no) {
  // Stored before the ad is asked for, because AfterVideo reads it when the callback comes.
  playerNo = no;
  Ref<MainMenu> self = this;
  AdsManager::Ins()->ShowRewardAd([self] {
    if (self) self->AfterVideo();
  });
}

// Unlocks without choosing: unlike OnAdUnlockPlayer2 and OnAdUnlockPlayer3, it stays on the
// character panel. A playerNo of 1 means the second character and 2 the third; other numbers
// change nothing.
void MainMenu::AfterVideo() {
  if (playerNo == 1) {
    ShowAvailable(Player2Btn.get(), true);
    Settings::SetInt(SaveKeys::kActiveP2, 1);
  } else if (playerNo == 2) {
    ShowAvailable(Player3Btn.get(), true);
    Settings::SetInt(SaveKeys::kActiveP3, 1);
  }
}

void MainMenu::PlayGame() {
  // The flag is static and outlives the scene, so a story game has to clear what an earlier free
  // game set.
  QuestManager::freeModeActive = false;
  Settings::SetString(SaveKeys::kMode, "Story");
  if (start) start->gotoInApp();
}

void MainMenu::PlayFreeMode() {
  QuestManager::freeModeActive = true;
  // Venmor::loading has no branch for "Free", so this opens GamePlay just as "Story" does; the
  // saved mode and the flag are what differ.
  Settings::SetString(SaveKeys::kMode, "Free");
  if (start) start->gotoInApp();
}

void MainMenu::PlayBossMode() {
  Settings::SetString(SaveKeys::kMode, "Boss");
  if (start) start->gotoInApp();
}

void MainMenu::PlayWebMode() {
  Settings::SetString(SaveKeys::kMode, "Web");
  QuestManager::freeModeActive = false;
  if (start) start->gotoInApp();
}

void MainMenu::playDemo() {
  Settings::SetInt(SaveKeys::kDemo, 1);
  // The demo runs with the first character in its first skin, and this overwrites the player's
  // saved choice of both.
  Settings::SetInt(SaveKeys::kPlayer, 0);
  Settings::SetInt(SaveKeys::kSetTexture, 0);
  SceneManager::LoadScene("Loading");
}

void MainMenu::triggerAudio() {
  size_t picture = 1;
  // Any volume above 0 counts as on. From 0.3, one press gives 0 and the next gives 1, not 0.3
  // again.
  if (AudioListener::volume > 0.f) {
    Settings::SetInt(SaveKeys::kMusic, 0);
    AudioListener::volume = 0.f;
    picture = 0;
  } else {
    Settings::SetInt(SaveKeys::kMusic, 1);
    AudioListener::volume = 1.f;
  }
  // The sound has already been switched by now, so a missing button, image or picture costs only
  // the icon.
  if (Button* b = volumeBtn.get())
    if (Image* img = b->image.get(); img && picture < volImg.size()) img->sprite = volImg[picture];
}

void MainMenu::ExitWindow() { Show(Exit, true); }
void MainMenu::ExitNo() { Show(Exit, false); }
void MainMenu::Exityes() { Application::Quit(); }

void MainMenu::rateUrl() { Application::OpenURL(gameStoreUrl); }
void MainMenu::RateNow() { Application::OpenURL(gameStoreUrl); }
void MainMenu::moregames() { Application::OpenURL(makerStoreUrl); }

void MainMenu::FirebaseEvent(std::string logEvent) { AnalyticsManager::Ins()->LogEvent(logEvent); }

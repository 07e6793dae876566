// The main menu of the shipped menu scene, pressed by its buttons' paths.

#include <gtest/gtest.h>

#include "menus/main_menu.h"
#include "platform/audio/audio.h"
#include "platform/core/time.h"
#include "platform/ui/graphics.h"
#include "story/quest_manager.h"
#include "support/menu_fixture.h"

using namespace engine;
using testing_support::MenuTest;

namespace {
// The prefixes end in a slash so that a child's name can be added directly: kTitle + "PlayButton"
// is "MenuCanvas/MainPanel/PlayButton". Checks on a whole panel write its path out without the
// slash.
const std::string kTitle = "MenuCanvas/MainPanel/";
const std::string kCards = "MenuCanvas/ChoosePlayerPnl/";
const std::string kModes = "MenuCanvas/chooseGame/";
}  // namespace

class MainMenuTest : public MenuTest {
 protected:
  // The tutorial flag is stored before the scene opens, so it is in place however early the menu
  // reads it. The default of 1 stands for a finished tutorial, which makes Play lead to the
  // character cards; 0 makes it lead straight to the loading screen.
  void OpenMenu(int tutorial = 1) {
    SetInt(SaveKeys::kTutorial, tutorial);
    Open("MainMenu");
    menu = FindObjectOfType<MainMenu>();
    ASSERT_NE(menu, nullptr);
  }
  // Belongs to the scene that OpenMenu has just loaded, so a test that opens the menu again gets a
  // new pointer.
  MainMenu* menu = nullptr;
};

TEST_F(MainMenuTest, TheMenuOpensOnTheTitleWithTheDemoOffAndTimeRunning) {
  // The demo flag and the time scale start at the opposite of what is expected below, so the
  // checks pass only if opening the menu resets both.
  SetInt(SaveKeys::kDemo, 1);
  Time::timeScale = 0.f;
  OpenMenu();
  // The fallback of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(Int(SaveKeys::kDemo, -1), 0);
  EXPECT_FLOAT_EQ(Time::timeScale, 1.f);
  EXPECT_TRUE(menu->start) << "the start point is found when the menu is created";
  EXPECT_TRUE(Shown(kTitle + "PlayButton"));
  EXPECT_FALSE(Shown("ShopCanvas"));
  EXPECT_FALSE(Shown("ExitCanvas/Exit"));
  EXPECT_EQ(Screen::sleepTimeout, SleepTimeout::NeverSleep);
}

TEST_F(MainMenuTest, BeforeTheTutorialPlayGoesStraightToTheLoadingScreen) {
  OpenMenu(0);
  Click(kTitle + "PlayButton");
  EXPECT_FALSE(Shown("MenuCanvas/ChoosePlayerPnl"));
  // Play skips the mode cards here, so no mode is stored and the loading screen falls back to its
  // no-mode case, which opens GamePlay.
  EXPECT_FALSE(Settings::HasKey(SaveKeys::kMode));
  // A requested scene opens at the next frame, so the name is checked after a step.
  Step();
  EXPECT_EQ(Scene(), "Loading");
}

TEST_F(MainMenuTest, AfterTheTutorialPlayShowsEveryCharacterAvailableAndAChoiceOpensTheModes) {
  const struct {
    const char* card;
    int player;
    const char* event;
  } cases[] = {{"Card1", 0, "Player1"}, {"Card2", 1, "Player2"}, {"Card3", 2, "Player3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    OpenMenu();
    Click(kTitle + "PlayButton");
    EXPECT_FALSE(Shown("MenuCanvas/MainPanel"));
    EXPECT_TRUE(Shown("MenuCanvas/ChoosePlayerPnl"));
    // The test itself does not store these flags: pressing Play unlocks characters 2 and 3.
    EXPECT_EQ(Int(SaveKeys::kActiveP2), 1);
    EXPECT_EQ(Int(SaveKeys::kActiveP3), 1);
    for (const char* card : {"Card2", "Card3"}) {
      EXPECT_TRUE(Get<Button>(kCards + card)->interactable);
      EXPECT_FALSE(Shown(kCards + card + "/Lock"));
      EXPECT_TRUE(Shown(kCards + card + "/Unlocked"));
    }
    // Events add up over the run, so the check compares with the count just before the click and
    // does not rely on an empty log.
    const size_t before = EventCount(c.event);
    Click(kCards + c.card);
    EXPECT_EQ(Int(SaveKeys::kPlayer, -1), c.player);
    EXPECT_FALSE(Shown("MenuCanvas/ChoosePlayerPnl"));
    EXPECT_TRUE(Shown("MenuCanvas/chooseGame"));
    EXPECT_EQ(EventCount(c.event), before + 1);
  }
}

TEST_F(MainMenuTest, VideoChoicesOfACharacter) {
  OpenMenu();
  Click(kTitle + "PlayButton");
  SetInt(SaveKeys::kActiveP2, 0);  // as if play had not unlocked them
  SetInt(SaveKeys::kActiveP3, 0);

  // A watched video lets character 2 be played once: it is chosen, but not unlocked for good.
  menu->OnAdUnlockPlayer2();
  WatchAd();
  EXPECT_EQ(Int(SaveKeys::kPlayer), 1);
  EXPECT_TRUE(Shown("MenuCanvas/chooseGame"));
  EXPECT_EQ(Int(SaveKeys::kActiveP2), 0);

  // The unlock for good, with the video closed before its reward: nothing changes.
  auto* card3 = Get<Button>(kCards + "Card3");
  // Play has already given the card its unlocked look. Without putting the locked look back, the
  // checks after the full video would pass even if watchVideo changed nothing.
  card3->interactable = false;  // the locked look
  At(kCards + "Card3/Lock")->SetActive(true);
  At(kCards + "Card3/Unlocked")->SetActive(false);
  // Another video has just been shown, so the test waits up to three seconds for the ads to be
  // ready before it asks for the next one.
  ASSERT_TRUE(RunUntil([] { return AdsReady(); }, 3.f));
  // Characters are counted from 0, as in kPlayer, so 2 means character 3 and its flag kActiveP3.
  menu->watchVideo(2);
  CloseAdEarly();
  EXPECT_EQ(Int(SaveKeys::kActiveP3), 0);
  EXPECT_FALSE(card3->interactable);
  // The mode panel is up by now, so activeSelf is used: it reads the object's own switch, whether
  // or not the card's panel is visible.
  EXPECT_TRUE(At(kCards + "Card3/Lock")->activeSelf());

  // Watched to the end, it unlocks character 3 for good.
  ASSERT_TRUE(RunUntil([] { return AdsReady(); }, 3.f));
  menu->watchVideo(2);
  WatchAd();
  EXPECT_EQ(Int(SaveKeys::kActiveP3), 1);
  EXPECT_TRUE(card3->interactable);
  EXPECT_FALSE(At(kCards + "Card3/Lock")->activeSelf());
  EXPECT_TRUE(At(kCards + "Card3/Unlocked")->activeSelf());
}

TEST_F(MainMenuTest, EachModeIsStoredWithTheFreeModeSwitchAndOpensTheSkinShop) {
  const struct {
    const char* card;
    const char* mode;
    // freeBefore is put into the switch before the clicks and freeAfter is expected once the mode
    // is chosen. Boss needs two rows, one for each starting value, because a single row could not
    // tell "left alone" from "set to that value".
    bool freeBefore, freeAfter;
  } cases[] = {
      {"StoryCard", "Story", true, false}, {"FreeCard", "Free", false, true},
      {"BossCard", "Boss", true, true},  // unchanged: after free mode it stays on
      {"BossCard", "Boss", false, false},  {"WebCard", "Web", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.card) + (c.freeBefore ? " after free mode" : ""));
    OpenMenu();
    // The switch is static and outlasts a scene load, so without this line a case would start with
    // the value left by the case before it. It is set after the menu has opened, so that opening
    // cannot alter it.
    QuestManager::freeModeActive = c.freeBefore;
    Click(kTitle + "PlayButton");
    Click(kCards + "Card1");
    Click(kModes + c.card);
    EXPECT_EQ(Settings::GetString(SaveKeys::kMode), c.mode);
    EXPECT_EQ(QuestManager::freeModeActive, c.freeAfter);
    EXPECT_FALSE(Shown("MenuCanvas"));
    EXPECT_TRUE(Shown("ShopCanvas"));
  }
}

TEST_F(MainMenuTest, TheDemoPlaysTheFirstCharacterInItsFirstSkinInTheStoredMode) {
  // Mode, character and skin all start away from their defaults. The demo has to write 0 over the
  // two 2s and leave "Web" as it is.
  Settings::SetString(SaveKeys::kMode, "Web");
  SetInt(SaveKeys::kPlayer, 2);
  SetInt(SaveKeys::kSetTexture, 2);
  OpenMenu();
  Click(kTitle + "DemoButton");
  EXPECT_EQ(Int(SaveKeys::kDemo), 1);
  EXPECT_EQ(Int(SaveKeys::kPlayer, -1), 0);
  EXPECT_EQ(Int(SaveKeys::kSetTexture, -1), 0);
  EXPECT_EQ(Settings::GetString(SaveKeys::kMode), "Web");
  Step();
  EXPECT_EQ(Scene(), "Loading");
}

TEST_F(MainMenuTest, TheSoundSwitchTurnsTheVolumeAndItsPictureOffAndOn) {
  OpenMenu();
  Image* picture = Get<Image>(kTitle + "SoundButton");
  // One button does both: the first click stores 0 and mutes, the second stores 1 and brings the
  // volume back to full. Volume, stored value and picture have to change together.
  Click(kTitle + "SoundButton");
  EXPECT_FLOAT_EQ(AudioListener::volume, 0.f);
  EXPECT_EQ(Int(SaveKeys::kMusic, -1), 0);
  EXPECT_EQ(picture->sprite, "ui/sound_off");
  Click(kTitle + "SoundButton");
  EXPECT_FLOAT_EQ(AudioListener::volume, 1.f);
  EXPECT_EQ(Int(SaveKeys::kMusic, -1), 1);
  EXPECT_EQ(picture->sprite, "ui/sound_on");
}

TEST_F(MainMenuTest, TheBackKeyOpensTheExitDialogOverAnyPanel) {
  OpenMenu();
  Click(kTitle + "PlayButton");
  // A back key comes down and up within one frame.
  Input::SetKey(KeyCode::Escape, true);
  // No step lies between press and release, so the key is already up when the next frame runs. The
  // dialog must open all the same.
  Input::SetKey(KeyCode::Escape, false);
  Step();
  EXPECT_TRUE(Shown("ExitCanvas/Exit"));
  Click("ExitCanvas/Exit/Box/NoButton");
  EXPECT_FALSE(Shown("ExitCanvas/Exit"));
  // A desktop key is held for a few frames; the dialog opens when it is let go.
  Input::SetKey(KeyCode::Escape, true);
  // Three frames with the key held must not open the dialog, which shows that it answers to the
  // release and not to the press.
  Step(3);
  EXPECT_FALSE(Shown("ExitCanvas/Exit"));
  Input::SetKey(KeyCode::Escape, false);
  Step();
  EXPECT_TRUE(Shown("ExitCanvas/Exit"));
  EXPECT_FALSE(Application::quitRequested());
  Click("ExitCanvas/Exit/Box/YesButton");
  EXPECT_TRUE(Application::quitRequested());
}

TEST_F(MainMenuTest, TheStorePagesAreOpenedThroughTheDevice) {
  OpenMenu();
  Click(kTitle + "RateButton");
  Click(kTitle + "MoreGamesButton");
  // Opens the exit dialog directly, so that its own rate button can be clicked.
  menu->ExitWindow();
  Click("ExitCanvas/Exit/Box/RateButton");
  const auto& urls = Application::openedURLs();
  // An ASSERT, because the lines below index the list. The order is that of the clicks: rate, more
  // games, then rate from the dialog.
  ASSERT_EQ(urls.size(), 3u);
  EXPECT_EQ(urls[0], menu->gameStoreUrl);
  EXPECT_EQ(urls[1], menu->makerStoreUrl);
  EXPECT_EQ(urls[2], menu->gameStoreUrl);
  EXPECT_NE(urls[0], urls[1]);
  // rfind with position 0 can match at the very start only, so a result of 0 means that the
  // address begins with the prefix.
  EXPECT_EQ(urls[0].rfind("https://", 0), 0u);
}

TEST_F(MainMenuTest, TheSpiderShopButtonLoadsItsSceneAndAnUnknownSceneChangesNothing) {
  OpenMenu();
  Click(kTitle + "ShopButton");
  Step();
  EXPECT_EQ(Scene(), "CharacterShop");
  Click("ShopCanvas/TopBar/HomeButton");
  Step();
  EXPECT_EQ(Scene(), "MainMenu");

  Debug::ClearLines();
  SceneManager::LoadScene("Nowhere");
  SceneManager::LoadSceneAsync("Nowhere");
  // A valid load shows after one step, so after three a wrongly accepted one would have changed
  // the scene.
  Step(3);
  EXPECT_EQ(Scene(), "MainMenu");
  EXPECT_TRUE(Debug::Contains("no scene named \"Nowhere\" in the scene list"));
}

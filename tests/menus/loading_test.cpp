// The start-up screen and the loading screens: which scene each opens, and when.

#include <gtest/gtest.h>

#include <algorithm>

#include "menus/loading_screens.h"
#include "menus/widgets.h"
#include "platform/core/debug.h"
#include "platform/core/time.h"
#include "platform/ui/graphics.h"
#include "support/menu_fixture.h"

using namespace engine;
using testing_support::MenuTest;

class LoadingTest : public MenuTest {};

struct ModeCase {
  const char* mode;  // null: nothing stored
  int tutorial;
  const char* scene;
  const char* line;
};

TEST_F(LoadingTest, TheStoredModeChoosesTheSceneAndAnUnfinishedTutorialDoesNotMatter) {
  const ModeCase cases[] = {
      {nullptr, 0, "GamePlay", "gameplay Mode is activating"},  // the first launch
      {"Story", 1, "GamePlay", "gameplay Mode is activating"}, {"Free", 1, "GamePlay", "gameplay Mode is activating"},
      {"Boss", 0, "Boss Mode", "Boss Mode is activating"},     {"Web", 0, "WebThrow", "Web Mode is activating"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode ? c.mode : "no mode");
    if (c.mode) Settings::SetString(SaveKeys::kMode, c.mode);
    else Settings::DeleteKey(SaveKeys::kMode);
    SetInt(SaveKeys::kTutorial, c.tutorial);
    Debug::ClearLines();
    Open("Loading");
    RunFor(10.f);
    EXPECT_EQ(Scene(), c.scene);
    EXPECT_EQ(Debug::Count(c.line), 1u);
  }
}

TEST_F(LoadingTest, TheBarIsATimerAndTheSceneChangesOnlyOnceItIsFull) {
  Settings::SetString(SaveKeys::kMode, "Story");
  Open("Loading");
  const double started = Time::time - kFrame;  // the first frame has run
  auto* screen = FindObjectOfType<Venmor::loading>();
  ASSERT_NE(screen, nullptr);
  Image* bar = screen->imgLoadingFill.get();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(screen->async) << "the load starts at the end of the first frame";
  EXPECT_EQ(screen->async->sceneName(), "GamePlay");
  EXPECT_FALSE(screen->async->allowSceneActivation);

  // Prepared within a few frames, then held: 0.9 is loaded and waiting.
  Step(5);
  EXPECT_FLOAT_EQ(screen->async->progress(), 0.9f);

  double reached = -1;  // when the bar first read 0.99
  float last = 0;
  while (Scene() == "Loading" && Time::time - started < 12) {
    last = bar->fillAmount;
    Step();
    if (Scene() != "Loading") break;
    const double t = Time::time - started;
    if (bar->fillAmount < 0.99f) {
      ASSERT_FALSE(screen->async->allowSceneActivation) << "at " << t << " s";
    } else if (reached < 0) {
      reached = t;
    } else {
      // The next frame sets it to exactly 1 and lets the scene in; the switch is the frame after.
      EXPECT_FLOAT_EQ(bar->fillAmount, 1.f);
      EXPECT_TRUE(screen->async->allowSceneActivation);
    }
  }
  EXPECT_NEAR(reached, 9.9, 1.5 * kFrame) << "0.99 after 9.9 seconds";
  EXPECT_FLOAT_EQ(last, 1.f) << "the bar was full on the frame before the switch";
  EXPECT_EQ(Scene(), "GamePlay");
  EXPECT_NEAR(Time::time - started, reached + 2 * kFrame, 0.5 * kFrame);
}

TEST_F(LoadingTest, TheStartUpScreenShowsTipsAndOpensTheMenuAfterExactlyTenSeconds) {
  Time::timeScale = 0.f;  // left so by a paused game
  Open("StartUp");
  const double started = Time::time;  // at time scale 0 the first frame adds nothing
  EXPECT_FLOAT_EQ(Time::timeScale, 1.f);
  auto* screen = FindObjectOfType<loadingbeforeMenu>();
  ASSERT_NE(screen, nullptr);
  Image* picture = screen->tipsPnl->GetComponent<Image>();
  Text* caption = Get<Text>("StartCanvas/TipCard/Caption");
  auto* words = Get<TipText>("StartCanvas/TipCard/Caption");
  ASSERT_TRUE(picture && caption && words);
  std::vector<std::string> seen;
  while (Time::time - started < 10.f - 0.5f * kFrame) {
    ASSERT_EQ(Scene(), "StartUp") << "at " << Time::time - started << " s";
    auto it = std::find(screen->Tips.begin(), screen->Tips.end(), picture->sprite);
    ASSERT_NE(it, screen->Tips.end()) << "a tip picture is always shown: " << picture->sprite;
    EXPECT_EQ(caption->text, words->captions[size_t(it - screen->Tips.begin())]);
    if (seen.empty() || seen.back() != picture->sprite) seen.push_back(picture->sprite);
    Step();
  }
  EXPECT_GE(seen.size(), 2u) << "the pictures change";
  Step();  // the routine asks for the menu in the frame that reaches 10 s; it opens at the next
  EXPECT_EQ(Scene(), "MainMenu");
  EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), 1);

  // Boss mode goes home through position 0: the start-up screen again, with the services kept once.
  SceneManager::LoadScene(0);
  Step(2);
  EXPECT_EQ(Scene(), "StartUp");
  EXPECT_EQ(FindObjectsOfType<AdsManager>().size(), 1u);
  EXPECT_EQ(FindObjectsOfType<AnalyticsManager>().size(), 1u);
  RunFor(10.f);
  EXPECT_EQ(Scene(), "MainMenu");
}

TEST_F(LoadingTest, TheSimpleLoadingScreenLoadsTheStoryOrTheWebSceneAfterOneSecond) {
  const struct {
    int webMode;  // -1: absent
    const char* scene;
  } cases[] = {{-1, "GamePlay"}, {0, "GamePlay"}, {1, "WebThrow"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.webMode);
    if (c.webMode < 0) Settings::DeleteKey(SaveKeys::kWebMode);
    else SetInt(SaveKeys::kWebMode, c.webMode);
    Open("MainScene");
    GameObject::Create("SimpleLoading")->AddComponent<loading>();
    RunFor(1.f);  // it starts in the first of these frames and waits a second from then
    EXPECT_EQ(Scene(), "MainScene");
    Step(2);
    EXPECT_EQ(Scene(), c.scene);
  }
}

TEST_F(LoadingTest, TheHowToPlayCardGoesAfterSevenSecondsAndTheLockedCursorWithTheScreen) {
  Open("Loading");
  EXPECT_EQ(Cursor::lockState, CursorLockMode::Locked);
  EXPECT_FALSE(Cursor::visible);
  RunFor(6.9f);
  EXPECT_TRUE(Shown("LoadingCanvas/HowToPlay"));
  RunFor(0.2f);
  EXPECT_EQ(UI::FindByPath("LoadingCanvas/HowToPlay"), nullptr);
  RunFor(3.f);
  EXPECT_EQ(Scene(), "GamePlay");
  // The story's spawner locks the cursor itself; the loading screen's lock went with its scene.
  SceneManager::LoadScene("MainMenu");
  Step();
  EXPECT_EQ(Cursor::lockState, CursorLockMode::None) << "the menu is worked with the pointer";
  EXPECT_TRUE(Cursor::visible);
}

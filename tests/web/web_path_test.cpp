// The way into the fly gallery and out of it, as one path through the shipped scenes: the start
// scene, the main menu's web mode and its skin shop, the loading screen, a level played to its end,
// "next" through the loading screen back to the following level, and "home" to the main menu.
// The menu's buttons are found by what they call, not by where they sit.

#include <gtest/gtest.h>

#include "platform/ads/ad_config.h"
#include "platform/ads/ad_network.h"
#include "platform/analytics/analytics.h"
#include "platform/content/content.h"
#include "platform/core/engine.h"
#include "platform/core/event_list.h"
#include "platform/core/time.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui.h"
#include "state/save_keys.h"
#include "support/path_fixture.h"
#include "web/web_thrower_manager.h"

using namespace engine;

namespace {

using WebPathTest = testing_support::PathTest;

TEST_F(WebPathTest, FromTheStartSceneThroughTheMenuIntoTwoLevelsAndHome) {
  if (!ClassInfo::Find("MainMenu") || !ClassInfo::Find("inappurchase"))
    GTEST_SKIP() << "the main menu and its skin shop are not part of this build";
  Settings::SetInt(SaveKeys::kTutorial, 1);
  ASSERT_TRUE(SceneManager::LoadNow(SceneManager::sceneList().front()));
  RunFor(10.2f);
  ASSERT_EQ(Scene(), "MainMenu");

  Press("MainMenu", "play");
  Press("MainMenu", "ChoosePlayer1");
  Press("MainMenu", "PlayWebMode");
  EXPECT_EQ(Settings::GetString(SaveKeys::kMode), "Web");
  Press("inappurchase", "play");
  ASSERT_EQ(Scene(), "Loading");
  RunFor(9.8f);
  EXPECT_EQ(Scene(), "Loading") << "the bar is not full yet";
  RunFor(0.5f);
  ASSERT_EQ(Scene(), "WebThrow");

  WebThrowerManager* web = WebThrowerManager::ins.get();
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->Levelindex, 0);
  EXPECT_EQ(Time::timeScale, 1.f);
  EXPECT_EQ(Count("level_start_WebScene0"), 1);
  RunFor(60.2f);
  ASSERT_TRUE(web->isComplete());
  EXPECT_EQ(Count("level_complete_WebScene0"), 1);

  PressWord("Panels/CompletePanel", "next");
  EXPECT_EQ(Settings::GetInt(SaveKeys::kWebLevel), 1);
  EXPECT_EQ(Count("WebSceneNext0"), 1);
  ASSERT_EQ(Scene(), "Loading");
  EXPECT_EQ(Time::timeScale, 1.f) << "the bar fills in game time";
  RunFor(10.3f);
  ASSERT_EQ(Scene(), "WebThrow");
  web = WebThrowerManager::ins.get();
  EXPECT_EQ(web->Levelindex, 1);
  EXPECT_EQ(Count("level_start_WebScene1"), 1);

  RunFor(3.f);
  PressWord("HUD", "pause");
  EXPECT_EQ(Time::timeScale, 0.f);
  PressWord("Panels/PausePanel", "home");
  EXPECT_EQ(Scene(), "MainMenu");
  EXPECT_EQ(Count("WebSceneHome1"), 1);
  EXPECT_EQ(Time::timeScale, 1.f) << "the menu sets the time going again";
  EXPECT_EQ(Settings::GetInt(SaveKeys::kWebLevel), 1) << "home keeps the level";
}

}  // namespace

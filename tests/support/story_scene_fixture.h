#pragma once
// The shipped story scene, entered as the game enters it: from the start scene, whose ad and
// analytics services are ready, on a save that starts fresh. Input scripts play it as the headless
// runner does (clicks on object paths, keys, the stick's axes, the full-screen ad).

#include <gtest/gtest.h>

#include <string>

#include "support/script_play.h"
#include "platform/ads/ad_config.h"
#include "platform/ads/ad_network.h"
#include "platform/analytics/analytics.h"
#include "platform/content/content.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/save/save_store.h"
#include "platform/ui/ui.h"
#include "services/analytics_manager.h"
#include "state/save_keys.h"
#include "support/world.h"

class StorySceneTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    using namespace engine;
    WorldTest::SetUp();
    Save::OpenInMemory();
    Device::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    Device::SetSystemMemoryOverride(4096);
    const std::string content = std::string(SILKFANG_SOURCE_DIR) + "/content";
    std::string error;
    ASSERT_TRUE(Content::Open(content, error)) << error;
    // Scenes built in code outrank the content, and other tests leave theirs registered.
    for (const char* name : {"StartUp", "MainMenu", "Loading", "GamePlay"}) {
      auto build = Content::source()->Prepare(name, error);
      ASSERT_TRUE(build) << error;
      SceneManager::RegisterBuilder(name, build);
    }
    AdNetworkConfig ads;
    ASSERT_TRUE(LoadAdNetworkConfig(content + "/ads.json", {}, ads, error)) << error;
    AdNetwork::Configure(ads);
    ASSERT_TRUE(SceneManager::LoadNow(SceneManager::sceneList().front()));
    RunFor(2.f);  // the services initialise and load their first ads
    ASSERT_TRUE(FindObjectOfType<AnalyticsManager>()->isInitialized);
  }
  void TearDown() override {
    engine::Input::Reset();
    engine::TouchInput::SetAxis("Vertical", 0);
    engine::TouchInput::SetAxis("Horizontal", 0);
    WorldTest::TearDown();
    engine::Save::OpenInMemory();
    engine::Device::ResetOverrides();
  }

  // Opens the story scene with the saved quest `quest` after the first-run tutorial.
  static void OpenQuest(int quest) {
    engine::Settings::SetInt(SaveKeys::kTutorial, 1);
    engine::Settings::SetInt(SaveKeys::kCurrentQuest, quest);
    ASSERT_TRUE(engine::SceneManager::LoadNow("GamePlay"));
    Step(1);
  }

  // Plays `seconds` of frames, applying the script's commands when their time comes (times count
  // from this call).
  static void Play(const std::string& text, float seconds) { testing_support::PlayScript(text, seconds, kFrame); }
  static bool Shown(const std::string& path) {
    engine::GameObject* g = engine::UI::FindByPath(path);
    return g && g->activeInHierarchy();
  }
  static int Count(const std::string& event) {
    int n = 0;
    for (const auto& e : engine::Analytics::Events()) n += e.name == event;
    return n;
  }
};

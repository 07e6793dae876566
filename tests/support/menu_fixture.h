#pragma once
// The shipped menu scenes, from the content folder, on a qualifying device with a fast ad network
// and ready analytics: the ad and analytics services are placed as the start scene places them,
// kept for the run, and have their first ads loaded before the test's scene opens.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ads/ad_network.h"
#include "platform/analytics/analytics.h"
#include "platform/content/content.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/save/save_store.h"
#include "platform/ui/ui.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "state/save_keys.h"
#include "support/world.h"

namespace testing_support {

class MenuTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::Save::OpenInMemory();
    engine::Device::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    engine::Device::SetSystemMemoryOverride(4096);
    engine::AdNetworkConfig ads;
    ads.initLatency = 0.1f;
    for (auto* f : {&ads.banner, &ads.interstitial, &ads.rewarded}) {
      f->loadLatency = 0.2f;
      f->closeAfter = 0.f;  // a player may close at once, before a reward
    }
    engine::AdNetwork::Configure(ads);
    std::string error;
    ASSERT_TRUE(engine::Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) << error;
    // Scenes built in code outrank the content, and other tests leave theirs registered: every
    // scene here is the one in its file.
    for (const std::string& name : engine::SceneManager::sceneList()) {
      auto build = engine::Content::source()->Prepare(name, error);
      ASSERT_TRUE(build) << name << ": " << error;
      engine::SceneManager::RegisterBuilder(name, build);
    }
    PlaceServices();
  }
  void TearDown() override {
    engine::Input::Reset();
    WorldTest::TearDown();
    engine::Device::ResetOverrides();
    engine::Save::OpenInMemory();
  }

  void PlaceServices() {
    {
      engine::ConstructionScope scope;
      auto* ads = engine::GameObject::Create("AdsManager")->AddComponent<AdsManager>();
      ads->isPersisitent = true;
      ads->adUnits.intId = "int-unit";
      ads->adUnits.rewardId = "reward-unit";
      ads->adUnits.intReloadTime = 1;
      ads->adUnits.rewardReloadTime = 1;
      auto* analytics = engine::GameObject::Create("AnalyticsManager")->AddComponent<AnalyticsManager>();
      analytics->isPersisitent = true;
    }
    ASSERT_TRUE(RunUntil([] { return AdsReady(); }, 5.f)) << "the first ads load";
    ASSERT_TRUE(AnalyticsManager::Ins()->isInitialized.load());
  }
  static bool AdsReady() { return AdsManager::Ins()->IsIntAdLoaded() && AdsManager::Ins()->IsRewardAdLoaded(); }

  // Loads a shipped scene and runs its first frame.
  static void Open(const std::string& scene) {
    ASSERT_TRUE(engine::SceneManager::LoadNow(scene)) << scene;
    Step();
  }
  static std::string Scene() { return engine::SceneManager::GetActiveScene().name(); }

  static void Click(const std::string& path) {
    std::string why;
    EXPECT_TRUE(engine::UI::Click(path, &why)) << path << ": " << why;
  }
  static engine::GameObject* At(const std::string& path) {
    engine::GameObject* go = engine::UI::FindByPath(path);
    EXPECT_NE(go, nullptr) << "no object at " << path;
    return go;
  }
  static bool Shown(const std::string& path) {
    engine::GameObject* go = At(path);
    return go && go->activeInHierarchy();
  }
  template <class T>
  static T* Get(const std::string& path) {
    engine::GameObject* go = At(path);
    return go ? go->GetComponent<T>() : nullptr;
  }

  static bool RunUntil(const std::function<bool()>& done, float seconds) {
    for (int i = 0; i < int(seconds / kFrame) && !done(); ++i) Step();
    return done();
  }

  // The player watches the shown ad to its end and closes it; or closes it at once.
  static void WatchAd() {
    ASSERT_TRUE(engine::AdNetwork::FinishFullScreenAd());
    ASSERT_TRUE(engine::AdNetwork::CloseFullScreenAd());
    Step();
  }
  static void CloseAdEarly() {
    ASSERT_TRUE(engine::AdNetwork::CloseFullScreenAd());
    Step();
  }

  static int Coins() { return engine::Currency::Balance(SaveKeys::kCoins); }
  static int Int(const std::string& key, int fallback = 0) { return engine::Settings::GetInt(key, fallback); }
  static void SetInt(const std::string& key, int value) { engine::Settings::SetInt(key, value); }
  static size_t EventCount(const std::string& name) {
    size_t n = 0;
    for (const auto& e : engine::Analytics::Events()) n += e.name == name;
    return n;
  }
};

}  // namespace testing_support

#pragma once
// A world with a qualifying device and a fast, fully filling ad network, for the service tests.

#include <functional>
#include <initializer_list>
#include <string>

#include "platform/ads/ad_network.h"
#include "platform/analytics/analytics.h"
#include "platform/device/device.h"
#include "services/ads_manager.h"
#include "support/world.h"

namespace testing_support {

class ServicesTest : public WorldTest {
 public:
  static AdsManager::AdUnits Units() {
    AdsManager::AdUnits u;
    u.bannerId = "banner-unit";
    u.intId = "int-unit";
    u.rewardId = "reward-unit";
    u.intReloadTime = 2;
    u.rewardReloadTime = 3;
    u.debugging = true;
    return u;
  }

 protected:
  void SetUp() override {
    WorldTest::SetUp();
    SetDevice(engine::NetworkReachability::ReachableViaLocalAreaNetwork, 4096);
    ConfigureAds({});
  }
  void TearDown() override {
    WorldTest::TearDown();
    // Back to the machine's own memory: an override of 0 would leave later tests in the same run
    // on a device too small for ads.
    engine::Device::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    engine::Device::ClearSystemMemoryOverride();
  }

  static void SetDevice(engine::NetworkReachability reach, int memoryMb) {
    engine::Device::SetInternetReachability(reach);
    engine::Device::SetSystemMemoryOverride(memoryMb);
  }

  // Initialises in 0.1 s and loads in 0.2 s; `overrides` as for --ads.
  static void ConfigureAds(std::initializer_list<const char*> overrides) {
    engine::AdNetworkConfig c;
    c.initLatency = 0.1f;
    for (auto* f : {&c.banner, &c.interstitial, &c.rewarded}) f->loadLatency = 0.2f;
    std::string error;
    for (const char* o : overrides) ASSERT_TRUE(c.ApplyOverride(o, error)) << error;
    engine::AdNetwork::Configure(c);
  }

  // As a scene places it: fields in place before it wakes.
  static AdsManager* MakeAds(const AdsManager::AdUnits& units = Units(), bool persistent = false,
                             const std::string& name = "Ads") {
    engine::ConstructionScope scope;
    auto* ads = engine::GameObject::Create(name)->AddComponent<AdsManager>();
    ads->adUnits = units;
    ads->isPersisitent = persistent;
    return ads;
  }

  static int LoadsOf(engine::AdFormat f) {
    int n = 0;
    for (const auto& l : engine::AdNetwork::Loads()) n += l.format == f;
    return n;
  }

  static bool RunUntil(const std::function<bool()>& done, float seconds = 5) {
    for (int i = 0; i < int(seconds / kFrame) && !done(); ++i) Step();
    return done();
  }

  // The player watches the shown ad to its end and closes it.
  static void WatchToTheEnd() {
    ASSERT_TRUE(engine::AdNetwork::FinishFullScreenAd());
    ASSERT_TRUE(engine::AdNetwork::CloseFullScreenAd());
    Step();
  }
};

}  // namespace testing_support

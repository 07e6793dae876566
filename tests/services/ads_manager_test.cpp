// The ad service: when it serves, when it quietly refuses, and that each caller's callback runs at
// most once.

#include <gtest/gtest.h>

#include "platform/core/debug.h"
#include "platform/core/time.h"
#include "support/services_fixture.h"

using namespace engine;
using testing_support::ServicesTest;

namespace {

class AdsManagerTest : public ServicesTest {
 protected:
  // Loads finish some time after the request, so tests wait for this with RunUntil before they
  // show anything. A show without a loaded ad would drop its callback.
  static bool BothLoaded(AdsManager* ads) { return ads->IsIntAdLoaded() && ads->IsRewardAdLoaded(); }
};

// The reward callback runs when the video has been watched, while the interstitial's callback runs
// when the ad is closed, so the two halves end their ads differently.
TEST_F(AdsManagerTest, HelloItLoadsBothFormatsAndCallsBackOnRewardAndOnClose) {
  AdsManager* ads = MakeAds();
  ASSERT_TRUE(RunUntil([&] { return BothLoaded(ads); }));
  EXPECT_TRUE(Debug::Contains("LoadAds"));
  EXPECT_TRUE(AdNetwork::raiseAdEventsOnMainThread());
  EXPECT_EQ(AdNetwork::requestConfiguration().childDirectedTreatment, ChildDirectedTreatment::Unset);
  EXPECT_TRUE(Debug::Contains("RequestInterstitialAd: int-unit"));
  EXPECT_TRUE(Debug::Contains("RequestRewardAd: reward-unit"));

  int rewards = 0;
  ads->ShowRewardAd([&] { ++rewards; });
  ASSERT_TRUE(AdNetwork::FullScreen());
  EXPECT_EQ(AdNetwork::FullScreen()->format, AdFormat::Rewarded);
  WatchToTheEnd();
  EXPECT_EQ(rewards, 1);

  int closes = 0;
  ads->ShowInterstitialAd([&] { ++closes; });
  RunFor(3.1f);  // past the close control
  ASSERT_TRUE(AdNetwork::CloseFullScreenAd());
  // The frame after the close lets the report reach the service, which then runs the callback.
  Step();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(Debug::Contains("Interstitial ad full screen content closed."));
}

TEST_F(AdsManagerTest, NoNetworkAtItsStartMeansNoAdForTheWholeRun) {
  SetDevice(NetworkReachability::NotReachable, 4096);
  // The service asks the device about its network once, at its start. The network that comes back
  // afterwards does not make it initialize, so both full-screen requests below are refused and
  // their callbacks dropped.
  AdsManager* ads = MakeAds();
  RunFor(1);
  SetDevice(NetworkReachability::ReachableViaLocalAreaNetwork, 4096);
  RunFor(3);
  int calls = 0;
  ads->ShowRewardAd([&] { ++calls; });
  ads->ShowInterstitialAd([&] { ++calls; });
  // A banner request checks the device afresh and finds the network back, which explains the
  // single load expected below.
  ads->ShowBannerAd(AdsManager::BannerStyle::Banner, AdPosition::Bottom);
  RunFor(1);
  EXPECT_EQ(AdNetwork::initializeCalls(), 0);
  EXPECT_TRUE(AdNetwork::raiseAdEventsOnMainThread()) << "set before the device is asked";
  EXPECT_TRUE(AdNetwork::Loads().size() == 1 && AdNetwork::Loads()[0].format == AdFormat::Banner)
      << "only the banner, which asks the device again, is tried";
  EXPECT_FALSE(AdNetwork::FullScreen());
  EXPECT_EQ(calls, 0);
}

TEST_F(AdsManagerTest, TheDeviceQualifiesWithAnyNetworkAndMoreThanTheMinimumMemory) {
  // The memory limit is exclusive: 1024 MB is refused and 1025 MB is served. The last case has
  // plenty of memory but no network, so both conditions are needed.
  struct Case {
    NetworkReachability reach;
    int memoryMb;
    bool served;
  } cases[] = {
      {NetworkReachability::ReachableViaLocalAreaNetwork, 1024, false},
      {NetworkReachability::ReachableViaLocalAreaNetwork, 1025, true},
      {NetworkReachability::ReachableViaCarrierDataNetwork, 1025, true},
      {NetworkReachability::NotReachable, 8192, false},
  };
  for (const Case& c : cases) {
    // Each case needs a new service, since the device is judged at the start. The reset comes
    // first and the device is set before MakeAds, or the service would see the values of the
    // previous case.
    Engine::Reset();
    ConfigureAds({});
    SetDevice(c.reach, c.memoryMb);
    AdsManager* ads = MakeAds();
    RunFor(2);
    EXPECT_EQ(AdNetwork::initializeCalls(), c.served ? 1 : 0) << c.memoryMb << " MB";
    EXPECT_EQ(ads->IsIntAdLoaded(), c.served) << c.memoryMb << " MB";
  }
}

TEST_F(AdsManagerTest, TestAdsUseTheTestUnitsButAnEmptyRewardIdStillMeansNoRewardedAd) {
  AdsManager::AdUnits units = Units();
  units.testAds = true;
  // Test mode replaces the interstitial id, so clearing it does no harm. The reward id is still
  // looked at, and an empty one switches the format off even in test mode.
  units.intId.clear();
  units.rewardId.clear();
  AdsManager* ads = MakeAds(units);
  ASSERT_TRUE(RunUntil([&] { return ads->IsIntAdLoaded(); }));
  // The extra two seconds give a rewarded load time to show up, so a count of one means that none
  // was requested.
  RunFor(2);
  ASSERT_EQ(AdNetwork::Loads().size(), 1u);
  EXPECT_EQ(AdNetwork::Loads()[0].unit, AdsManager::TestInterstitialUnit());
  int rewards = 0;
  ads->ShowRewardAd([&] { ++rewards; });
  EXPECT_FALSE(AdNetwork::FullScreen());
  EXPECT_FALSE(ads->IsRewardAdLoaded());

  ads->ShowBannerAd(AdsManager::BannerStyle::Banner);
  EXPECT_EQ(AdNetwork::Banners().at(0).unit, AdsManager::TestBannerUnit());
}

TEST_F(AdsManagerTest, AnExpiredRewardedAdIsRequestedAnewAndItsCallbackDropped) {
  ConfigureAds({"rewarded.expiry=1"});
  AdsManager* ads = MakeAds();
  ASSERT_TRUE(RunUntil([&] { return ads->IsRewardAdLoaded(); }));
  // With an expiry of 1 second, 1.1 seconds are enough to make the loaded ad unusable without
  // showing it.
  RunFor(1.1f);
  ASSERT_FALSE(ads->IsRewardAdLoaded());

  int dropped = 0;
  // The show finds an expired ad, asks for another and forgets the callback. It is not kept for
  // the replacement: when that one is watched, only the second callback runs.
  ads->ShowRewardAd([&] { ++dropped; });
  EXPECT_FALSE(AdNetwork::FullScreen());
  EXPECT_EQ(LoadsOf(AdFormat::Rewarded), 2) << "the expired ad is replaced at once";
  ASSERT_TRUE(RunUntil([&] { return ads->IsRewardAdLoaded(); }));

  int rewards = 0;
  ads->ShowRewardAd([&] { ++rewards; });
  WatchToTheEnd();
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(dropped, 0);
}

TEST_F(AdsManagerTest, ARewardedAdClosedBeforeItsRewardRunsNothingAndReloadsAfterTheRewardReloadTime) {
  AdsManager* ads = MakeAds();
  ASSERT_TRUE(RunUntil([&] { return ads->IsRewardAdLoaded(); }));
  int rewards = 0;
  ads->ShowRewardAd([&] { ++rewards; });
  RunFor(5.1f);  // the close control shows after 5 s of a 15 s video
  // The close is allowed after 5 seconds, but the reward is due only at the end of the 15-second
  // video, so the callback must be dropped here.
  ASSERT_TRUE(AdNetwork::CloseFullScreenAd());
  Step();
  EXPECT_TRUE(Debug::Contains("Rewarded ad full screen content closed."));

  const int before = LoadsOf(AdFormat::Rewarded);
  // The reload time is 3 seconds. The step above and these 2.9 seconds stay just under it, and the
  // next 0.2 seconds pass it, so exactly one load is added.
  RunFor(2.9f);
  EXPECT_EQ(LoadsOf(AdFormat::Rewarded), before);
  RunFor(0.2f);
  EXPECT_EQ(LoadsOf(AdFormat::Rewarded), before + 1);
  // Twenty seconds is longer than the whole video, so a callback that was still pending would have
  // had time to run.
  RunFor(20);
  EXPECT_EQ(rewards, 0);
}

TEST_F(AdsManagerTest, AFailedOpenRunsNoCallbackAndSchedulesNoReload) {
  ConfigureAds({"open_fail=1", "open_error=screen busy"});
  AdsManager* ads = MakeAds();
  ASSERT_TRUE(RunUntil([&] { return BothLoaded(ads); }));
  int calls = 0;
  ads->ShowInterstitialAd([&] { ++calls; });
  ads->ShowRewardAd([&] { ++calls; });
  // The count is taken after both failed shows, so any growth during the wait could only come from
  // a scheduled reload.
  const size_t loads = AdNetwork::Loads().size();
  RunFor(10);  // well past both reload times
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(AdNetwork::Loads().size(), loads);
  EXPECT_TRUE(Debug::Contains("Interstitial ad failed to open full screen content with error : screen busy"));
  EXPECT_TRUE(Debug::Contains("Rewarded ad failed to open full screen content with error : screen busy"));

  // The next press finds the used ad and asks for a new one; the old callback stays gone.
  ConfigureAds({});
  ads->ShowInterstitialAd([&] { ++calls; });
  ASSERT_TRUE(RunUntil([&] { return ads->IsIntAdLoaded(); }));
  // The ad is shown without a callback. If the service had kept the one from the press that only
  // triggered the load, watching this ad would run it.
  ads->ShowInterstitialAd(nullptr);
  WatchToTheEnd();
  EXPECT_EQ(calls, 0);
}

TEST_F(AdsManagerTest, EveryCallbackRunsAtMostOnceEvenWhenTheNetworkReportsACloseTwice) {
  ConfigureAds({"close_reports=2"});
  AdsManager* ads = MakeAds();
  ASSERT_TRUE(RunUntil([&] { return BothLoaded(ads); }));
  int closes = 0, rewards = 0;
  ads->ShowInterstitialAd([&] { ++closes; });
  WatchToTheEnd();
  ads->ShowRewardAd([&] { ++rewards; });
  WatchToTheEnd();
  RunFor(3.5f);  // past both reload times
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(rewards, 1);
  // Two loads are the first one and a single reload. If the second close report were handled like
  // the first, there would be three.
  EXPECT_EQ(LoadsOf(AdFormat::Interstitial), 2) << "one reload per close, not per report";
  EXPECT_EQ(LoadsOf(AdFormat::Rewarded), 2);
  EXPECT_EQ(Debug::Count("Interstitial ad full screen content closed."), 1u);
}

TEST_F(AdsManagerTest, AdsPlayInRealTimeWhileReloadsWaitForGameTime) {
  AdsManager* ads = MakeAds();
  ASSERT_TRUE(RunUntil([&] { return ads->IsRewardAdLoaded(); }));
  // Only game time stops. The video runs on real time, so its reward still arrives after 15
  // seconds.
  Time::timeScale = 0;
  int rewards = 0;
  ads->ShowRewardAd([&] { ++rewards; });
  RunFor(15.1f);
  EXPECT_EQ(rewards, 1) << "the revive video plays while the game is paused";
  AdNetwork::CloseFullScreenAd();
  const int loads = LoadsOf(AdFormat::Rewarded);
  // The reload timer counts game time, so ten real seconds add nothing to it. Once the time scale
  // is back at 1, the full 3 seconds still have to pass.
  RunFor(10);
  EXPECT_EQ(LoadsOf(AdFormat::Rewarded), loads) << "no reload while the game stands still";
  Time::timeScale = 1;
  RunFor(3.1f);
  EXPECT_EQ(LoadsOf(AdFormat::Rewarded), loads + 1);
}

TEST_F(AdsManagerTest, TwoBannersStayAndDestroyTakesOnlyTheSecond) {
  AdsManager* ads = MakeAds();
  RunFor(0.5f);
  ads->ShowBannerAd(AdsManager::BannerStyle::Banner, AdPosition::Top);
  // The service keeps a handle to the latest banner only. The first stays on screen, but Hide and
  // Destroy no longer reach it.
  ads->ShowBannerAd(AdsManager::BannerStyle::MediumRectangle, AdPosition::Bottom);
  EXPECT_TRUE(Debug::Contains("RequestBanner: banner-unit"));
  RunFor(0.3f);
  auto banners = AdNetwork::Banners();
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_TRUE(banners[0].visible && banners[1].visible);
  EXPECT_EQ(banners[1].size, AdSize::MediumRectangle());

  ads->HideBannerAd();
  EXPECT_TRUE(AdNetwork::Banners()[0].visible);
  EXPECT_FALSE(AdNetwork::Banners()[1].visible);
  ads->DestroyBannerAd();
  banners = AdNetwork::Banners();
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].size, AdSize::Standard());
  EXPECT_EQ(banners[0].position, AdPosition::Top);
  // With its handle already gone, a second destroy does nothing and does not fall back to the
  // older banner.
  ads->DestroyBannerAd();
  EXPECT_EQ(AdNetwork::Banners().size(), 1u) << "the first banner is no longer the service's to destroy";

  // This banner becomes the service's own, so there are two again. Destroying the service removes
  // it and leaves the top banner alone.
  ads->ShowBannerAd(AdsManager::BannerStyle::SmartBanner);
  EXPECT_EQ(AdNetwork::Banners().back().size, AdSize::FullWidthAdaptive());
  Object::Destroy(ads->gameObject());
  Step();
  EXPECT_EQ(AdNetwork::Banners().size(), 1u) << "a destroyed service takes its banner with it";
}

TEST_F(AdsManagerTest, LateLoadsNeverReachASupersededSlotOrADestroyedService) {
  AdsManager* ads = MakeAds();
  ASSERT_TRUE(RunUntil([&] { return ads->IsIntAdLoaded(); }));
  // The latency is read when a request is made, so changing it between the two calls makes them
  // finish in reverse order: the second after 0.1 seconds, the first after 1.
  ConfigureAds({"interstitial.load_latency=1"});
  ads->RequestInterstitialAd();  // slow
  ConfigureAds({"interstitial.load_latency=0.1"});
  ads->RequestInterstitialAd();  // fast, and the latest
  RunFor(0.2f);
  ASSERT_TRUE(ads->IsIntAdLoaded());
  const uint64_t latest = ads->_adInterstitial.id();
  // Together with the 0.2 seconds before, 1.4 seconds have passed, so the slow load has finished.
  // An unchanged id shows that its result was discarded.
  RunFor(1.2f);
  EXPECT_EQ(ads->_adInterstitial.id(), latest) << "the slow, older load must not replace the newer ad";

  // This load is still under way when the service is destroyed, and the second that follows is
  // long enough for it to complete.
  ads->RequestInterstitialAd();
  Object::Destroy(ads->gameObject());
  RunFor(1);  // the completion finds no service; nothing may touch it
  EXPECT_FALSE(FindObjectOfType<AdsManager>());
}

}  // namespace

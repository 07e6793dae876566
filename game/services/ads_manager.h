#pragma once
// The game's ad service. It initialises the ad network once, at its start, when the device
// qualifies (some internet reachability and more than `minMemory` MB), keeps one interstitial and
// one rewarded ad loaded, and shows them on request.
//
// Callbacks run at most once: a rewarded ad's when the player has earned the reward, an
// interstitial's when it is closed. A request that cannot be served (no network, too little
// memory, nothing loaded, not showable) returns quietly and runs nothing; callers show nothing
// and the player may press again. A callback may outlive the caller's objects: capture handles,
// not raw pointers.
//
// Reload delays count game time, so no new ad is requested while the game stands at time scale 0;
// the ads themselves play in real time.

#include <functional>
#include <memory>
#include <string>

#include "platform/ads/ad_network.h"
#include "platform/core/describe.h"
#include "services/singleton.h"

class AdsManager : public Singleton<AdsManager> {
  ENGINE_COMPONENT(AdsManager)
 public:
  struct AdUnits {
    ENGINE_STRUCT(AdUnits)
    std::string bannerId;
    std::string intId;
    std::string rewardId;
    float intReloadTime = 0.f;
    float rewardReloadTime = 0.f;
    bool debugging = false;
    bool testAds = false;
  };

  enum class BannerStyle { Banner = 0, MediumRectangle = 1, SmartBanner = 2 };

  AdUnits adUnits{};
  engine::InterstitialAd _adInterstitial{};
  engine::RewardedAd _adReward{};
  engine::BannerView _adBanner{};
  int minMemory = 1024;
  std::function<void()> _intAdCallback{};

  // The test units used when adUnits.testAds is on: the network's published ones.
  static const std::string& TestBannerUnit() { return engine::AdNetwork::TestUnit(engine::AdFormat::Banner); }
  static const std::string& TestInterstitialUnit() {
    return engine::AdNetwork::TestUnit(engine::AdFormat::Interstitial);
  }
  static const std::string& TestRewardedUnit() { return engine::AdNetwork::TestUnit(engine::AdFormat::Rewarded); }

  void ShowRewardAd(std::function<void()> callback);
  void ShowRewardAd() { ShowRewardAd(nullptr); }
  void ShowInterstitialAd(std::function<void()> callback);
  void ShowInterstitialAd() { ShowInterstitialAd(nullptr); }
  void ShowBannerAd(BannerStyle style, engine::AdPosition position);
  // At the bottom of the screen, for buttons and event lists.
  void ShowBannerAd(BannerStyle style) { ShowBannerAd(style, engine::AdPosition::Bottom); }
  void HideBannerAd();
  void DestroyBannerAd();
  bool IsIntAdLoaded() const;
  bool IsRewardAdLoaded() const;

  // Run by name after a delay; not for callers.
  void LoadAds();
  void RequestInterstitialAd();
  void RequestRewardAd();

  void Start() override;
  void OnDestroy() override;

 private:
  bool IsNetworkAvailable() const;
  bool IsDeviceEligible() const;
  bool CanShowAds() const { return IsNetworkAvailable() && IsDeviceEligible(); }
  void InitAds();
  void DestroyInterstitialAd();
  void DebugMsg(const std::string& msg) const;
  void DebugMsgError(const std::string& msg) const;

  // Each request counts up; a completion of an older request than the latest is discarded, so a
  // slot never holds a superseded ad.
  uint64_t intRequest_ = 0;
  uint64_t rewardRequest_ = 0;
};

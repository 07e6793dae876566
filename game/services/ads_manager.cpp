/*
 * Loads, shows and reloads interstitial and rewarded ads through the ad network, and puts up
 * banners on request. Start leads to InitAds, whose completion runs LoadAds; that requests the
 * interstitial at once and the rewarded ad shortly after. A successful load fills its slot and
 * attaches handlers, and closing the shown ad schedules the next request, so load, show and close
 * form a loop. Requests and shows first check network and memory through CanShowAds. Completions
 * hold a Ref to the service and test it, because they can arrive after it is destroyed.
 */
#include "services/ads_manager.h"

#include "platform/core/debug.h"
#include "platform/core/run_statics.h"
#include "platform/device/device.h"

using namespace engine;

ENGINE_RUN_STATIC(AdsManager::InstanceSlot());

ENGINE_DESCRIBE_STRUCT(AdsManager::AdUnits) {
  d.Field("bannerId", &AdsManager::AdUnits::bannerId);
  d.Field("intId", &AdsManager::AdUnits::intId);
  d.Field("rewardId", &AdsManager::AdUnits::rewardId);
  d.Field("intReloadTime", &AdsManager::AdUnits::intReloadTime);
  d.Field("rewardReloadTime", &AdsManager::AdUnits::rewardReloadTime);
  d.Field("debugging", &AdsManager::AdUnits::debugging);
  d.Field("testAds", &AdsManager::AdUnits::testAds);
}

ENGINE_DESCRIBE(AdsManager, Singleton<AdsManager>) {
  d.Field("adUnits", &AdsManager::adUnits);
  d.Field("_adInterstitial", &AdsManager::_adInterstitial);
  d.Field("_adReward", &AdsManager::_adReward);
  d.Field("_adBanner", &AdsManager::_adBanner);
  d.Field("minMemory", &AdsManager::minMemory);
  d.Field("_intAdCallback", &AdsManager::_intAdCallback);
  // The cast picks the overload without a callback; the bare name would be ambiguous.
  d.Op("ShowRewardAd", static_cast<void (AdsManager::*)()>(&AdsManager::ShowRewardAd));
  d.Op("ShowInterstitialAd", static_cast<void (AdsManager::*)()>(&AdsManager::ShowInterstitialAd));
  d.Op("ShowBannerAd", static_cast<void (AdsManager::*)(AdsManager::BannerStyle)>(&AdsManager::ShowBannerAd));
  d.Op("HideBannerAd", &AdsManager::HideBannerAd);
  d.Op("DestroyBannerAd", &AdsManager::DestroyBannerAd);
  d.Op("LoadAds", &AdsManager::LoadAds);
  // This name and RequestRewardAd also appear as strings in the Invoke calls below, so a rename
  // has to cover both places.
  d.Op("RequestInterstitialAd", &AdsManager::RequestInterstitialAd);
  d.Op("RequestRewardAd", &AdsManager::RequestRewardAd);
}

bool AdsManager::IsNetworkAvailable() const {
  return Device::internetReachability() != NetworkReachability::NotReachable;
}

// The limit itself does not qualify: with minMemory at 1024, a device reporting 1024 is refused
// and one reporting 1025 passes.
bool AdsManager::IsDeviceEligible() const { return Device::systemMemorySize() > minMemory; }

void AdsManager::DebugMsg(const std::string& msg) const {
  if (adUnits.debugging) Debug::Log(msg);
}

void AdsManager::DebugMsgError(const std::string& msg) const {
  if (adUnits.debugging) Debug::LogError(msg);
}

void AdsManager::Start() {
  if (!IsRegistered()) return;  // a duplicate on its way out
  InitAds();
}

void AdsManager::InitAds() {
  AdNetwork::SetRaiseAdEventsOnMainThread(true);
  if (!CanShowAds()) return;
  AdNetwork::SetRequestConfiguration({.childDirectedTreatment = ChildDirectedTreatment::Unset});
  Ref<AdsManager> self = this;
  AdNetwork::Initialize([self](const InitializationStatus&) {
    AdNetwork::RunOnNextUpdate([self] {
      if (self) self->LoadAds();
    });
  });
}

void AdsManager::LoadAds() {
  DebugMsg("LoadAds");
  RequestInterstitialAd();
  if (!adUnits.rewardId.empty()) Invoke("RequestRewardAd", 0.5f);
}

void AdsManager::RequestInterstitialAd() {
  if (!CanShowAds()) return;
  const std::string unit = adUnits.testAds ? TestInterstitialUnit() : adUnits.intId;
  DebugMsg("RequestInterstitialAd: " + unit);
  if (unit.empty()) return;
  // The held ad goes before the new load begins, so IsIntAdLoaded is false until the load
  // succeeds.
  DestroyInterstitialAd();
  Ref<AdsManager> self = this;
  // If request 4 is still loading when request 5 starts, the completion of 4 finds intRequest_ at
  // 5 and destroys its ad, while the completion of 5 matches and fills the slot.
  const uint64_t request = ++intRequest_;
  InterstitialAd::Load(unit, AdRequest{}, [self, request](InterstitialAd ad, std::optional<AdError> error) {
    if (!self || request != self->intRequest_) {
      ad.Destroy();  // superseded or orphaned: nobody will show it
      return;
    }
    if (!ad || error) {
      self->DebugMsg("interstitial ad failed to load an ad with error : " + (error ? error->message : std::string{}));
      return;
    }
    self->_adInterstitial = ad;
    // A faulty network may report one close more than once; only the first counts.
    auto closed = std::make_shared<bool>(false);
    ad.OnAdFullScreenContentClosed([self, closed] {
      if (*closed || !self) return;
      *closed = true;
      // The member is emptied before the callback runs, so a callback that shows another
      // interstitial can store a new one without having it wiped afterwards.
      if (auto callback = std::exchange(self->_intAdCallback, nullptr)) callback();
      // Tested again because the callback may have destroyed the service, for instance by changing
      // the scene.
      if (!self) return;
      self->Invoke("RequestInterstitialAd", self->adUnits.intReloadTime);
      self->DebugMsg("Interstitial ad full screen content closed.");
    });
    ad.OnAdFullScreenContentFailed([self](const AdError& e) {
      if (!self) return;
      self->_intAdCallback = nullptr;  // this show is over; its callback must never run later
      self->DebugMsgError("Interstitial ad failed to open full screen content with error : " + e.message);
    });
  });
}

void AdsManager::RequestRewardAd() {
  if (!CanShowAds()) return;
  const std::string unit = adUnits.testAds ? TestRewardedUnit() : adUnits.rewardId;
  DebugMsg("RequestRewardAd: " + unit);
  if (unit.empty()) return;
  if (_adReward) {
    _adReward.Destroy();
    _adReward = {};
  }
  Ref<AdsManager> self = this;
  // Counted separately from interstitials, so a request of one kind does not make a pending load
  // of the other kind stale.
  const uint64_t request = ++rewardRequest_;
  RewardedAd::Load(unit, AdRequest{}, [self, request](RewardedAd ad, std::optional<AdError> error) {
    if (!self || request != self->rewardRequest_) {
      ad.Destroy();
      return;
    }
    if (!ad || error) {
      self->DebugMsg("Rewarded ad failed to load an ad with error : " + (error ? error->message : std::string{}));
      return;
    }
    self->_adReward = ad;
    auto closed = std::make_shared<bool>(false);
    // Closing only schedules the reload. The caller's callback belongs to the reward report in
    // ShowRewardAd, so closing the ad without earning the reward does not run it.
    ad.OnAdFullScreenContentClosed([self, closed] {
      if (*closed || !self) return;
      *closed = true;
      self->Invoke("RequestRewardAd", self->adUnits.rewardReloadTime);
      self->DebugMsg("Rewarded ad full screen content closed.");
    });
    ad.OnAdFullScreenContentFailed([self](const AdError& e) {
      if (self) self->DebugMsgError("Rewarded ad failed to open full screen content with error : " + e.message);
    });
  });
}

void AdsManager::ShowInterstitialAd(std::function<void()> callback) {
  if (!CanShowAds()) return;
  DebugMsg("ShowInterstitialAd");
  if (!_adInterstitial) return;
  // An ad that is held but can no longer be shown is replaced by a fresh request. This call shows
  // nothing and drops its callback; a later call can use the new ad.
  if (!_adInterstitial.CanShowAd()) {
    RequestInterstitialAd();
    return;
  }
  // Kept in a member because the close handler was attached at load time, before this callback was
  // known. It must be stored before Show, and only here, so a refused show leaves an earlier
  // callback in place.
  _intAdCallback = std::move(callback);
  _adInterstitial.Show();
}

void AdsManager::ShowRewardAd(std::function<void()> callback) {
  // The shared holder lets the reward handler empty the callback as it takes it, so a reward
  // reported twice runs it once. An empty callback is allowed and runs nothing.
  auto held = std::make_shared<std::function<void()>>(std::move(callback));
  if (!CanShowAds()) return;
  DebugMsg("ShowRewardAd");
  if (!_adReward) return;
  if (!_adReward.CanShowAd()) {
    RequestRewardAd();
    return;
  }
  _adReward.Show([held](const AdReward&) {
    if (auto run = std::exchange(*held, nullptr)) run();
  });
}

void AdsManager::ShowBannerAd(BannerStyle style, AdPosition position) {
  if (!CanShowAds()) return;
  const std::string unit = adUnits.testAds ? TestBannerUnit() : adUnits.bannerId;
  DebugMsg("RequestBanner: " + unit);
  // SmartBanner takes the full-width adaptive size and MediumRectangle its own; Banner, like any
  // other value, falls to the standard size.
  AdSize size = style == BannerStyle::SmartBanner       ? AdSize::FullWidthAdaptive()
                : style == BannerStyle::MediumRectangle ? AdSize::MediumRectangle()
                                                        : AdSize::Standard();
  // A banner held before stays on screen: only the newest one is this service's to hide or destroy.
  _adBanner = BannerView(unit, size, position);
  _adBanner.LoadAd(AdRequest{});
}

void AdsManager::HideBannerAd() {
  if (_adBanner) _adBanner.Hide();
}

void AdsManager::DestroyBannerAd() {
  if (_adBanner) _adBanner.Destroy();
  // Clearing the handle makes a repeated destroy, or a later hide, do nothing.
  _adBanner = {};
}

void AdsManager::DestroyInterstitialAd() {
  if (_adInterstitial) _adInterstitial.Destroy();
  _adInterstitial = {};
}

// Holding an ad is not enough, since one that is held may no longer be showable.
bool AdsManager::IsIntAdLoaded() const { return _adInterstitial && _adInterstitial.CanShowAd(); }
bool AdsManager::IsRewardAdLoaded() const { return _adReward && _adReward.CanShowAd(); }

void AdsManager::OnDestroy() {
  DestroyBannerAd();
  DestroyInterstitialAd();
  Singleton<AdsManager>::OnDestroy();
}

#pragma once
// The in-process house-ad network: interstitial, rewarded and banner ads that load, expire, show
// and fail as a real network's do, driven by AdNetworkConfig so every path can be produced.
//
// Contracts:
//  - Nothing loads before Initialize has completed: such a load fails with an error that says so.
//  - Every event (initialisation done, load done, reward, closed, failed to open) and every action
//    given to RunOnNextUpdate runs on the main thread inside the frame, at the input step of a
//    frame after the one in which it became due. None runs inside the call that caused it.
//  - The network counts real time (Time::unscaledDeltaTime): ads load, play and close while the
//    game stands at time scale 0.
//  - A loaded full-screen ad can be shown once, before it expires. A show that cannot happen
//    raises "failed to open", never "closed". Only one full-screen ad shows at a time.
//  - A rewarded ad pays only when it plays to its end; it then waits for its close (or closes by
//    itself with `autoplay`). Closing it earlier forfeits the reward.
//  - The handles below are light values that name an ad held by the network. A destroyed ad
//    raises nothing more; a handle to it reads as false.
//  - Everything is cleared when the world resets, the configuration included.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/ad_config.h"
#include "platform/core/describe.h"
#include "platform/core/math.h"

namespace engine {

struct AdError {
  std::string message;
};

// Targeting options of a load. The house network serves every request alike.
struct AdRequest {
  std::vector<std::string> keywords;
};

enum class ChildDirectedTreatment { Unset, ChildDirected, NotChildDirected };

struct RequestConfiguration {
  ChildDirectedTreatment childDirectedTreatment = ChildDirectedTreatment::Unset;
};

struct InitializationStatus {
  bool ready = true;
};

struct AdReward {
  std::string type = "coins";
  double amount = 1;
};

struct AdSize {
  int width = 320;
  int height = 50;
  bool operator==(const AdSize&) const = default;
  static AdSize Standard() { return {320, 50}; }
  static AdSize MediumRectangle() { return {300, 250}; }
  // As wide as the screen, with a height that suits the screen's orientation (Input::screenSize).
  static AdSize FullWidthAdaptive();
};

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

// What a full-screen ad handle shares: the ad it names and its two events.
class FullScreenAd {
 public:
  // True while the network still holds the ad (it was loaded and not destroyed).
  explicit operator bool() const;
  // Loaded, not yet shown, not expired.
  bool CanShowAd() const;
  void Destroy();
  // Adds a handler; every handler runs for every report of the event.
  void OnAdFullScreenContentClosed(std::function<void()> handler);
  void OnAdFullScreenContentFailed(std::function<void(const AdError&)> handler);
  uint64_t id() const { return id_; }
  std::string unit() const;
  // "none", "ready", "expired", "showing", "shown", "failed to open"
  std::string StateName() const;

 protected:
  FullScreenAd() = default;
  explicit FullScreenAd(uint64_t id) : id_(id) {}
  uint64_t id_ = 0;
};

class InterstitialAd : public FullScreenAd {
 public:
  using LoadCallback = std::function<void(InterstitialAd ad, std::optional<AdError> error)>;
  InterstitialAd() = default;
  // Completes after the configured latency with an ad, or with an empty handle and an error.
  static void Load(const std::string& unit, const AdRequest& request, LoadCallback done);
  void Show();

 private:
  friend class AdNetwork;
  explicit InterstitialAd(uint64_t id) : FullScreenAd(id) {}
};

class RewardedAd : public FullScreenAd {
 public:
  using LoadCallback = std::function<void(RewardedAd ad, std::optional<AdError> error)>;
  RewardedAd() = default;
  static void Load(const std::string& unit, const AdRequest& request, LoadCallback done);
  // `onReward` runs when the ad has played to its end.
  void Show(std::function<void(const AdReward&)> onReward);

 private:
  friend class AdNetwork;
  explicit RewardedAd(uint64_t id) : FullScreenAd(id) {}
};

// A banner: placed on creation, shown once loaded, until hidden or destroyed. A banner that is
// never destroyed stays on screen for the rest of the run.
class BannerView {
 public:
  BannerView() = default;
  BannerView(const std::string& unit, AdSize size, AdPosition position);
  explicit operator bool() const;
  void LoadAd(const AdRequest& request);
  void Hide();
  void Show();
  void Destroy();
  uint64_t id() const { return id_; }

 private:
  uint64_t id_ = 0;
};

// The full-screen ad on screen, for the front end and tests.
struct FullScreenAdView {
  uint64_t adId = 0;
  AdFormat format = AdFormat::Interstitial;
  std::string unit;
  float timeLeft = 0;  // playback seconds left
  float closeIn = 0;   // seconds until the close control shows; 0 once it shows
  bool canClose = false;
  bool ended = false;  // played to its end
  bool rewardEarned = false;
};

struct BannerInfo {
  uint64_t id = 0;
  std::string unit;
  AdSize size;
  AdPosition position = AdPosition::Bottom;
  enum class State { Created, Loading, Loaded, Failed } state = State::Created;
  bool visible = false;  // drawn: loaded and not hidden
  std::string error;     // why the load failed
  Rect screenRect;       // in screen pixels, top-left origin
};

struct AdLoadRecord {
  AdFormat format = AdFormat::Interstitial;
  std::string unit;
  double time = 0;  // the network's clock (real seconds)
};

class AdNetwork {
 public:
  // Configuration. Set after the world reset that starts a run.
  static void Configure(const AdNetworkConfig& config);
  static const AdNetworkConfig& config();

  // Recorded as asked. The house network has no thread of its own, so its events always arrive
  // on the main thread, whatever this flag says.
  static void SetRaiseAdEventsOnMainThread(bool value);
  static bool raiseAdEventsOnMainThread();
  static void SetRequestConfiguration(const RequestConfiguration& c);
  static const RequestConfiguration& requestConfiguration();

  static void Initialize(std::function<void(const InitializationStatus&)> done);
  static bool initialized();
  static int initializeCalls();
  static void RunOnNextUpdate(std::function<void()> action);

  // The test units the network publishes, one per format. Any non-empty unit serves; these are
  // the ones a build uses while it is being tested.
  static const std::string& TestUnit(AdFormat format);

  // The player's side of the full-screen ad.
  static std::optional<FullScreenAdView> FullScreen();
  // Presses the close control. False, saying why, when no ad shows or its control is not shown
  // yet.
  static bool CloseFullScreenAd(std::string* why = nullptr);
  // Lets the shown ad play to its end now (a rewarded ad then pays); it then waits for its close.
  static bool FinishFullScreenAd(std::string* why = nullptr);

  static std::vector<BannerInfo> Banners();
  // Every load asked for, in order (banners included).
  static const std::vector<AdLoadRecord>& Loads();
  static double clock();

  // The frame loop's input step calls it with the frame's real time.
  static void Tick(float realDeltaTime);
  static void Reset();
};

// Ad handles in component fields: written as the ad's state; a scene can only leave them empty.
template <class T>
  requires std::is_base_of_v<FullScreenAd, T> || std::is_same_v<T, BannerView>
struct Codec<T> {
  static const char* Name() { return "ad"; }
  static void Write(const T& v, Json& out, RefWriter&) {
    if (!v) {
      jsonio::SetNull(out);
      return;
    }
    jsonio::SetObject(out);
    jsonio::SetUInt(jsonio::Member(out, "id"), v.id());
    if constexpr (std::is_base_of_v<FullScreenAd, T>) {
      jsonio::SetString(jsonio::Member(out, "unit"), v.unit());
      jsonio::SetString(jsonio::Member(out, "state"), v.StateName());
    }
  }
  static bool Read(T& v, const Json& j, FieldReader& r) {
    if (!jsonio::IsNull(j)) {
      r.Error("an ad is loaded while the game runs; leave this field out or null");
      return false;
    }
    v = T{};
    return true;
  }
};

// Callbacks in fields: written as whether one is set; a scene can only leave them empty.
template <>
struct Codec<std::function<void()>> {
  static const char* Name() { return "callback"; }
  static void Write(const std::function<void()>& v, Json& out, RefWriter&) { jsonio::SetBool(out, bool(v)); }
  static bool Read(std::function<void()>& v, const Json& j, FieldReader& r) {
    if (!jsonio::IsNull(j) && !(jsonio::IsBool(j) && !jsonio::GetBool(j))) {
      r.Error("a callback is set while the game runs; leave this field out, null or false");
      return false;
    }
    v = nullptr;
    return true;
  }
};

}  // namespace engine

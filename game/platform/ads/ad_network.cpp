/*
 * Simulates an ad network inside the process, on a clock that advances only in Tick. Handles carry
 * just an id; the ads and banners themselves live in one shared state and are looked up by that id
 * on each use. Loading, showing and closing change this state and queue their callbacks, and Tick
 * settles what is due and then delivers the queue, so callers are not called back from inside
 * their own request. Initialize must have completed by the time a load falls due, or that load
 * fails.
 */
#include "platform/ads/ad_network.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/input/input.h"

namespace engine {
namespace {

// An ad goes from Loading to LoadFailed or Ready, and from Ready to FailedToOpen or to Showing and
// then Shown. Expiry is not a state: a Ready ad is compared with the clock whenever it matters.
enum class AdState { Loading, LoadFailed, Ready, Showing, Shown, FailedToOpen };

struct FullScreenRecord {
  AdFormat format = AdFormat::Interstitial;
  std::string unit;
  AdState state = AdState::Loading;
  double loadDoneAt = 0;
  // Set when the load completes, and meaningful from then on.
  double expiresAt = 0;
  std::function<void(uint64_t id, std::optional<AdError> error)> loaded;
  std::vector<std::function<void()>> closedHandlers;
  std::vector<std::function<void(const AdError&)>> failedHandlers;
  std::function<void(const AdReward&)> rewardHandler;
};

// `hidden` is kept apart from the load state, so a Hide made while the banner is loading still
// holds once it has loaded.
struct BannerRecord {
  BannerInfo info;
  double loadDoneAt = 0;
  bool hidden = false;
};

// Playback of the one ad on screen. `ended` means it has played out; it stays up until it is
// closed.
struct Showing {
  uint64_t id = 0;
  float elapsed = 0;
  float duration = 0;
  float closeAfter = 0;
  bool ended = false;
  bool rewardEarned = false;
};

struct NetworkState {
  AdNetworkConfig config{};
  bool eventsOnMainThread = false;
  RequestConfiguration requestConfig{};
  // Seconds summed from Tick; every due time and expiry here is a point on this clock.
  double clock = 0;
  uint64_t rng = 1;
  // Starts at 1 because an id of 0 stands for no ad in handles and load completions.
  uint64_t nextId = 1;
  int initializeCalls = 0;
  bool initialized = false;
  std::vector<std::pair<double, std::function<void(const InitializationStatus&)>>> initPending;
  // Ordered by id, so loads that fall due in the same Tick draw their chances in the order they
  // were requested, which keeps a seeded run repeatable.
  std::map<uint64_t, FullScreenRecord> ads;
  std::map<uint64_t, BannerRecord> banners;
  std::optional<Showing> showing;
  std::vector<std::function<void()>> queue;  // delivered at the next Tick
  std::vector<AdLoadRecord> loads;
};

NetworkState& S() {
  static NetworkState s;
  return s;
}

// splitmix64: the network's own stream, so ads never disturb the game's random numbers.
uint64_t NextRandom() {
  uint64_t z = (S().rng += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A chance of 0 or 1 draws nothing, so certain outcomes leave the stream untouched.
bool Chance(float p) {
  if (p <= 0) return false;
  if (p >= 1) return true;
  // The top 53 bits, scaled by 2^-53, give a value from 0 up to but not including 1; a chance of
  // 0.25 succeeds for values below 0.25.
  return double(NextRandom() >> 11) * 0x1.0p-53 < double(p);
}

// Null once the ad is destroyed. The pointer lasts only until the record is erased, so queued
// callbacks capture the id and look the ad up again.
FullScreenRecord* Find(uint64_t id) {
  auto it = S().ads.find(id);
  return it == S().ads.end() ? nullptr : &it->second;
}

void RaiseFailed(uint64_t id, std::string message) {
  S().queue.push_back([id, message = std::move(message)] {
    FullScreenRecord* r = Find(id);
    if (!r) return;
    auto handlers = r->failedHandlers;  // a handler may subscribe or destroy
    AdError e{message};
    for (auto& h : handlers) h(e);
  });
}

// Queues one entry per report, each with its own lookup: if a handler destroys the ad on the first
// report, the later ones do nothing. The handlers are copied because one may add another or
// destroy the ad while they run.
void RaiseClosed(uint64_t id) {
  int reports = 1;
  if (FullScreenRecord* r = Find(id)) reports = S().config.For(r->format).closeReports;
  for (int i = 0; i < reports; ++i)
    S().queue.push_back([id] {
      FullScreenRecord* r = Find(id);
      if (!r) return;
      auto handlers = r->closedHandlers;
      for (auto& h : handlers) h();
    });
}

// Safe to repeat: `ended` lets the reward be queued once, whether playback ran out in Tick or was
// cut short by FinishFullScreenAd. Finishing a 15 s ad at 2 s moves elapsed to 15, so the time
// left reads 0.
void EndPlayback(Showing& s) {
  if (s.ended) return;
  s.ended = true;
  s.elapsed = std::max(s.elapsed, s.duration);
  FullScreenRecord* r = Find(s.id);
  if (!r || r->format != AdFormat::Rewarded) return;
  s.rewardEarned = true;
  uint64_t id = s.id;
  S().queue.push_back([id] {
    FullScreenRecord* rec = Find(id);
    if (!rec || !rec->rewardHandler) return;
    // Copied because the handler may destroy the ad, which would free the function while it runs.
    auto handler = rec->rewardHandler;
    handler(AdReward{});
  });
}

void CloseShowing() {
  NetworkState& st = S();
  if (!st.showing) return;
  // The id is taken before the reset, which ends the Showing object; a reference a caller holds to
  // it is invalid afterwards.
  uint64_t id = st.showing->id;
  st.showing.reset();
  if (FullScreenRecord* r = Find(id)) r->state = AdState::Shown;
  RaiseClosed(id);
}

// Only records the request and its due time: at clock 10 with a latency of 1 s it completes in the
// first Tick that reaches 11. Whether it is filled is decided then.
void StartLoad(AdFormat format, const std::string& unit, std::function<void(uint64_t, std::optional<AdError>)> done) {
  NetworkState& st = S();
  st.loads.push_back({format, unit, st.clock});
  uint64_t id = st.nextId++;
  FullScreenRecord r;
  r.format = format;
  r.unit = unit;
  r.loadDoneAt = st.clock + st.config.For(format).loadLatency;
  r.loaded = std::move(done);
  st.ads.emplace(id, std::move(r));
}

// A refused show leaves the ad's state alone and reports through the failed handlers at the next
// Tick, so a Ready ad refused because another is showing can be shown later. A failure to open
// uses the ad up.
void ShowAd(uint64_t id, std::function<void(const AdReward&)> onReward) {
  NetworkState& st = S();
  FullScreenRecord* r = Find(id);
  if (!r) {
    Debug::LogWarning("Ad network: Show on an ad that was destroyed; load a new one.");
    return;
  }
  std::string refusal;
  if (st.showing) refusal = "Another ad is already showing; show this one after that one closes.";
  else if (r->state == AdState::Loading || r->state == AdState::LoadFailed) refusal = "The ad is not loaded.";
  else if (r->state != AdState::Ready) refusal = "The ad was already shown; load a new one.";
  else if (st.clock >= r->expiresAt) refusal = "The ad has expired; load a new one.";
  if (!refusal.empty()) {
    RaiseFailed(id, refusal);
    return;
  }
  const AdFormatConfig& c = st.config.For(r->format);
  if (Chance(c.openFail)) {
    r->state = AdState::FailedToOpen;
    RaiseFailed(id, c.openError);
    return;
  }
  r->state = AdState::Showing;
  // Stored only once the ad has opened; a refused or failed show drops its reward callback.
  r->rewardHandler = std::move(onReward);
  Showing s;
  s.id = id;
  s.duration = c.duration;
  // Capped at the duration, so a 3 s ad with a close delay of 5 s can be closed at 3 s.
  s.closeAfter = std::min(c.closeAfter, c.duration);
  st.showing = s;
}

Rect BannerRect(const AdSize& size, AdPosition p) {
  float W = Input::screenSize.x, H = Input::screenSize.y;
  float w = float(size.width), h = float(size.height);
  // Coordinates start at the top left with y growing downwards: a 320 by 50 banner at Bottom on an
  // 800 by 600 screen lands at (240, 550).
  float cx = (W - w) / 2, right = W - w, bottom = H - h;
  switch (p) {
    case AdPosition::Top: return {cx, 0, w, h};
    case AdPosition::Bottom: return {cx, bottom, w, h};
    case AdPosition::TopLeft: return {0, 0, w, h};
    case AdPosition::TopRight: return {right, 0, w, h};
    case AdPosition::BottomLeft: return {0, bottom, w, h};
    case AdPosition::BottomRight: return {right, bottom, w, h};
    case AdPosition::Center: return {cx, (H - h) / 2, w, h};
  }
  return {cx, bottom, w, h};
}

struct AdNetworkSystem final : EngineSystem {
  // Unscaled time keeps ads running while the game's time scale is zero.
  void BeginFrame() override { AdNetwork::Tick(Time::unscaledDeltaTime); }
  void WorldReset() override { AdNetwork::Reset(); }
};

// The initialiser exists for its side effect: it registers the system during static
// initialisation, with no call from elsewhere.
[[maybe_unused]] const bool kRegistered = [] {
  static AdNetworkSystem system;
  Engine::AddSystem(&system);
  return true;
}();

}  // namespace

// --- sizes -----------------------------------------------------------------------------------

AdSize AdSize::FullWidthAdaptive() {
  int w = std::max(1, int(Input::screenSize.x));
  bool landscape = Input::screenSize.x > Input::screenSize.y;
  // Landscape takes 15% of the height, portrait 15% of the width: a height of 720 gives 108, cut
  // to 90, and a portrait width of 400 gives 60.
  int h = landscape ? std::clamp(int(std::lround(Input::screenSize.y * 0.15f)), 32, 90)
                    : std::clamp(int(std::lround(w * 0.15f)), 50, 90);
  return {w, h};
}

// --- full-screen handles ----------------------------------------------------------------------

FullScreenAd::operator bool() const { return id_ != 0 && Find(id_) != nullptr; }

bool FullScreenAd::CanShowAd() const {
  const FullScreenRecord* r = id_ ? Find(id_) : nullptr;
  return r && r->state == AdState::Ready && S().clock < r->expiresAt;
}

void FullScreenAd::Destroy() {
  if (!id_) return;
  NetworkState& st = S();
  if (st.showing && st.showing->id == id_) st.showing.reset();  // taken off screen, silently
  // Callbacks already queued for this ad then find no record, so a pending reward or close is
  // dropped as well. The handle keeps its id but tests false.
  st.ads.erase(id_);
}

void FullScreenAd::OnAdFullScreenContentClosed(std::function<void()> handler) {
  if (FullScreenRecord* r = id_ ? Find(id_) : nullptr) r->closedHandlers.push_back(std::move(handler));
}

void FullScreenAd::OnAdFullScreenContentFailed(std::function<void(const AdError&)> handler) {
  if (FullScreenRecord* r = id_ ? Find(id_) : nullptr) r->failedHandlers.push_back(std::move(handler));
}

std::string FullScreenAd::unit() const {
  const FullScreenRecord* r = id_ ? Find(id_) : nullptr;
  return r ? r->unit : std::string{};
}

std::string FullScreenAd::StateName() const {
  const FullScreenRecord* r = id_ ? Find(id_) : nullptr;
  if (!r) return "none";
  switch (r->state) {
    case AdState::Loading: return "loading";
    case AdState::LoadFailed: return "failed to load";
    case AdState::Ready: return S().clock < r->expiresAt ? "ready" : "expired";
    case AdState::Showing: return "showing";
    case AdState::Shown: return "shown";
    case AdState::FailedToOpen: return "failed to open";
  }
  return "none";
}

void InterstitialAd::Load(const std::string& unit, const AdRequest&, LoadCallback done) {
  // An id of 0 marks a failed load, and the callback then gets an empty handle along with the
  // error.
  StartLoad(AdFormat::Interstitial, unit, [done = std::move(done)](uint64_t id, std::optional<AdError> e) {
    if (done) done(id ? InterstitialAd(id) : InterstitialAd(), std::move(e));
  });
}

void InterstitialAd::Show() { ShowAd(id_, {}); }

void RewardedAd::Load(const std::string& unit, const AdRequest&, LoadCallback done) {
  StartLoad(AdFormat::Rewarded, unit, [done = std::move(done)](uint64_t id, std::optional<AdError> e) {
    if (done) done(id ? RewardedAd(id) : RewardedAd(), std::move(e));
  });
}

void RewardedAd::Show(std::function<void(const AdReward&)> onReward) { ShowAd(id_, std::move(onReward)); }

// --- banners ---------------------------------------------------------------------------------

BannerView::BannerView(const std::string& unit, AdSize size, AdPosition position) {
  // Creating the view only registers it; nothing is requested until LoadAd.
  NetworkState& st = S();
  id_ = st.nextId++;
  BannerRecord r;
  r.info.id = id_;
  r.info.unit = unit;
  r.info.size = size;
  r.info.position = position;
  st.banners.emplace(id_, std::move(r));
}

BannerView::operator bool() const { return id_ != 0 && S().banners.count(id_) != 0; }

void BannerView::LoadAd(const AdRequest&) {
  NetworkState& st = S();
  auto it = st.banners.find(id_);
  if (it == st.banners.end()) return;
  st.loads.push_back({AdFormat::Banner, it->second.info.unit, st.clock});
  it->second.info.state = BannerInfo::State::Loading;
  // Tick tells success from failure by whether the error is empty, so text left from an earlier
  // load would make this one fail.
  it->second.info.error.clear();
  it->second.loadDoneAt = st.clock + st.config.banner.loadLatency;
}

void BannerView::Hide() {
  auto it = S().banners.find(id_);
  if (it != S().banners.end()) it->second.hidden = true;
}

void BannerView::Show() {
  auto it = S().banners.find(id_);
  if (it != S().banners.end()) it->second.hidden = false;
}

void BannerView::Destroy() { S().banners.erase(id_); }

// --- the network -----------------------------------------------------------------------------

void AdNetwork::Configure(const AdNetworkConfig& c) {
  S().config = c;
  // Restarting the generator makes the same seed and the same requests give the same outcomes. Due
  // times already set keep their old latency.
  S().rng = c.seed;
}
const AdNetworkConfig& AdNetwork::config() { return S().config; }

void AdNetwork::SetRaiseAdEventsOnMainThread(bool v) { S().eventsOnMainThread = v; }
bool AdNetwork::raiseAdEventsOnMainThread() { return S().eventsOnMainThread; }
void AdNetwork::SetRequestConfiguration(const RequestConfiguration& c) { S().requestConfig = c; }
const RequestConfiguration& AdNetwork::requestConfiguration() { return S().requestConfig; }

void AdNetwork::Initialize(std::function<void(const InitializationStatus&)> done) {
  NetworkState& st = S();
  ++st.initializeCalls;
  // Each call gets its own completion, even when the network is already initialised.
  st.initPending.emplace_back(st.clock + st.config.initLatency, std::move(done));
}
bool AdNetwork::initialized() { return S().initialized; }
int AdNetwork::initializeCalls() { return S().initializeCalls; }

void AdNetwork::RunOnNextUpdate(std::function<void()> action) {
  // An empty function is dropped here because calling it in Tick would throw.
  if (action) S().queue.push_back(std::move(action));
}

const std::string& AdNetwork::TestUnit(AdFormat f) {
  static const std::string units[] = {"house-test/banner", "house-test/interstitial", "house-test/rewarded"};
  // The array must follow the order of AdFormat, whose value is the index.
  return units[int(f)];
}

std::optional<FullScreenAdView> AdNetwork::FullScreen() {
  const NetworkState& st = S();
  if (!st.showing) return std::nullopt;
  const Showing& s = *st.showing;
  const FullScreenRecord* r = Find(s.id);
  FullScreenAdView v;
  v.adId = s.id;
  if (r) {
    v.format = r->format;
    v.unit = r->unit;
  }
  v.timeLeft = std::max(0.f, s.duration - s.elapsed);
  v.canClose = s.ended || s.elapsed >= s.closeAfter;
  // With a close delay of 5 s and 2 s played, the control shows in 3 s.
  v.closeIn = v.canClose ? 0.f : s.closeAfter - s.elapsed;
  v.ended = s.ended;
  v.rewardEarned = s.rewardEarned;
  return v;
}

bool AdNetwork::CloseFullScreenAd(std::string* why) {
  auto v = FullScreen();
  if (!v) {
    if (why) *why = "no ad is shown";
    return false;
  }
  if (!v->canClose) {
    if (why) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "the close control shows in %.2f s; close later, or let the ad finish",
                    double(v->closeIn));
      *why = buf;
    }
    return false;
  }
  CloseShowing();
  return true;
}

bool AdNetwork::FinishFullScreenAd(std::string* why) {
  NetworkState& st = S();
  if (!st.showing) {
    if (why) *why = "no ad is shown";
    return false;
  }
  // Ends playback without closing: the ad stays up until CloseFullScreenAd or, with autoplay, the
  // next Tick.
  EndPlayback(*st.showing);
  return true;
}

std::vector<BannerInfo> AdNetwork::Banners() {
  std::vector<BannerInfo> out;
  for (const auto& [id, b] : S().banners) {
    BannerInfo info = b.info;
    info.visible = info.state == BannerInfo::State::Loaded && !b.hidden;
    info.screenRect = BannerRect(info.size, info.position);
    out.push_back(std::move(info));
  }
  return out;
}

const std::vector<AdLoadRecord>& AdNetwork::Loads() { return S().loads; }
double AdNetwork::clock() { return S().clock; }

void AdNetwork::Tick(float dt) {
  NetworkState& st = S();
  // Written as a negation so that NaN, which fails every comparison, also counts as 0 and cannot
  // spoil the clock.
  if (!(dt >= 0)) dt = 0;
  st.clock += dt;
  // The small allowance keeps rounding in the summed frame times from delaying a due item by a
  // frame.
  const double now = st.clock + 1e-9;

  for (auto it = st.initPending.begin(); it != st.initPending.end();) {
    if (it->first > now) {
      ++it;
      continue;
    }
    // Set before the loads below are settled, so a load due in the same Tick already counts as
    // initialised. With the default 0.5 s here and 1 s for a load, both can be requested together.
    st.initialized = true;
    if (auto done = std::move(it->second)) st.queue.push_back([done] { done(InitializationStatus{}); });
    it = st.initPending.erase(it);
  }

  for (auto& [id, r] : st.ads) {
    if (r.state != AdState::Loading || r.loadDoneAt > now) continue;
    const AdFormatConfig& c = st.config.For(r.format);
    std::optional<AdError> error;
    // The checks run in this order so that a load bound to fail draws no random number.
    if (!st.initialized) error = AdError{"The ad network is not initialised; load ads once Initialize has completed."};
    else if (r.unit.empty()) error = AdError{"The ad unit is empty; set the unit identifier."};
    else if (!Chance(c.fill)) error = AdError{c.loadError};
    r.state = error ? AdState::LoadFailed : AdState::Ready;
    // The showable time runs from the completion, not from the request.
    r.expiresAt = now + c.expiry;
    uint64_t adId = id;
    auto done = std::move(r.loaded);
    // A moved-from function has no guaranteed value. The clean-up after this loop removes failed
    // ads whose `loaded` is empty, so it is emptied explicitly.
    r.loaded = nullptr;
    st.queue.push_back([adId, error, done] {
      if (!done) return;
      // An ad destroyed before its completion arrives is reported as not filled.
      if (error || !Find(adId)) done(0, error ? error : AdError{"The ad was destroyed before it loaded."});
      else done(adId, std::nullopt);
    });
  }
  // Failed loads hold nothing for anyone: the completion already carries the error.
  std::erase_if(st.ads, [](const auto& kv) { return kv.second.state == AdState::LoadFailed && !kv.second.loaded; });

  for (auto& [id, b] : st.banners) {
    if (b.info.state != BannerInfo::State::Loading || b.loadDoneAt > now) continue;
    if (!st.initialized) b.info.error = "The ad network is not initialised; load ads once Initialize has completed.";
    else if (b.info.unit.empty()) b.info.error = "The ad unit is empty; set the unit identifier.";
    else if (!Chance(st.config.banner.fill)) b.info.error = st.config.banner.loadError;
    // Banners have no completion callback; the outcome is read from this state and error.
    b.info.state = b.info.error.empty() ? BannerInfo::State::Loaded : BannerInfo::State::Failed;
  }

  if (st.showing) {
    Showing& s = *st.showing;
    if (!s.ended) {
      s.elapsed += dt;
      // If playback ends here, the reward is queued before autoplay queues the close, so the
      // reward handler runs first.
      if (s.elapsed + 1e-6f >= s.duration) EndPlayback(s);
    }
    if (s.ended && st.config.autoplay) CloseShowing();
  }

  std::vector<std::function<void()>> due;
  // The queue is swapped out before it runs, so work queued by a callback waits for the next Tick.
  // Otherwise the list would change while it is walked, and a callback that queues itself would
  // never let the frame end.
  due.swap(st.queue);
  for (auto& fn : due) fn();
}

// Drops the config, all ads and banners and the undelivered callbacks, so Configure and Initialize
// are needed again for anything but the defaults.
void AdNetwork::Reset() { S() = NetworkState{}; }

}  // namespace engine

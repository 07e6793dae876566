// The house-ad network as the ad service meets it: initialise, load, show, close; and the
// configuration that produces each of its failures.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ads/ad_network.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

namespace {

// Runs the ad network on simulated frames and checks what an ad's owner sees from load to close.
// The network is static state, so a test first sets a configuration, then initialises, and only
// then loads and shows ads through handles. Showing and closing change the screen state at once,
// while the callbacks arrive in a later frame, which is why steps stand between a call and the
// check of its event. The last tests leave the network alone and check how configuration values
// are parsed, layered and refused.
class AdNetworkTest : public WorldTest {
 protected:
  static void Configure(std::initializer_list<const char*> overrides) {
    // Starts from the defaults, so nothing carries over from an earlier configuration. A refused
    // override ends this helper before the network is configured.
    AdNetworkConfig c;
    std::string error;
    for (const char* o : overrides) ASSERT_TRUE(c.ApplyOverride(o, error)) << error;
    AdNetwork::Configure(c);
  }
  static void Initialize() {
    bool done = false;
    AdNetwork::Initialize([&](const InitializationStatus&) { done = true; });
    // Waits for the configured latency plus a small margin: 0.2 gives 0.25 s. The margin also
    // provides frames when the latency is 0, since the callback needs a frame to arrive in.
    RunFor(AdNetwork::config().initLatency + 0.05f);
    ASSERT_TRUE(done);
  }
  template <class Ad>
  static Ad LoadNow(const std::string& unit, std::optional<AdError>* errorOut = nullptr) {
    // Stays empty when the load fails, so callers can test the returned handle as a bool and read
    // the reason through errorOut.
    Ad loaded;
    bool done = false;
    Ad::Load(unit, AdRequest{}, [&](Ad ad, std::optional<AdError> error) {
      loaded = ad;
      if (errorOut) *errorOut = error;
      done = true;
    });
    // Waits by the interstitial latency whatever the ad type is. That holds while tests set
    // load_latency without a format prefix, which applies to all formats; a longer rewarded
    // latency would end the wait too early.
    RunFor(AdNetwork::config().interstitial.loadLatency + 0.05f);
    // A non-fatal check, because the fatal ASSERT macros need a function that returns void.
    EXPECT_TRUE(done) << "the load did not complete";
    return loaded;
  }
};

TEST_F(AdNetworkTest, HelloAnInterstitialLoadsShowsCountsDownAndCloses) {
  Configure({"init_latency=0.2", "load_latency=0.5", "interstitial.duration=2", "interstitial.close_after=1"});
  Initialize();
  auto ad = LoadNow<InterstitialAd>("house-test/interstitial");
  ASSERT_TRUE(ad);
  EXPECT_TRUE(ad.CanShowAd());

  int closed = 0;
  ad.OnAdFullScreenContentClosed([&] { ++closed; });
  ad.Show();
  ASSERT_TRUE(AdNetwork::FullScreen());
  EXPECT_EQ(AdNetwork::FullScreen()->format, AdFormat::Interstitial);
  EXPECT_FALSE(AdNetwork::FullScreen()->canClose);
  std::string why;
  // Nothing of the one-second close delay has passed yet, so the close is refused and the reason
  // is written to the string.
  EXPECT_FALSE(AdNetwork::CloseFullScreenAd(&why));
  EXPECT_NE(why.find("close control shows in"), std::string::npos) << why;

  RunFor(1.1f);
  EXPECT_TRUE(AdNetwork::FullScreen()->canClose);
  // Of the 2 s duration, 1.1 s have run, which leaves 0.9 s.
  EXPECT_NEAR(AdNetwork::FullScreen()->timeLeft, 0.9f, 0.05f);
  EXPECT_TRUE(AdNetwork::CloseFullScreenAd());
  EXPECT_FALSE(AdNetwork::FullScreen());
  EXPECT_EQ(closed, 0) << "events arrive inside a later frame, never inside the call";
  Step();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(ad.CanShowAd()) << "an ad shows once";
}

TEST_F(AdNetworkTest, ARewardedAdPaysOnlyAtItsEndAndThenWaitsForItsCloseEvenWhenTheGameIsPaused) {
  Configure({"init_latency=0", "load_latency=0", "rewarded.duration=3", "rewarded.close_after=1"});
  Initialize();
  // Set before the loads, so loading, playing and closing all have to advance on time that the
  // game's scale does not touch.
  Time::timeScale = 0;  // a paused game still shows its revive video

  auto early = LoadNow<RewardedAd>("r");
  int earlyRewards = 0;
  early.Show([&](const AdReward&) { ++earlyRewards; });
  // 1.5 s lies between the close delay of 1 s and the end at 3 s: the close is accepted, but the
  // reward is not yet earned.
  RunFor(1.5f);
  ASSERT_TRUE(AdNetwork::CloseFullScreenAd());
  // Gives a wrongly queued reward a few frames in which to show up.
  RunFor(0.1f);
  EXPECT_EQ(earlyRewards, 0) << "closed before its end: no reward";

  auto full = LoadNow<RewardedAd>("r");
  int rewards = 0, closes = 0;
  full.OnAdFullScreenContentClosed([&] { ++closes; });
  full.Show([&](const AdReward&) { ++rewards; });
  RunFor(3.1f);
  EXPECT_EQ(rewards, 1);
  ASSERT_TRUE(AdNetwork::FullScreen()) << "after its end it waits for the close";
  EXPECT_TRUE(AdNetwork::FullScreen()->ended);
  EXPECT_TRUE(AdNetwork::FullScreen()->rewardEarned);
  EXPECT_EQ(closes, 0);
  AdNetwork::CloseFullScreenAd();
  Step();
  EXPECT_EQ(closes, 1);
  // The close must not pay a second time for the reward already given at the end of the ad.
  EXPECT_EQ(rewards, 1);
}

TEST_F(AdNetworkTest, LoadsFailWithTheirReasonAndShowsThatCannotHappenFailToOpen) {
  Configure({"init_latency=0", "load_latency=0", "expiry=1", "rewarded.fill=0", "rewarded.load_error=nothing here"});
  std::optional<AdError> error;
  // Initialize has not run yet. The load still completes its callback, with an error instead of an
  // ad.
  EXPECT_FALSE(LoadNow<InterstitialAd>("i", &error));
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find("not initialised"), std::string::npos) << error->message;

  Initialize();
  // A fill of 0 refuses every rewarded load, and the configured load_error becomes the message.
  // Interstitials keep their own fill.
  EXPECT_FALSE(LoadNow<RewardedAd>("r", &error));
  EXPECT_EQ(error->message, "nothing here");
  EXPECT_FALSE(LoadNow<InterstitialAd>("", &error));
  EXPECT_NE(error->message.find("unit is empty"), std::string::npos);

  // Shown twice, shown while another shows, and shown after expiry: each fails to open.
  auto first = LoadNow<InterstitialAd>("i");
  auto second = LoadNow<InterstitialAd>("i");
  // Both ads write to one list, so its order is the order of the failures: second, first, second.
  std::vector<std::string> failures;
  for (auto* ad : {&first, &second})
    ad->OnAdFullScreenContentFailed([&](const AdError& e) { failures.push_back(e.message); });
  int closes = 0;
  second.OnAdFullScreenContentClosed([&] { ++closes; });
  first.Show();
  second.Show();
  Step();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("Another ad is already showing"), std::string::npos);
  // Brings the ad to its end first, so that a close delay cannot hold back the close on the next
  // line.
  AdNetwork::FinishFullScreenAd();
  AdNetwork::CloseFullScreenAd();
  first.Show();
  RunFor(1.1f);
  EXPECT_FALSE(second.CanShowAd()) << "past its expiry";
  // The reason is expiry and not "already shown", so the earlier refused show did not use this ad
  // up.
  second.Show();
  Step();
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_NE(failures[1].find("already shown"), std::string::npos);
  EXPECT_NE(failures[2].find("expired"), std::string::npos);
  EXPECT_EQ(closes, 0) << "a show that fails never reports a close";
}

TEST_F(AdNetworkTest, ADestroyedAdLeavesTheScreenAndRaisesNothingMore) {
  Configure({"init_latency=0", "load_latency=0", "close_reports=2"});
  Initialize();
  auto ad = LoadNow<InterstitialAd>("i");
  int closes = 0;
  ad.OnAdFullScreenContentClosed([&] { ++closes; });
  ad.Show();
  // Destroying the ad while it is on screen clears the screen and empties the handle at once. A
  // later show on the empty handle raises nothing.
  ad.Destroy();
  EXPECT_FALSE(AdNetwork::FullScreen());
  EXPECT_FALSE(ad);
  ad.Show();
  RunFor(1);
  EXPECT_EQ(closes, 0);

  // The counter is still 0 here, so both closes counted below come from this ad.
  auto faulty = LoadNow<InterstitialAd>("i");
  faulty.OnAdFullScreenContentClosed([&] { ++closes; });
  faulty.Show();
  AdNetwork::FinishFullScreenAd();
  AdNetwork::CloseFullScreenAd();
  Step();
  EXPECT_EQ(closes, 2) << "close_reports imitates a network that reports a close twice";
}

TEST_F(AdNetworkTest, AutoplayPlaysEveryAdThroughAndClosesIt) {
  Configure({"init_latency=0", "load_latency=0", "autoplay=1", "duration=0.5"});
  Initialize();
  auto ad = LoadNow<RewardedAd>("r");
  std::vector<std::string> events;
  ad.OnAdFullScreenContentClosed([&] { events.push_back("closed"); });
  ad.Show([&](const AdReward&) { events.push_back("reward"); });
  // The ad ends at 0.5 s, and autoplay closes it with no close call from the test. The margin
  // leaves frames for both events, and the reward must come first.
  RunFor(0.6f);
  EXPECT_FALSE(AdNetwork::FullScreen());
  EXPECT_EQ(events, (std::vector<std::string>{"reward", "closed"}));
}

TEST_F(AdNetworkTest, BannersHaveASizeAndAPlaceAndHideAndGo) {
  Configure({"init_latency=0", "banner.load_latency=0.2"});
  Initialize();
  // Set before the banners are made, because the rectangles and the adaptive width below are
  // worked out from this size.
  Input::screenSize = {1280, 720};
  BannerView top("b", AdSize::Standard(), AdPosition::Top);
  BannerView box("b", AdSize::MediumRectangle(), AdPosition::BottomRight);
  top.LoadAd({});
  box.LoadAd({});
  auto banners = AdNetwork::Banners();
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_FALSE(banners[0].visible) << "shown once loaded";
  RunFor(0.3f);
  // The earlier list is a copy from before the load, so it has to be fetched again to see the
  // change.
  banners = AdNetwork::Banners();
  EXPECT_TRUE(banners[0].visible);
  // Centred at the top: x is (1280 - 320) / 2 = 480 and y is 0.
  EXPECT_EQ(banners[0].screenRect, (Rect{480, 0, 320, 50}));
  // Against the bottom right corner: x is 1280 - 300 = 980 and y is 720 - 250 = 470.
  EXPECT_EQ(banners[1].screenRect, (Rect{980, 470, 300, 250}));
  top.Hide();
  EXPECT_FALSE(AdNetwork::Banners()[0].visible);
  top.Show();
  EXPECT_TRUE(AdNetwork::Banners()[0].visible);
  box.Destroy();
  ASSERT_EQ(AdNetwork::Banners().size(), 1u);
  EXPECT_EQ(AdNetwork::Banners()[0].id, top.id());

  AdSize wide = AdSize::FullWidthAdaptive();
  EXPECT_EQ(wide.width, 1280);
  EXPECT_GE(wide.height, 32);
  EXPECT_LE(wide.height, 90);
}

TEST_F(AdNetworkTest, FillIsDrawnFromTheNetworksOwnSeededStream) {
  auto run = [](uint64_t seed) {
    // Each run starts from a reset world and a new configuration, so equal seeds must give equal
    // results.
    Engine::Reset();
    AdNetworkConfig c;
    c.initLatency = 0;
    c.seed = seed;
    c.interstitial.fill = 0.5f;
    c.interstitial.loadLatency = 0;
    AdNetwork::Configure(c);
    AdNetwork::Initialize(nullptr);
    Step();
    std::string filled;
    for (int i = 0; i < 24; ++i) {
      InterstitialAd::Load("i", {}, [&](InterstitialAd ad, std::optional<AdError>) { filled += ad ? '1' : '0'; });
      // Even with no latency the answer needs a frame. Stepping after each load keeps the answers
      // in order and delivers them while the captured string still exists.
      Step();
    }
    return filled;
  };
  std::string a = run(7);
  EXPECT_EQ(a, run(7));
  // At a fill of one half, 24 loads should hold both outcomes. A string of one digit would mean
  // that the chance is ignored.
  EXPECT_NE(a.find('0'), std::string::npos);
  EXPECT_NE(a.find('1'), std::string::npos);
}

TEST(AdNetworkConfigTest, KeysApplyInOrderAndBadOnesSayHowToFixThem) {
  AdNetworkConfig c;
  std::string error;
  ASSERT_TRUE(c.ApplyOverride("fill=0", error));
  // A key without a prefix writes all formats, so the specific key has to come second. In the
  // other order, fill=0 would overwrite the 1.
  ASSERT_TRUE(c.ApplyOverride("rewarded.fill=1", error));
  EXPECT_EQ(c.interstitial.fill, 0.f);
  EXPECT_EQ(c.banner.fill, 0.f);
  EXPECT_EQ(c.rewarded.fill, 1.f);
  ASSERT_TRUE(
      c.ApplyJson(R"({"autoplay": true, "interstitial": {"duration": 2.5, "load_error": "dry"}})", "ads.json", error))
      << error;
  EXPECT_TRUE(c.autoplay);
  EXPECT_EQ(c.interstitial.duration, 2.5f);
  EXPECT_EQ(c.interstitial.loadError, "dry");

  struct Case {
    const char* word;
    const char* fragment;
  } bad[] = {
      {"fill", "expected KEY=VALUE"},
      {"fill=2", "fill takes a chance from 0 to 1"},
      {"rewarded.duration=-1", "takes seconds from 0"},
      {"video.fill=1", "unknown ad format \"video\""},
      {"rewarded.speed=1", "unknown ad network key \"rewarded.speed\""},
      {"frobnicate=1", "the keys are init_latency, autoplay"},
      {"autoplay=maybe", "autoplay takes 1 or 0"},
      {"close_reports=0", "from 1 to 10"},
  };
  for (const Case& k : bad) {
    // The copy shows that a refused word left the value alone: rewarded.fill is 1 here, and
    // "fill=2" must not replace it.
    AdNetworkConfig before = c;
    EXPECT_FALSE(c.ApplyOverride(k.word, error)) << k.word;
    EXPECT_NE(error.find(k.fragment), std::string::npos) << k.word << ": " << error;
    EXPECT_EQ(c.rewarded.fill, before.rewarded.fill) << "a refused word changes nothing";
  }
  // Valid JSON, but an array. The source name passed in leads the message, so the reader knows
  // which file to edit.
  EXPECT_FALSE(c.ApplyJson("[1]", "content/ads.json", error));
  EXPECT_NE(error.find("content/ads.json: not a JSON object"), std::string::npos) << error;
  EXPECT_FALSE(c.ApplyJson(R"({"fill": [1]})", "content/ads.json", error));
  EXPECT_NE(error.find("\"fill\" takes a number"), std::string::npos) << error;
}

TEST(AdNetworkConfigTest, AMissingFileKeepsTheDefaultsAndOverridesComeLast) {
  AdNetworkConfig c;
  std::string error;
  // A file that does not exist is no error, and the overrides are still applied on top of the
  // defaults.
  ASSERT_TRUE(LoadAdNetworkConfig("/nonexistent/ads.json", {"autoplay=1"}, c, error)) << error;
  EXPECT_TRUE(c.autoplay);
  // Compared with a fresh config instead of a number, so changing the default does not break the
  // test.
  EXPECT_EQ(c.rewarded.duration, AdNetworkConfig{}.rewarded.duration);
  EXPECT_FALSE(LoadAdNetworkConfig("", {"fill=x"}, c, error));
  EXPECT_NE(error.find("--ads fill=x"), std::string::npos) << error;
  EXPECT_TRUE(c.autoplay) << "a refused load leaves the config as it was";
}

TEST(AdNetworkConfigTest, TheShippedContentFileReads) {
  AdNetworkConfig c;
  std::string error;
  ASSERT_TRUE(LoadAdNetworkConfig(std::string(SILKFANG_SOURCE_DIR) + "/content/ads.json", {}, c, error)) << error;
  EXPECT_FALSE(c.autoplay);
}

}  // namespace

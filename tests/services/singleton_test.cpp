// Single instances across scene loads, and the start scene's two services.

#include <gtest/gtest.h>

#include "platform/core/debug.h"
#include "services/analytics_manager.h"
#include "support/services_fixture.h"

using namespace engine;
using testing_support::ServicesTest;

namespace {

// The start scene as the content sets it up: each service persistent, on an object of its own.
void BuildStartScene() {
  // The flag and the ad units are set after AddComponent has returned, so a service can act on
  // them only later than its creation, not while it is being added.
  AdsManager* ads = GameObject::Create("AdsManager")->AddComponent<AdsManager>();
  ads->isPersisitent = true;
  ads->adUnits = ServicesTest::Units();
  ads->adUnits.debugging = false;
  GameObject::Create("AnalyticsManager")->AddComponent<AnalyticsManager>()->isPersisitent = true;
}

class SingletonTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // SetUp runs before each test, but a static local is initialised once per process, so the
    // builders are registered a single time. The returned true exists only to give the static a
    // value.
    static bool registered = [] {
      SceneManager::RegisterBuilder("SingletonStart", BuildStartScene);
      // A later scene whose designer placed the services again.
      SceneManager::RegisterBuilder("SingletonMenu", [] {
        GameObject::Create("Menu");
        BuildStartScene();
      });
      SceneManager::RegisterBuilder("SingletonEmpty", [] { GameObject::Create("Nothing"); });
      return true;
    }();
    (void)registered;
    // Set anew for each test, unlike the builders.
    SceneManager::SetSceneList({"SingletonStart", "SingletonMenu", "SingletonEmpty"});
  }
};

TEST_F(SingletonTest, TheStartScenesServicesOutliveEveryLoadAndLaterCopiesDestroyThemselves) {
  ASSERT_TRUE(SceneManager::LoadNow("SingletonStart"));
  Step();
  // Refs, not bare pointers, because they are held across scene loads that destroy ordinary
  // objects.
  Ref<AdsManager> ads = AdsManager::Ins();
  Ref<AnalyticsManager> analytics = AnalyticsManager::Ins();
  EXPECT_EQ(ads->gameObject()->scene()->name(), "DontDestroyOnLoad");

  // LoadScene does not switch at once as LoadNow does, so frames must run before the result is
  // checked. Two seconds also give the menu's copies time to remove themselves and the ads time to
  // load.
  SceneManager::LoadScene("SingletonMenu");
  RunFor(2);
  EXPECT_EQ(AdsManager::Ins(), ads.get());
  EXPECT_EQ(AnalyticsManager::Ins(), analytics.get());
  EXPECT_EQ(FindObjectsOfType<AdsManager>().size(), 1u) << "the menu's copy is gone";
  EXPECT_EQ(FindObjectsOfType<AnalyticsManager>().size(), 1u);
  // Counted over both scenes: the first service makes the one call, and a second would mean that
  // the copy had started up before it was destroyed.
  EXPECT_EQ(AdNetwork::initializeCalls(), 1) << "a copy on its way out starts nothing";
  EXPECT_TRUE(ads->IsIntAdLoaded());
  EXPECT_TRUE(ads->IsRewardAdLoaded());

  SceneManager::LoadScene("SingletonEmpty");
  Step();
  // The empty scene places no services, so this event can be logged exactly once only through an
  // instance that is still working.
  AnalyticsManager::Ins()->LogEvent("ShopWatchVideo");
  ASSERT_EQ(Analytics::Events().size(), 1u);
  EXPECT_EQ(Analytics::Events()[0].name, "ShopWatchVideo");
}

TEST_F(SingletonTest, AnInstanceMadeOnDemandServesNothingAndLastsUntilTheNextSceneLoad) {
  ASSERT_TRUE(SceneManager::LoadNow("SingletonEmpty"));
  // Nothing is placed in this scene, so Ins creates an object named after the service. It is not
  // persistent and has no ad units, and further calls return the same instance.
  AdsManager* ads = AdsManager::Ins();
  ASSERT_NE(ads, nullptr);
  EXPECT_EQ(ads->gameObject()->name, "AdsManager");
  EXPECT_FALSE(ads->isPersisitent);
  EXPECT_EQ(AdsManager::Ins(), ads);

  RunFor(3);
  EXPECT_EQ(AdNetwork::initializeCalls(), 1) << "it initialises the network when the device qualifies";
  EXPECT_TRUE(AdNetwork::Loads().empty()) << "but has no unit to request";
  // Both callbacks share this counter. It is checked at the very end, after the scene change, so a
  // callback that came late would be caught too.
  int calls = 0;
  ads->ShowRewardAd([&] { ++calls; });
  ads->ShowInterstitialAd([&] { ++calls; });
  EXPECT_FALSE(AdNetwork::FullScreen());

  // The Ref turns false once the object is destroyed, whereas the bare pointer would dangle after
  // the load and must not be used again.
  Ref<AdsManager> first = ads;
  SceneManager::LoadScene("SingletonEmpty");
  Step();
  EXPECT_FALSE(first);
  EXPECT_NE(AdsManager::Ins(), nullptr) << "the next call makes a new one";
  EXPECT_EQ(calls, 0);
}

TEST_F(SingletonTest, InsFindsThePlacedInstanceBeforeMakingOne) {
  ASSERT_TRUE(SceneManager::LoadNow("SingletonEmpty"));
  // The object is deliberately not named after the service, which tells a found instance from a
  // made one: the one created further down is called "AnalyticsManager".
  GameObject* placed = GameObject::Create("Services");
  AnalyticsManager* a = placed->AddComponent<AnalyticsManager>();
  EXPECT_EQ(AnalyticsManager::Ins(), a);
  Object::Destroy(placed);
  // Destroy takes effect as the frame runs, so the step is needed before Ins can be expected to
  // make a replacement.
  Step();
  AnalyticsManager* made = AnalyticsManager::Ins();
  EXPECT_NE(made, nullptr);
  EXPECT_EQ(made->gameObject()->name, "AnalyticsManager");
}

}  // namespace

// The start scene of the shipped content holds the ad and analytics services, kept for the run.

#include <gtest/gtest.h>

#include "platform/content/content.h"
#include "platform/core/engine.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "support/world.h"

using namespace engine;

class StartSceneTest : public testing_support::WorldTest {};

TEST_F(StartSceneTest, TheServicesOfTheStartSceneOutliveTheLoadsThatFollow) {
  std::string error;
  ASSERT_TRUE(Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) << error;
  // The start scene is taken as the first of the content's scene list, not by name.
  ASSERT_TRUE(SceneManager::LoadNow(SceneManager::sceneList().front()));
  Step();
  // Searched for directly and not through Ins, which would create a missing service and so hide a
  // start scene that places none.
  AdsManager* ads = FindObjectOfType<AdsManager>();
  AnalyticsManager* analytics = FindObjectOfType<AnalyticsManager>();
  ASSERT_NE(ads, nullptr);
  ASSERT_NE(analytics, nullptr);
  EXPECT_FALSE(ads->adUnits.rewardId.empty()) << "the configured ad units";
  // These report whether the objects survived both loads, which the bare pointers cannot do once
  // their objects are gone.
  Ref<AdsManager> adsRef = ads;
  Ref<AnalyticsManager> analyticsRef = analytics;
  SceneManager::LoadScene("MainMenu");
  Step();
  SceneManager::LoadScene("GamePlay");
  Step();
  EXPECT_TRUE(adsRef);
  EXPECT_TRUE(analyticsRef);
  EXPECT_EQ(AdsManager::Ins(), adsRef.get());
  EXPECT_EQ(AnalyticsManager::Ins(), analyticsRef.get());
}

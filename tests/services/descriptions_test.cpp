// The services as scene files see them: field names in order (the contract with the content)
// and the operations that buttons and event lists may call.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/analytics_manager.h"
#include "services/firebase_event_logger.h"
#include "support/services_fixture.h"

using namespace engine;
using testing_support::ServicesTest;

namespace {

// References are written as a fixed mark or as null, so the output does not depend on which
// objects happen to exist in the test.
struct NameWriter : RefWriter {
  Json Write(const Object* o) override { return o ? Json("#ref") : Json(nullptr); }
};

TEST(ServiceDescriptionsTest, FieldsInTheirOrderAndOperationsByName) {
  struct Case {
    const char* cls;
    std::vector<std::string> fields;
    std::vector<std::string> ops;
  } cases[] = {
      {"AdsManager",
       {"isPersisitent", "adUnits", "_adInterstitial", "_adReward", "_adBanner", "minMemory", "_intAdCallback"},
       {"ShowRewardAd", "ShowInterstitialAd", "ShowBannerAd", "HideBannerAd", "DestroyBannerAd", "LoadAds",
        "RequestInterstitialAd", "RequestRewardAd"}},
      {"AnalyticsManager",
       {"isPersisitent", "dependencyStatus", "isInitialized"},
       {"LogEvent", "LogLevelStart", "LogLevelComplete", "LogLevelFail"}},
      {"FirebaseEventLogger", {"onButtonClick", "logMsg", "btnComp"}, {"LogEvent", "LogEventOnButton"}},
  };
  // The field lists are compared whole, so an added, renamed or moved field fails. Operations are
  // only looked up one by one, so a class may offer more than those listed.
  for (const Case& c : cases) {
    const ClassInfo* info = ClassInfo::Find(c.cls);
    ASSERT_NE(info, nullptr) << c.cls;
    std::vector<std::string> fields;
    for (const FieldInfo* f : info->AllFields()) fields.push_back(f->name);
    EXPECT_EQ(fields, c.fields) << c.cls;
    for (const auto& op : c.ops) EXPECT_NE(info->FindOp(op), nullptr) << c.cls << "." << op;
  }
  // The ad units are a plain struct inside a field, so their own field names and order are checked
  // separately.
  std::vector<std::string> units;
  for (const auto& f : AdsManager::AdUnits::StaticStructInfo().fields) units.push_back(f->name);
  EXPECT_EQ(units, (std::vector<std::string>{"bannerId", "intId", "rewardId", "intReloadTime", "rewardReloadTime",
                                             "debugging", "testAds"}));
  // A class without a create function cannot be instantiated from a scene, which is what the
  // shared base must guarantee.
  EXPECT_EQ(ClassInfo::Find("SingletonBase")->create, nullptr) << "only the services themselves can be placed";
}

class ServiceStateTest : public ServicesTest {};

TEST_F(ServiceStateTest, ALiveServiceWritesItsAdsAndStatusReadably) {
  AdsManager* ads = MakeAds();
  ASSERT_TRUE(RunUntil([&] { return ads->IsIntAdLoaded(); }));
  // The ad is left open on purpose, so that the writer meets a live ad and a callback still
  // waiting for the close.
  ads->ShowInterstitialAd([] {});
  NameWriter w;
  Json j = WriteFields(*ads, w);
  EXPECT_EQ(j["_adInterstitial"]["state"], "showing");
  EXPECT_EQ(j["_adInterstitial"]["unit"], "int-unit");
  // No banner was requested, so its slot is written as null. The callback cannot be written out as
  // a value, so only whether one is held appears, as true.
  EXPECT_TRUE(j["_adBanner"].is_null());
  EXPECT_EQ(j["_intAdCallback"], true);
  EXPECT_EQ(j["adUnits"]["rewardId"], "reward-unit");

  AnalyticsManager* a = AnalyticsManager::Ins();
  // The wait takes the service past its dependency check, so the status has changed from its
  // initial value. It is written as a name, not as a number.
  RunFor(0.2f);
  Json s = WriteFields(*a, w);
  EXPECT_EQ(s["dependencyStatus"], "Available");
  EXPECT_EQ(s["isInitialized"], true);
}

}  // namespace

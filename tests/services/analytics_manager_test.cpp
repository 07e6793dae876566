// The analytics service: nothing is sent before its dependency check says available, a failed
// check silences the run, and the names the game's callers build.

#include <gtest/gtest.h>

#include <thread>

#include "platform/core/debug.h"
#include "platform/core/event_list.h"
#include "services/analytics_manager.h"
#include "services/firebase_event_logger.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

// Stands in for the interface's button: a component with an `onClick` event list.
class TestClickButton : public Behaviour {
  ENGINE_COMPONENT(TestClickButton)
 public:
  EventList onClick;
};
// The logger's code cannot name a class that is defined in this test, so the event list is
// registered under a name by which it can be looked up.
ENGINE_DESCRIBE(TestClickButton, Behaviour) { d.Field("onClick", &TestClickButton::onClick); }

namespace {

class AnalyticsManagerTest : public WorldTest {
 protected:
  // Each call starts from a default configuration, so settings that are not named go back to their
  // defaults. The fatal assertion leaves only this helper, not the calling test; a bad override
  // therefore means that the configuration is not applied.
  static void Configure(std::initializer_list<const char*> overrides) {
    AnalyticsConfig c;
    std::string error;
    for (const char* o : overrides) ASSERT_TRUE(c.ApplyOverride(o, error)) << error;
    Analytics::Configure(c);
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const auto& e : Analytics::Events()) out.push_back(e.name);
    return out;
  }
  // A service whose check has reported available.
  static AnalyticsManager* Ready() {
    // Ins creates the service if there is none. The wait is the configured latency plus a small
    // margin, so it follows the setting instead of assuming a value.
    AnalyticsManager* a = AnalyticsManager::Ins();
    RunFor(Analytics::config().latency + 0.05f);
    EXPECT_TRUE(a->isInitialized);
    return a;
  }
};

TEST_F(AnalyticsManagerTest, AnEventBeforeTheCheckReportsIsDroppedAndOneAfterIsSent) {
  AnalyticsManager* a = AnalyticsManager::Ins();
  Step();  // its Start asks for the check
  // The event is dropped and not queued: the names compared at the end of the test do not contain
  // it, although the service becomes ready later.
  a->LogEvent("FirstFrame");
  EXPECT_FALSE(a->isInitialized);
  EXPECT_EQ(a->dependencyStatus.load(), DependencyStatus::Unavailable) << "the initial status";

  RunFor(0.2f);
  ASSERT_TRUE(a->isInitialized);
  EXPECT_EQ(a->dependencyStatus.load(), DependencyStatus::Available);
  EXPECT_TRUE(Analytics::analyticsCollectionEnabled());
  a->LogEvent("Later");
  a->LogEvent("ShopWatchVideo", "skin", "3");
  ASSERT_EQ(Names(), (std::vector<std::string>{"Later", "ShopWatchVideo"}));
  EXPECT_EQ(Analytics::Events()[1].parameters, (std::vector<AnalyticsParameter>{{"skin", "3"}}));
}

TEST_F(AnalyticsManagerTest, AFailedCheckLogsItsStatusOnceAndSilencesTheRun) {
  Configure({"status=missing"});
  AnalyticsManager* a = AnalyticsManager::Ins();
  // One second is well past the check, so the status is final. The longer wait further down shows
  // that the service neither tries again nor repeats its error message.
  RunFor(1);
  EXPECT_EQ(Debug::Count("Could not resolve all Firebase dependencies: Missing"), 1u);
  EXPECT_EQ(a->dependencyStatus.load(), DependencyStatus::Missing);
  a->LogEvent("Restart");
  a->LogLevelStart("Jungle4");
  a->LogLevelFail(2, "Boss");
  RunFor(5);
  a->LogEvent("StoryModePause");
  EXPECT_FALSE(a->isInitialized);
  EXPECT_TRUE(Analytics::Events().empty());
}

TEST_F(AnalyticsManagerTest, LevelNamesAreBuiltAsTheCallersExpect) {
  AnalyticsManager* a = Ready();
  a->LogLevelStart("Jungle4");
  a->LogLevelComplete("StoryMode12");
  a->LogLevelFail("WebScene0");
  // The form with a number puts the mode name first and pads the number to at least two digits: 4
  // gives Jungle_04, 12 gives Boss_12 and 123 stays as it is. The form with only a string appends
  // it unchanged.
  a->LogLevelStart(4, "Jungle");
  a->LogLevelComplete(12, "Boss");
  a->LogLevelFail(123, "Web");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"level_start_Jungle4", "level_complete_StoryMode12", "level_fail_WebScene0",
                                      "level_start_Jungle_04", "level_complete_Boss_12", "level_fail_Web_123"}));
}

TEST_F(AnalyticsManagerTest, OperationsAreCallableByNameFromTheScene) {
  AnalyticsManager* a = Ready();
  EXPECT_TRUE(CallOp(*a, "LogEvent", OpArg("Player2")));
  // LogLevelComplete also has a form that takes a number and a string; a call by name with a
  // single string must end up in the string form.
  EXPECT_TRUE(CallOp(*a, "LogLevelComplete", OpArg("BossMode3")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Player2", "level_complete_BossMode3"}));
}

TEST_F(AnalyticsManagerTest, DestroyingTheServiceBeforeItsCheckReportsCancelsTheCheck) {
  Configure({"latency=5"});
  // A Ref is used because it tests false once its object is destroyed, which a raw pointer could
  // not tell.
  Ref<AnalyticsManager> a = AnalyticsManager::Ins();
  Step();
  Object::Destroy(a->gameObject());
  Step();
  EXPECT_FALSE(a);
  // The check would have reported after 5 seconds, so 6 are enough to show that it was cancelled
  // and not merely late.
  RunFor(6);
  EXPECT_FALSE(Analytics::analyticsCollectionEnabled()) << "the cancelled check never reported";
}

TEST_F(AnalyticsManagerTest, AFreeRunningCheckRacesTheMainThreadSafely) {
  // The worker reports whenever it gets there while the main thread keeps logging; under the
  // thread sanitizer this shows the flag and the status are read and written without a race.
  Configure({"deterministic=0", "latency=0.002"});
  AnalyticsManager* a = AnalyticsManager::Ins();
  Step();
  int frames = 0;
  // The worker runs on its own clock, so the number of frames is not fixed. The limit of 5000
  // turns a worker that never reports into a failed assertion instead of a hang, and the yield
  // gives it a chance to run.
  while (!a->isInitialized && frames < 5000) {
    a->LogEvent("Spin");
    (void)a->dependencyStatus.load();
    Step();
    ++frames;
    std::this_thread::yield();
  }
  ASSERT_TRUE(a->isInitialized) << "the worker never reported";
  a->LogEvent("AfterReport");
  EXPECT_EQ(Analytics::Events().back().name, "AfterReport");
  // The flag can turn true between the loop's test and the LogEvent call, so a "Spin" may or may
  // not have been sent. Both outcomes are correct, and only foreign names are an error.
  for (const auto& e : Analytics::Events()) EXPECT_TRUE(e.name == "Spin" || e.name == "AfterReport");
}

class FirebaseEventLoggerTest : public AnalyticsManagerTest {
 protected:
  struct Fixture {
    TestClickButton* button;
    FirebaseEventLogger* logger;
  };
  static Fixture MakeButton(bool onButtonClick, const std::string& logMsg) {
    // The scope stays open until the fields are set and closes on return. The logger decides by
    // onButtonClick whether to listen, so it must not act on the default value; the tests look at
    // the listener count straight away, without stepping a frame.
    ConstructionScope scope;
    GameObject* go = GameObject::Create("HomeButton");
    auto* button = go->AddComponent<TestClickButton>();
    auto* logger = go->AddComponent<FirebaseEventLogger>();
    logger->onButtonClick = onButtonClick;
    logger->logMsg = logMsg;
    return {button, logger};
  }
};

TEST_F(FirebaseEventLoggerTest, KeepsExactlyOneListenerThroughDisableAndEnable) {
  Ready();
  auto [button, logger] = MakeButton(true, "GamePlayToHome");
  EXPECT_EQ(logger->btnComp.get(), button);
  // Each pass takes the listener away in both possible ways, by deactivating the object and by
  // disabling the component. If enabling added a listener and disabling removed none, three passes
  // would end with seven instead of one.
  for (int i = 0; i < 3; ++i) {
    button->gameObject()->SetActive(false);
    EXPECT_EQ(button->onClick.listenerCount(), 0u);
    button->gameObject()->SetActive(true);
    logger->SetEnabled(false);
    logger->SetEnabled(true);
  }
  EXPECT_EQ(button->onClick.listenerCount(), 1u);
  button->onClick.Invoke();
  EXPECT_EQ(Names(), (std::vector<std::string>{"GamePlayToHome"}));
}

TEST_F(FirebaseEventLoggerTest, AnEmptyMessageSendsNothingAndWithoutOnButtonClickItDoesNotListen) {
  Ready();
  auto silent = MakeButton(true, "");
  // The listener is attached in this case, but an empty message makes the click send nothing.
  silent.button->onClick.Invoke();
  EXPECT_TRUE(Analytics::Events().empty());

  auto manual = MakeButton(false, "Ignored");
  EXPECT_EQ(manual.button->onClick.listenerCount(), 0u);
  manual.button->onClick.Invoke();
  // Called as an operation, the logger sends the name it is given and not its own logMsg, so
  // "Ignored" never appears.
  EXPECT_TRUE(CallOp(*manual.logger, "LogEvent", OpArg("Player1")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Player1"}));

  // An object without a button: nothing to listen to, and nothing breaks.
  GameObject::Create("Bare")->AddComponent<FirebaseEventLogger>()->onButtonClick = true;
  Step();
}

}  // namespace

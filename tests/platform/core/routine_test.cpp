// Waiting routines and delayed calls: when they run, and when they stand still or stop.

#include <vector>

#include "platform/core/describe.h"
#include "platform/core/engine.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

// Checks when routines and delayed calls run by having a component append strings and count pings
// while the tests advance frames. StartCoroutine runs a body up to its first wait; Step and RunFor
// then drive the rest. The fixture puts the component on an active object and runs one frame
// before a test begins. What a test expects is the exact log, or the engine's count of routines
// still alive.
class TestWaiter : public Behaviour {
  ENGINE_COMPONENT(TestWaiter)
 public:
  std::vector<std::string> steps;
  int pings = 0;

  Routine WaitThenMark(float seconds) {
    steps.push_back("first");
    co_await WaitForSeconds(seconds);
    steps.push_back("after wait");
  }
  // Has no end of its own, so it lives until something stops it; that makes it the probe for the
  // stopping tests.
  Routine FrameByFrame() {
    for (int i = 0;; ++i) {
      steps.push_back("frame " + std::to_string(i));
      co_await NextFrame{};
    }
  }
  Routine Inner() {
    steps.push_back("inner start");
    co_await WaitForSeconds(0.5f);
    steps.push_back("inner end");
  }
  // Resumes only once Inner has run to its end, so "outer end" can never precede "inner end".
  Routine Outer() {
    steps.push_back("outer start");
    co_await Inner();
    steps.push_back("outer end");
  }
  Routine EndOfFrame() {
    co_await WaitForEndOfFrame{};
    steps.push_back("end of frame");
  }
  Routine StopsItself() {
    steps.push_back("before");
    // The owner goes inactive while this body is still executing. The engine has to let it reach
    // the next co_await and must not resume it after that.
    gameObject()->SetActive(false);
    co_await NextFrame{};
    steps.push_back("never");
  }
  void Ping() { ++pings; }
};
ENGINE_DESCRIBE(TestWaiter, Behaviour) {
  // Registered by name because Invoke and the string form of StartCoroutine look operations up
  // that way.
  d.Op("Ping", &TestWaiter::Ping);
  d.Op("Outer", &TestWaiter::Outer);
}

class RoutineTest : public WorldTest {
 protected:
  TestWaiter* w = nullptr;
  void SetUp() override {
    WorldTest::SetUp();
    w = GameObject::Create("W")->AddComponent<TestWaiter>();
    Step();
  }
};

TEST_F(RoutineTest, TheFirstStepRunsInsideTheCallThatStartsIt) {
  w->StartCoroutine(w->WaitThenMark(1.f));
  ASSERT_EQ(w->steps, std::vector<std::string>{"first"});
  // 0.95 and then 1.05 seconds bracket the one-second wait, with a margin for the length of a
  // frame.
  RunFor(0.95f);
  EXPECT_EQ(w->steps.size(), 1u);
  RunFor(0.1f);
  EXPECT_EQ(w->steps.back(), "after wait");
  EXPECT_EQ(Engine::RoutineCount(), 0u);
}

TEST_F(RoutineTest, WaitsAndDelayedCallsStandStillAtTimeScaleZero) {
  w->StartCoroutine(w->WaitThenMark(0.5f));
  w->Invoke("Ping", 0.5f);
  w->InvokeRepeating("Ping", 1.f, 1.f);
  Time::timeScale = 0;
  RunFor(10.f);
  EXPECT_EQ(w->steps.size(), 1u);
  EXPECT_EQ(w->pings, 0);
  Time::timeScale = 1;
  // The waits start counting only now: the single call fires at 0.5, the repeating one at 1, 2 and
  // 3, giving four pings.
  RunFor(3.05f);
  EXPECT_EQ(w->steps.back(), "after wait");
  EXPECT_EQ(w->pings, 1 + 3);
}

TEST_F(RoutineTest, NextFrameResumesOncePerFrame) {
  w->StartCoroutine(w->FrameByFrame());
  Step(3);
  // Frame 0 comes from the start call itself, the other three from the three steps.
  EXPECT_EQ(w->steps, (std::vector<std::string>{"frame 0", "frame 1", "frame 2", "frame 3"}));
}

TEST_F(RoutineTest, NestedRoutineRunsAsAStepOfItsParent) {
  w->StartCoroutine("Outer");
  EXPECT_EQ(w->steps, (std::vector<std::string>{"outer start", "inner start"}));
  RunFor(0.6f);
  EXPECT_EQ(w->steps, (std::vector<std::string>{"outer start", "inner start", "inner end", "outer end"}));
}

TEST_F(RoutineTest, EndOfFrameResumesAfterUpdateInTheSameFrame) {
  w->StartCoroutine(w->EndOfFrame());
  EXPECT_TRUE(w->steps.empty());
  Step();
  EXPECT_EQ(w->steps, std::vector<std::string>{"end of frame"});
}

TEST_F(RoutineTest, RoutinesStopWhenTheirObjectIsDeactivatedButNotWhenTheComponentIsDisabled) {
  w->StartCoroutine(w->FrameByFrame());
  w->SetEnabled(false);
  Step(2);
  // One entry from the start plus two frames run while disabled.
  EXPECT_EQ(w->steps.size(), 3u) << "disabling the component keeps its routines";
  w->gameObject()->SetActive(false);
  Step(2);
  EXPECT_EQ(w->steps.size(), 3u);
  EXPECT_EQ(Engine::RoutineCount(), 0u);
  w->gameObject()->SetActive(true);
  Step(2);
  EXPECT_EQ(w->steps.size(), 3u) << "a stopped routine does not come back";
}

TEST_F(RoutineTest, ARoutineMayDeactivateItsOwnObject) {
  w->StartCoroutine(w->StopsItself());
  Step(3);
  EXPECT_EQ(w->steps, std::vector<std::string>{"before"});
  EXPECT_EQ(Engine::RoutineCount(), 0u);
}

TEST_F(RoutineTest, DestroyingTheOwnerStopsRoutinesAndDelayedCalls) {
  w->StartCoroutine(w->FrameByFrame());
  w->InvokeRepeating("Ping", 0.f, 0.1f);
  Object::Destroy(w->gameObject());
  Step(3);
  EXPECT_EQ(Engine::RoutineCount(), 0u);
  EXPECT_EQ(Engine::DelayedCallCount(), 0u);
}

TEST_F(RoutineTest, StopCoroutineAndCancelInvokeByName) {
  Coroutine c = w->StartCoroutine(w->FrameByFrame());
  w->InvokeRepeating("Ping", 0.f, 0.1f);
  // A second pending call under the same name. CancelInvoke has to drop both, and the six seconds
  // run below reach past its five-second delay.
  w->Invoke("Ping", 5.f);
  Step();
  w->StopCoroutine(c);
  EXPECT_TRUE(w->IsInvoking("Ping"));
  w->CancelInvoke("Ping");
  EXPECT_FALSE(w->IsInvoking("Ping"));
  int pings = w->pings;
  size_t steps = w->steps.size();
  RunFor(6.f);
  EXPECT_EQ(w->pings, pings);
  EXPECT_EQ(w->steps.size(), steps);
}

TEST_F(RoutineTest, AStartOnAnInactiveObjectIsRefusedWithALogLine) {
  w->gameObject()->SetActive(false);
  EXPECT_FALSE(w->StartCoroutine(w->FrameByFrame()));
  // Calling FrameByFrame only creates the routine; its body has not begun, so a refused start
  // leaves no trace in the log.
  EXPECT_TRUE(w->steps.empty());
  EXPECT_TRUE(Debug::Contains("not started"));
}

TEST_F(RoutineTest, DelayedCallOfAMissingOperationIsSkipped) {
  w->Invoke("NoSuchThing", 0.f);
  Step();
  EXPECT_TRUE(Debug::Contains("NoSuchThing"));
}

// The level timer on its own: mm:ss of whole seconds, and its own fail panel and a frozen game
// where no boss controller takes the run-out.

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/ui/graphics.h"
#include "support/world.h"
#include "world/timer.h"

using namespace engine;

namespace {

class TimerTest : public testing_support::WorldTest {};

TEST_F(TimerTest, ItShowsWholeMinutesAndSeconds) {
  struct Case {
    float t;
    const char* shown;
  };
  for (Case c : {Case{90.f, "01:30"}, Case{0.4f, "00:00"}, Case{64.98f, "01:04"}, Case{3599.9f, "59:59"},
                 Case{0.f, "00:00"}, Case{-3.f, "00:00"}})
    EXPECT_EQ(Timer::Format(c.t), c.shown) << c.t;
}

TEST_F(TimerTest, WithoutABossControllerItShowsItsOwnPanelAndFreezesTheGame) {
  auto* timer = GameObject::Create("LevelTimer")->AddComponent<Timer>();
  timer->timeValue = 65;
  timer->countdownTimer = GameObject::Create("TimeText")->AddComponent<Text>();
  GameObject* panel = GameObject::Create("TimeUp");
  panel->SetActive(false);
  timer->pnlLevelFail = panel;
  Step();
  EXPECT_EQ(timer->countdownTimer->text, "01:04");
  RunFor(64.9f);
  EXPECT_FALSE(panel->activeSelf());
  RunFor(0.2f);
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_EQ(timer->timeValue, 0.f);
  EXPECT_EQ(timer->countdownTimer->text, "00:00");
}

}  // namespace

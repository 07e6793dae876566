// Gamepads: the left stick moves past its dead zone, the right stick turns the camera, the buttons
// work as the game's keys, two pads add up, and a pad pulled out lets go of what it held.

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/input/gamepad.h"
#include "support/world.h"

using namespace engine;

namespace {

class GamepadTest : public testing_support::WorldTest {
 protected:
  void TearDown() override {
    Gamepad::Reset();
    Input::Reset();
    WorldTest::TearDown();
  }
};

TEST_F(GamepadTest, ButtonsWorkAsTheGamesKeysAndSticksAsItsAxes) {
  Gamepad::Connected(3);
  struct Case {
    PadButton button;
    KeyCode key;
  };
  for (Case c : {Case{PadButton::X, KeyCode::E}, Case{PadButton::Y, KeyCode::P}, Case{PadButton::B, KeyCode::F},
                 Case{PadButton::Start, KeyCode::Escape}, Case{PadButton::RightShoulder, KeyCode::K},
                 Case{PadButton::LeftStick, KeyCode::R}}) {
    Gamepad::SetButton(3, c.button, true);
    Step();
    EXPECT_TRUE(Input::GetKeyDown(c.key)) << KeyCodeName(c.key);
    Gamepad::SetButton(3, c.button, false);
    Step();
    EXPECT_FALSE(Input::GetKey(c.key)) << KeyCodeName(c.key);
  }
  Gamepad::SetButton(3, PadButton::A, true);
  Step();
  EXPECT_TRUE(TouchInput::GetButtonDown("Jump"));
  Gamepad::SetButton(3, PadButton::A, false);

  Gamepad::SetAxis(3, PadAxis::LeftX, 0.15f);  // resting thumbs drift a little
  EXPECT_EQ(Gamepad::move().x, 0.f);
  Gamepad::SetAxis(3, PadAxis::LeftX, 1.f);
  Gamepad::SetAxis(3, PadAxis::LeftY, 0.f);
  EXPECT_NEAR(Gamepad::move().x, 1.f, 1e-5f);
  Gamepad::SetAxis(3, PadAxis::LeftX, 0.f);
  Gamepad::SetAxis(3, PadAxis::LeftY, -1.f);  // pushed away: up
  EXPECT_NEAR(Gamepad::move().y, 1.f, 1e-5f);
  Gamepad::SetAxis(3, PadAxis::RightX, -1.f);
  EXPECT_NEAR(TouchInput::GetAxis("LookHorizontal"), -1.f, 1e-5f);
  Gamepad::SetAxis(3, PadAxis::RightX, 0.f);
  Gamepad::SetAxis(3, PadAxis::RightY, 0.6f);  // pulled back: look down, scaled from the dead zone
  EXPECT_NEAR(TouchInput::GetAxis("LookVertical"), -0.5f, 1e-5f);
  Gamepad::SetAxis(3, PadAxis::RightTrigger, 0.9f);
  Step();
  EXPECT_TRUE(Input::GetKey(KeyCode::K)) << "the trigger bites too";
}

TEST_F(GamepadTest, TwoPadsAddUpAndAPadPulledOutLetsGo) {
  Gamepad::Connected(0);
  Gamepad::Connected(1);
  EXPECT_EQ(Gamepad::connectedCount(), 2);
  Gamepad::SetButton(0, PadButton::X, true);
  Gamepad::SetButton(1, PadButton::X, true);
  Gamepad::SetButton(0, PadButton::X, false);
  Step();
  EXPECT_TRUE(Input::GetKey(KeyCode::E)) << "the other pad still holds it";
  Gamepad::SetAxis(1, PadAxis::RightX, 1.f);
  Gamepad::SetAxis(7, PadAxis::RightX, -1.f);  // a pad never connected is not heard
  EXPECT_NEAR(TouchInput::GetAxis("LookHorizontal"), 1.f, 1e-5f);
  Gamepad::SetAxis(1, PadAxis::LeftY, -1.f);
  Gamepad::Disconnected(1);
  Step();
  EXPECT_FALSE(Input::GetKey(KeyCode::E));
  EXPECT_EQ(TouchInput::GetAxis("LookHorizontal"), 0.f);
  EXPECT_EQ(Gamepad::move().y, 0.f);
  EXPECT_EQ(Gamepad::connectedCount(), 1);
}

}  // namespace

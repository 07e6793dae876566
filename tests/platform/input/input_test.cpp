// Input, as game code reads it: a key is "down" for exactly one frame, held while it stays down,
// and "up" for one frame; the touch controls read like the keyboard.

#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "support/world.h"

using namespace engine;

// Input is fed between frames, and Step moves the world on one frame, which is when the fed
// changes become visible to the readers. Each test follows that order: set, Step, then query.
// Keyboard, mouse, touch axes and virtual keys all go through it, while key name parsing needs no
// frame at all.
class InputTest : public testing_support::WorldTest {};

TEST_F(InputTest, HelloAKeyIsDownForOneFrameThenHeldThenUpForOneFrame) {
  Input::SetKey(KeyCode::E, true);  // fed between frames: seen from the next one
  EXPECT_FALSE(Input::GetKey(KeyCode::E));
  Step();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::E));
  EXPECT_TRUE(Input::GetKey(KeyCode::E));
  Step();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::E));
  EXPECT_TRUE(Input::GetKey(KeyCode::E));
  Input::SetKey(KeyCode::E, false);
  Step();
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::E));
  EXPECT_FALSE(Input::GetKey(KeyCode::E));
  Step();
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::E));
}

TEST_F(InputTest, ATapShorterThanAFrameStillCounts) {
  Input::SetPointer({120, 80});
  Input::SetMouseButton(0, true);
  // Press and release both land before the same frame, so that frame reports down and up together
  // while the held state is already false.
  Input::SetMouseButton(0, false);
  Step();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::mousePosition(), (Vector2{120, 80}));
}

TEST_F(InputTest, TouchControlsReadLikeTheKeyboard) {
  TouchInput::SetAxis("Horizontal", 3.f);
  TouchInput::SetAxis("Vertical", -0.25f);
  TouchInput::SetButton("Jump", true);
  TouchInput::SetVirtualKey(KeyCode::P, true);
  Step();
  // 3 is cut to 1, while -0.25 lies inside the range and passes unchanged. An axis nobody has set
  // reads 0 and is not an error.
  EXPECT_EQ(TouchInput::GetAxis("Horizontal"), 1.f) << "axes are clamped to -1..1";
  EXPECT_EQ(TouchInput::GetAxis("Vertical"), -0.25f);
  EXPECT_EQ(TouchInput::GetAxis("NoSuchAxis"), 0.f);
  EXPECT_TRUE(TouchInput::GetButtonDown("Jump"));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::P)) << "a virtual key reads like a keyboard key";
  EXPECT_TRUE(Input::GetKey(KeyCode::P));
}

TEST_F(InputTest, KeyNamesParseAsScriptsWriteThem) {
  struct Case {
    const char* name;
    KeyCode key;
  } cases[] = {{"E", KeyCode::E},        {"space", KeyCode::Space}, {"Escape", KeyCode::Escape},
               {"esc", KeyCode::Escape}, {"1", KeyCode::Alpha1},    {"UpArrow", KeyCode::UpArrow},
               {"f3", KeyCode::F3}};
  // Letter case does not have to match the enum name, and short forms work too: "esc" gives Escape
  // and "1" gives Alpha1. An unknown name yields an empty result.
  for (const Case& c : cases) EXPECT_EQ(ParseKeyCode(c.name), c.key) << c.name;
  EXPECT_FALSE(ParseKeyCode("Banana"));
}

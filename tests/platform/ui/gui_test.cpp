// Immediate-mode drawing: what OnGUI draws is recorded for the frame, then cleared.

#include "platform/ui/gui.h"

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

// Draws a frame and a health label; the label's text changes with `health`.
class TestStatusPanel : public Behaviour {
  ENGINE_COMPONENT(TestStatusPanel)
 public:
  // The default of 75 is what the first test expects to see as "75/100".
  int health = 75;
  bool tinted = false;
  GUIStyle style;
  void OnGUI() override {
    // Drawn before the tint is set, so the frame stays white even on a tinted panel and is command
    // 0, with the label as command 1.
    GUI::DrawTexture(Rect{20, 20, 310, 115}, "ui/frame");
    // The colour is shared static state and is not put back here, so the label picks it up and the
    // next frame has to start from white again.
    if (tinted) GUI::color = Color{1, 0, 0, 0.5f};
    GUI::Label(Rect{152, 48, 160, 19}, std::to_string(health) + "/100", style);
  }
};
ENGINE_DESCRIBE(TestStatusPanel, Behaviour) {}

class GUITest : public WorldTest {};

TEST_F(GUITest, HelloImmediateModeDrawing) {
  auto* panel = GameObject::Create("HealthBar")->AddComponent<TestStatusPanel>();
  panel->style.fontSize = 16;
  Step();
  const auto& cmds = GUI::Commands();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].kind, GUICommand::Kind::Texture);
  EXPECT_EQ(cmds[0].texture, "ui/frame");
  EXPECT_EQ(cmds[0].rect, (Rect{20, 20, 310, 115}));
  EXPECT_EQ(cmds[1].kind, GUICommand::Kind::Label);
  EXPECT_EQ(cmds[1].text, "75/100");
  EXPECT_EQ(cmds[1].style.fontSize, 16);
}

TEST_F(GUITest, CommandsAreRecordedPerFrameAndCleared) {
  auto* panel = GameObject::Create("HealthBar")->AddComponent<TestStatusPanel>();
  // Three frames of two commands each would leave six if they piled up; two means just the last
  // frame is held.
  Step(3);
  EXPECT_EQ(GUI::Commands().size(), 2u) << "each frame replaces the last one's drawing";
  panel->health = 40;
  Step();
  ASSERT_EQ(GUI::Commands().size(), 2u);
  EXPECT_EQ(GUI::Commands()[1].text, "40/100");

  panel->gameObject()->SetActive(false);
  Step();
  EXPECT_TRUE(GUI::Commands().empty()) << "nothing drew this frame";
}

TEST_F(GUITest, TheTintIsCapturedPerCallAndResetEachFrame) {
  auto* panel = GameObject::Create("HealthBar")->AddComponent<TestStatusPanel>();
  panel->tinted = true;
  Step();
  ASSERT_EQ(GUI::Commands().size(), 2u);
  EXPECT_EQ(GUI::Commands()[0].color, Color::white());
  EXPECT_EQ(GUI::Commands()[1].color, (Color{1, 0, 0, 0.5f}));
  panel->tinted = false;
  // With tinted off the panel no longer writes the colour, so white here can come just from the
  // per-frame reset.
  Step();
  EXPECT_EQ(GUI::Commands()[1].color, Color::white()) << "back to white at the next frame";
}

TEST_F(GUITest, DrawingOutsideOnGUIDrawsNothingAndIsLogged) {
  // Called from the test body with no Step running, so no OnGUI is in progress for either call.
  GUI::Label(Rect{0, 0, 10, 10}, "stray");
  GUI::DrawTexture(Rect{0, 0, 10, 10}, "stray");
  EXPECT_TRUE(GUI::Commands().empty());
  EXPECT_EQ(Debug::Count("outside OnGUI"), 1u) << "one line per frame, not per call";
  EXPECT_TRUE(Debug::Contains("call it from OnGUI"));
}

/*
 * Records the drawing calls made during OnGUI as a list of commands. A registered engine system
 * empties the list and starts recording in BeforeGUI, then stops in EndFrame without emptying it,
 * so the commands can still be read afterwards. Every drawing call passes through Accept first and
 * then stores its arguments with the current colour and depth.
 */
#include "platform/ui/gui.h"

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/ui/canvas.h"

namespace engine {

ENGINE_RUN_STATIC(GUI::color);
ENGINE_RUN_STATIC(GUI::depth);

ENGINE_DESCRIBE_STRUCT(GUIStyle) {
  d.Field("fontSize", &GUIStyle::fontSize);
  d.Field("textColor", &GUIStyle::textColor);
  d.Field("fontStyle", &GUIStyle::fontStyle);
  d.Field("alignment", &GUIStyle::alignment);
  d.Field("wordWrap", &GUIStyle::wordWrap);
  d.Field("font", &GUIStyle::font);
  d.Field("background", &GUIStyle::background);
}

namespace {

struct GUIState {
  std::vector<GUICommand> commands;
  bool recording = false;
  int64_t warnedFrame = -1;
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
GUIState& S() {
  static GUIState s;
  return s;
}

// Opens the recording just before OnGUI and closes it at the end of the frame.
struct GUISystem final : EngineSystem {
  void BeforeGUI() override {
    S().commands.clear();
    S().recording = true;
    GUI::color = Color::white();
    GUI::depth = 0;
  }
  void EndFrame() override { S().recording = false; }
  void WorldReset() override {
    // Also drops the commands already recorded and forgets the last warned frame.
    S() = GUIState{};
    GUI::color = Color::white();
    GUI::depth = 0;
  }
};

[[maybe_unused]] const bool kRegistered = [] {
  static GUISystem system;
  Engine::AddSystem(&system);
  return true;
}();

bool Accept(const char* call) {
  GUIState& s = S();
  if (s.recording) return true;
  // One warning per frame, whichever call comes first, so a call in a loop cannot flood the log.
  if (s.warnedFrame != Time::frameCount) {
    s.warnedFrame = Time::frameCount;
    Debug::LogWarning(std::string(call) + " was called outside OnGUI and draws nothing; call it from OnGUI.");
  }
  return false;
}

}  // namespace

void GUI::DrawTexture(const Rect& position, const std::string& texture, ScaleMode scaleMode) {
  if (!Accept("GUI::DrawTexture")) return;
  GUICommand c;
  c.kind = GUICommand::Kind::Texture;
  c.rect = position;
  c.texture = texture;
  c.scaleMode = scaleMode;
  // Copied now, so changing GUI::color or GUI::depth later affects only later calls.
  c.color = color;
  c.depth = depth;
  S().commands.push_back(std::move(c));
}

void GUI::Label(const Rect& position, const std::string& text) { Label(position, text, GUIStyle{}); }

void GUI::Label(const Rect& position, const std::string& text, const GUIStyle& style) {
  if (!Accept("GUI::Label")) return;
  GUICommand c;
  c.kind = GUICommand::Kind::Label;
  c.rect = position;
  c.text = text;
  c.style = style;
  c.color = color;
  c.depth = depth;
  S().commands.push_back(std::move(c));
}

float GUI::pixelScale() { return CanvasScaler::DefaultScaleFor(Input::screenSize); }

Vector2 GUI::screenSize() {
  // A 1920 x 1440 screen has ratios 1.5 and 2 to the reference; the default Expand takes 1.5,
  // giving 1280 x 960 interface pixels.
  const float k = pixelScale();
  return {Input::screenSize.x / k, Input::screenSize.y / k};
}

const std::vector<GUICommand>& GUI::Commands() { return S().commands; }
bool GUI::recording() { return S().recording; }

}  // namespace engine

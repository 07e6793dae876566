#pragma once
// Immediate-mode drawing, for OnGUI: textures and labels in rectangles of interface pixels
// (origin at the top-left). Interface pixels are laid out for the 1280 x 720 reference screen and
// scale with the window like a canvas with the default CanvasScaler (pixelScale), so what OnGUI
// draws keeps its place beside the canvases at every resolution. Each call during OnGUI appends a command to this
// frame's list; the list is cleared just before OnGUI runs, so after a frame it holds exactly that frame's drawing, in
// call order, for the front end and tests. Calls made outside OnGUI draw nothing and are logged.
//
//   void HealthBarC::OnGUI() {
//     GUI::DrawTexture(Rect{20, 20, 310, 115}, maxHpBar);
//     GUI::Label(Rect{152, 48, hptext, 19}, "75/100", hpTextStyle);
//   }

#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/ui/graphics.h"

namespace engine {

// How a label's text looks. A zero font size means the default size.
struct GUIStyle {
  ENGINE_STRUCT(GUIStyle)
  int fontSize = 0;
  Color textColor = Color::white();
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wordWrap = false;
  std::string font;        // empty: the default font
  std::string background;  // a picture drawn behind the text; empty: none
};

enum class ScaleMode { StretchToFill = 0, ScaleAndCrop = 1, ScaleToFit = 2 };

struct GUICommand {
  enum class Kind { Texture, Label };
  Kind kind = Kind::Texture;
  Rect rect;
  std::string texture;  // Texture: the picture's name
  std::string text;     // Label: the text
  GUIStyle style;       // Label: its style
  ScaleMode scaleMode = ScaleMode::StretchToFill;
  Color color = Color::white();  // GUI::color when the call was made
  int depth = 0;                 // GUI::depth when the call was made; lower draws over higher
};

class GUI {
 public:
  // Tints everything drawn after it in this frame; back to white at the start of each frame.
  static inline Color color = Color::white();
  // Sorting among OnGUI callers: lower depth draws on top. Back to 0 at the start of each frame.
  static inline int depth = 0;

  static void DrawTexture(const Rect& position, const std::string& texture,
                          ScaleMode scaleMode = ScaleMode::StretchToFill);
  static void Label(const Rect& position, const std::string& text);
  static void Label(const Rect& position, const std::string& text, const GUIStyle& style);

  // Screen pixels per interface pixel on the current screen.
  static float pixelScale();
  // The interface's own size in interface pixels: the screen divided by pixelScale.
  static Vector2 screenSize();

  // This frame's commands, in call order.
  static const std::vector<GUICommand>& Commands();
  // Whether OnGUI is running (calls are recorded only then).
  static bool recording();
};

}  // namespace engine

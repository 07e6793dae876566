#pragma once
// Texts, images and buttons of the retained-mode interface. They are models: the front end draws
// them from these fields in hierarchy order (later siblings over earlier ones), and tests read
// them. Pictures are named by strings ("ui/pause", "tips/3"); an empty name draws a plain
// rectangle in the colour.

#include <string>

#include "platform/core/describe.h"
#include "platform/core/event_list.h"
#include "platform/core/named_enum.h"

namespace engine {

// A float that stays within 0..1: every assignment clamps, so `fill += 0.15f * dt` can never
// overshoot. NaN becomes 0.
class Clamped01 {
 public:
  Clamped01() = default;
  Clamped01(float v) : v_(Clamp(v)) {}
  Clamped01& operator=(float v) {
    v_ = Clamp(v);
    return *this;
  }
  Clamped01& operator+=(float d) { return *this = v_ + d; }
  Clamped01& operator-=(float d) { return *this = v_ - d; }
  operator float() const { return v_; }
  float value() const { return v_; }

 private:
  static float Clamp(float v) { return v >= 0.f ? (v <= 1.f ? v : 1.f) : 0.f; }
  float v_ = 0.f;
};

template <>
struct Codec<Clamped01> {
  static const char* Name() { return "fraction"; }
  static void Write(const Clamped01& v, Json& out, RefWriter&) { jsonio::SetFloat(out, v.value()); }
  static bool Read(Clamped01& v, const Json& j, FieldReader& r) {
    float f = 0.f;
    if (!Codec<float>::Read(f, j, r)) return false;
    v = f;
    return true;
  }
};

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
ENGINE_NAMED_ENUM(TextAnchor, {TextAnchor::UpperLeft, "UpperLeft"}, {TextAnchor::UpperCenter, "UpperCenter"},
                  {TextAnchor::UpperRight, "UpperRight"}, {TextAnchor::MiddleLeft, "MiddleLeft"},
                  {TextAnchor::MiddleCenter, "MiddleCenter"}, {TextAnchor::MiddleRight, "MiddleRight"},
                  {TextAnchor::LowerLeft, "LowerLeft"}, {TextAnchor::LowerCenter, "LowerCenter"},
                  {TextAnchor::LowerRight, "LowerRight"})

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };
ENGINE_NAMED_ENUM(FontStyle, {FontStyle::Normal, "Normal"}, {FontStyle::Bold, "Bold"}, {FontStyle::Italic, "Italic"},
                  {FontStyle::BoldAndItalic, "BoldAndItalic"})

// Simple: the picture stretched over the rectangle. Sliced and Tiled: drawn with fixed borders or
// repeated (the front end decides). Filled: only the part given by fillAmount and fillMethod.
enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
ENGINE_NAMED_ENUM(ImageType, {ImageType::Simple, "Simple"}, {ImageType::Sliced, "Sliced"}, {ImageType::Tiled, "Tiled"},
                  {ImageType::Filled, "Filled"})

// Horizontal and Vertical fill from the side named by fillOrigin (0: left or top, 1: right or
// bottom); the radial methods sweep from fillOrigin's edge, clockwise when fillClockwise.
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
ENGINE_NAMED_ENUM(FillMethod, {FillMethod::Horizontal, "Horizontal"}, {FillMethod::Vertical, "Vertical"},
                  {FillMethod::Radial90, "Radial90"}, {FillMethod::Radial180, "Radial180"},
                  {FillMethod::Radial360, "Radial360"})

// Something drawn in its object's rectangle. With raycastTarget it also takes taps, so a panel
// over a button keeps the tap from reaching the button.
class Graphic : public Behaviour {
  ENGINE_COMPONENT(Graphic)
 public:
  Color color = Color::white();
  bool raycastTarget = true;
  // "Text", "Image": what the front end draws.
  virtual const char* kind() const = 0;
};

class Text : public Graphic {
  ENGINE_COMPONENT(Text)
 public:
  std::string text;
  std::string font;  // empty: the default font
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wordWrap = true;
  const char* kind() const override { return "Text"; }
};

class Image : public Graphic {
  ENGINE_COMPONENT(Image)
 public:
  std::string sprite;  // the picture's name; empty draws the colour only
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;
  bool fillClockwise = true;
  Clamped01 fillAmount = 1.f;  // shown part when type is Filled; always within 0..1
  bool preserveAspect = false;
  const char* kind() const override { return "Image"; }
};

// A tap on the button (UI::Click, UI::Press, the front end) raises onClick when the button's
// object is active in the hierarchy and the button is enabled and interactable: scene listeners
// first, then listeners added in code.
class Button : public Behaviour {
  ENGINE_COMPONENT(Button)
 public:
  bool interactable = true;
  EventList onClick;
  Ref<Image> image;  // the button's picture; when not set in the scene, the Image on its own object

  // Whether a tap would press it now.
  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
  // Presses it as a tap would. False, saying why in `why`, when it cannot be pressed.
  bool Press(std::string* why = nullptr);

  void Awake() override;
};

// Panels and texts that a scene may leave unset: an empty reference is skipped.
inline void Show(const Ref<GameObject>& panel, bool on) {
  if (GameObject* g = panel.get()) g->SetActive(on);
}
inline void SetText(const Ref<Text>& text, const std::string& s) {
  if (Text* t = text.get()) t->text = s;
}

}  // namespace engine

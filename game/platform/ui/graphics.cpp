/*
 * Registers the content-file fields of the interface components and carries out a button press.
 * Press checks the object, the button and the canvases above it in turn, stops at the first
 * obstacle with a message that names it, and otherwise invokes the onClick listeners.
 */
#include "platform/ui/graphics.h"

#include "platform/core/debug.h"
#include "platform/ui/canvas.h"

namespace engine {

ENGINE_DESCRIBE(Graphic, Behaviour) {
  d.Field("color", &Graphic::color);
  d.Field("raycastTarget", &Graphic::raycastTarget);
}

ENGINE_DESCRIBE(Text, Graphic) {
  d.Field("text", &Text::text);
  d.Field("font", &Text::font);
  d.Field("fontSize", &Text::fontSize);
  d.Field("fontStyle", &Text::fontStyle);
  d.Field("alignment", &Text::alignment);
  d.Field("wordWrap", &Text::wordWrap);
}

ENGINE_DESCRIBE(Image, Graphic) {
  d.Field("sprite", &Image::sprite);
  // "type" names the class in content files, so the image type is spelled "imageType" there.
  d.Field("imageType", &Image::type);
  d.Field("fillMethod", &Image::fillMethod);
  d.Field("fillOrigin", &Image::fillOrigin);
  d.Field("fillClockwise", &Image::fillClockwise);
  d.Field("fillAmount", &Image::fillAmount);
  d.Field("preserveAspect", &Image::preserveAspect);
}

ENGINE_DESCRIBE(Button, Behaviour) {
  d.Field("interactable", &Button::interactable);
  d.Field("onClick", &Button::onClick);
  d.Field("image", &Button::image);
}

void Button::Awake() {
  // An image set in the scene is kept; the lookup only fills an empty reference.
  if (!image) image = GetComponent<Image>();
}

bool Button::Press(std::string* why) {
  auto fail = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  const std::string path = "\"" + transform()->Path() + "\"";
  GameObject* go = gameObject();
  if (!go->activeInHierarchy()) {
    if (!go->activeSelf()) return fail(path + " is inactive; activate it before pressing its button.");
    // Walks upwards, so the nearest inactive ancestor is named. With both HUD and HUD/Panel
    // inactive, a button in Panel reports Panel first.
    for (Transform* t = transform()->parent(); t; t = t->parent())
      if (!t->gameObject()->activeSelf())
        return fail(path + " is inactive because \"" + t->Path() + "\" is inactive; activate it first.");
    return fail(path + " is not active in the hierarchy.");
  }
  if (!enabled()) return fail("the Button on " + path + " is disabled; enable it first.");
  if (!interactable) return fail("the Button on " + path + " is not interactable.");
  // Starts at the button's own object and goes up to the root, so one disabled canvas at any level
  // blocks the press. IsInteractable does not look at canvases.
  for (Transform* t = transform(); t; t = t->parent())
    if (Canvas* c = t->gameObject()->GetComponent<Canvas>(); c && !c->enabled())
      return fail("the Canvas on \"" + t->Path() + "\" that holds " + path + " is disabled.");
  onClick.Invoke();
  return true;
}

}  // namespace engine

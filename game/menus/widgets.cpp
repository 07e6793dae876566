/*
 * Drives three independent menu behaviours: a button subscription that loads a scene, a caption
 * that follows a picture or a timer, and a model that turns by itself, by drag and by keys. The
 * button is looked up in Awake and subscribed in OnEnable, while the other two do their work in
 * Update.
 */
#include "menus/widgets.h"

#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/ui/graphics.h"

using namespace engine;

ENGINE_DESCRIBE(SceneButton, Behaviour) {
  d.Field("sceneName", &SceneButton::sceneName);
  d.Field("button", &SceneButton::button);
  d.Op("Load", &SceneButton::Load);
}

ENGINE_DESCRIBE(TipText, Behaviour) {
  d.Field("text", &TipText::text);
  d.Field("image", &TipText::image);
  d.Field("pictures", &TipText::pictures);
  d.Field("captions", &TipText::captions);
  d.Field("interval", &TipText::interval);
}

ENGINE_DESCRIBE(Turntable, Behaviour) {
  d.Field("degreesPerSecond", &Turntable::degreesPerSecond);
  d.Field("dragDegreesPerPixel", &Turntable::dragDegreesPerPixel);
}

// --- SceneButton ---------------------------------------------------------------------------------

void SceneButton::Load() { SceneManager::LoadScene(sceneName); }

void SceneButton::Awake() { button = GetComponent<Button>(); }

void SceneButton::OnEnable() {
  // A nonzero listener_ means already subscribed; without this test a second enable would load the
  // scene twice per press.
  if (listener_ != 0 || !button) return;
  Ref<SceneButton> self = this;
  listener_ = button->onClick.AddListener([self] {
    if (self) self->Load();
  });
}

void SceneButton::OnDisable() {
  if (listener_ == 0) return;
  if (Button* b = button.get()) b->onClick.RemoveListener(listener_);
  listener_ = 0;
}

// --- TipText -------------------------------------------------------------------------------------

void TipText::Start() {
  // With an image set, shown_ stays -1, so the first matching picture in Update writes its
  // caption.
  if (!image && !captions.empty()) {
    shown_ = Random::Range(0, int(captions.size()));
    if (text) text->text = captions[size_t(shown_)];
    left_ = interval;
  }
}

void TipText::Update() {
  Text* t = text.get();
  if (!t || captions.empty()) return;
  if (Image* img = image.get()) {
    for (size_t i = 0; i < pictures.size() && i < captions.size(); ++i)
      if (pictures[i] == img->sprite) {
        if (int(i) != shown_) t->text = captions[i];
        shown_ = int(i);
        return;
      }
    // A picture that is not listed leaves the last caption standing.
    return;
  }
  left_ -= Time::deltaTime;
  if (left_ > 0.f) return;
  // The floor of 0.1 s keeps a zero or negative interval from changing the caption every frame.
  left_ = interval > 0.1f ? interval : 0.1f;
  shown_ = (shown_ + 1) % int(captions.size());
  t->text = captions[size_t(shown_)];
}

// --- Turntable -----------------------------------------------------------------------------------

void Turntable::Update() {
  float turn = degreesPerSecond * Time::deltaTime;
  const float x = Input::mousePosition().x;
  if (Input::GetMouseButton(0)) {
    // The frame of the press only marks the drag. After that, 50 pixels to the right at 0.4 add 20
    // degrees, without deltaTime because the movement is already a per-frame amount.
    if (dragging_) turn += (x - lastX_) * dragDegreesPerPixel;
    dragging_ = true;
  } else {
    dragging_ = false;
  }
  lastX_ = x;
  if (Input::GetKey(KeyCode::LeftArrow) || Input::GetKey(KeyCode::A)) turn -= 90.f * Time::deltaTime;
  if (Input::GetKey(KeyCode::RightArrow) || Input::GetKey(KeyCode::D)) turn += 90.f * Time::deltaTime;
  if (turn != 0.f) transform()->Rotate({0, turn, 0}, true);
}

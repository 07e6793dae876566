#include "web/web_throw.h"

#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/camera/camera.h"
#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

using namespace engine;

ENGINE_RUN_STATIC(WebThrow::ins);

void WebThrow::Awake() { ins = this; }

// The character shown last throws, also when all of them woke before the controller picked one
// (a scene that lists them active).
void WebThrow::OnEnable() { ins = this; }

void WebThrow::OnDestroy() {
  if (ins.get() == this) ins.Reset();
}

void WebThrow::Start() { spideranim = GetComponent<Animator>(); }

void WebThrow::Update() {
  if (Input::GetMouseButtonDown(0)) Throw();
  if (Input::GetMouseButtonUp(0)) iscalled = true;
}

void WebThrow::Throw() {
  Camera* cam = Camera::main();
  if (!cam) return;
  // A press on one of the interface's buttons belongs to the button (pause, the panels), not to
  // the world behind it.
  if (UI::HitTest(Input::mousePosition())) return;
  hit = RaycastHit{};
  const bool struck = Physics::Raycast(cam->ScreenPointToRay(Input::mousePosition()), hit, 100.f);
  if (!struck || !iscalled) return;
  // The web sound is switched off with the template while paused: then there is nothing to play.
  if (AudioSource* s = Websound.get(); s && s->isActiveAndEnabled()) s->Play();
  // Each throw plays the throw from its start, also when one is still playing.
  if (Animator* a = spideranim.get()) a->Play("attack_2", -1, 0.f);
  if (GameObject* web = projectiles.get(); web && spawnPosition) {
    GameObject* copy = Instantiate(web, spawnPosition->position(), Quaternion::identity());
    copy->transform()->LookAt(hit.point);
    // Made from the inactive template while paused, it does nothing; it goes at the end of the
    // frame rather than lie about for the rest of the level.
    if (!copy->activeSelf()) Object::Destroy(copy);
  }
  iscalled = false;
}

ENGINE_DESCRIBE(WebThrow, engine::Behaviour) {
  using C = WebThrow;
  d.Field("projectiles", &C::projectiles);
  d.Field("spawnPosition", &C::spawnPosition);
  d.Field("Websound", &C::Websound);
  d.Field("iscalled", &C::iscalled);
}

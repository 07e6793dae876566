/*
 * Moves three props by script: each adds up game time and derives its pose from that, from the
 * animator's progress or from both. ThrowPose and CocoonHoist store a rest pose in Start and
 * offset from it each frame, so their swings do not drift. ScorePopup schedules its own removal in
 * Start and only rises and fades until then.
 */
#include "web/gallery_props.h"

#include <cmath>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/ui/graphics.h"

using namespace engine;

// --- ThrowPose -----------------------------------------------------------------------------

void ThrowPose::Start() {
  if (Transform* b = body.get()) rest_ = b->localPosition();
}

void ThrowPose::Update() {
  Transform* b = body.get();
  if (!b) return;
  time_ += Time::deltaTime;
  float pitch = 0.f, forward = 0.f, lift = std::sin(time_ * 2.2f) * 0.015f;
  if (auto* anim = GetComponent<Animator>()) {
    AnimatorStateInfo info = anim->GetCurrentAnimatorStateInfo(0);
    // The time check matters because the state may still be the current one after its clip has
    // ended; the body then only breathes.
    if (info.IsName("attack_2") && info.normalizedTime < 1.f) {
      float n = Mathf::Clamp01(info.normalizedTime);
      if (n < 0.3f) {  // rears up
        float k = n / 0.3f;
        pitch = -rear * k;
        lift += 0.2f * k;
      } else if (n < 0.5f) {  // strikes: the web leaves here
        float k = (n - 0.3f) / 0.2f;
        // Each phase starts where the last one ended, so the body never jumps. With rear 30 the
        // pitch goes from 0 to -30, swings to 12 at n = 0.5, then returns to 0.
        pitch = Mathf::Lerp(-rear, rear * 0.4f, k);
        forward = lunge * k;
        lift += 0.2f * (1.f - k);
      } else {  // settles back
        float k = (n - 0.5f) / 0.5f;
        pitch = rear * 0.4f * (1.f - k);
        forward = lunge * (1.f - k);
      }
    }
  }
  b->SetLocalPosition(rest_ + Vector3{0.f, lift, forward});
  b->SetLocalRotation(Quaternion::Euler(pitch, 0.f, 0.f));
}

// --- CocoonHoist ---------------------------------------------------------------------------

void CocoonHoist::Start() { base_ = transform()->rotation(); }

void CocoonHoist::Update() {
  const float dt = Time::deltaTime;
  if (dt <= 0.f) return;
  age_ += dt;
  Transform* t = transform();
  if (age_ > delay) {
    Vector3 p = t->position();
    // A cocoon already above `height` stays there; it is never pulled down.
    if (p.y < height) {
      // Eases in as the line takes the weight.
      float k = Mathf::Clamp01((age_ - delay) / 0.8f);
      p.y = std::min(height, p.y + speed * k * dt);
      t->SetPosition(p);
    }
  }
  float s = std::sin(age_ * swayRate * 2.f * kPi) * sway;
  // The second swing runs 1.3 times as fast, so the two fall out of step and the cocoon wanders
  // instead of rocking along one line.
  float c = std::cos(age_ * swayRate * 1.3f * 2.f * kPi) * sway * 0.6f;
  t->SetRotation(Quaternion::Euler(s, 0.f, c) * base_);
}

// --- ScorePopup ----------------------------------------------------------------------------

void ScorePopup::Start() { Object::Destroy(gameObject(), life); }

void ScorePopup::Update() {
  const float dt = Time::deltaTime;
  age_ += dt;
  Transform* t = transform();
  t->SetPosition(t->position() + Vector3::up() * (rise * dt));
  // Above 1 the value is clamped, so the text stays solid for the first half of its life. With
  // life 1, an age of 0.75 gives 0.5. A life of 0 skips the division.
  float fade = life > 0.f ? Mathf::Clamp01(1.f - (age_ - life * 0.5f) / (life * 0.5f)) : 0.f;
  for (Text* text : gameObject()->GetComponentsInChildren<Text>()) text->color.a = fade;
}

ENGINE_DESCRIBE(ThrowPose, engine::Behaviour) {
  d.Field("body", &ThrowPose::body);
  d.Field("rear", &ThrowPose::rear);
  d.Field("lunge", &ThrowPose::lunge);
}

ENGINE_DESCRIBE(CocoonHoist, engine::Behaviour) {
  d.Field("delay", &CocoonHoist::delay);
  d.Field("speed", &CocoonHoist::speed);
  d.Field("height", &CocoonHoist::height);
  d.Field("sway", &CocoonHoist::sway);
  d.Field("swayRate", &CocoonHoist::swayRate);
}

ENGINE_DESCRIBE(ScorePopup, engine::Behaviour) {
  d.Field("rise", &ScorePopup::rise);
  d.Field("life", &ScorePopup::life);
}

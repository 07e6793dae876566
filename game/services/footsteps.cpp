// The player's footsteps, jumps and landings, heard from how the character moves rather than from
// the movement code: a step each stride while it walks or runs on the ground, a jump when it leaves
// the ground going up, a step when it lands. It only reads positions, so the game plays exactly
// the same with it.

#include <cmath>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/physics/character_controller.h"

using namespace engine;

namespace {

constexpr float kStride = 0.9f;  // metres between steps: the spider's legs patter

struct Footsteps final : EngineSystem {
  void EndFrame() override {
    GameObject* player = GameObject::FindWithTag("Player");
    if (!player || !player->activeInHierarchy()) {
      tracking = 0;
      return;
    }
    const Vector3 at = player->transform()->position();
    auto* controller = player->GetComponent<CharacterController>();
    const bool grounded = controller ? controller->isGrounded() : true;
    if (tracking != player->GetInstanceID()) {
      tracking = player->GetInstanceID();
      last = at;
      wasGrounded = grounded;
      walked = 0;
      return;
    }
    const Vector3 d = at - last;
    last = at;
    const float across = std::sqrt(d.x * d.x + d.z * d.z);
    if (across > 2.f) return;  // put somewhere else, not walked there
    if (grounded) {
      walked += across;
      if (walked >= kStride) {
        walked = 0;
        AudioSource::PlayClipAtPoint("step", at, 0.35f);
      }
    }
    if (wasGrounded && !grounded && d.y > 0) AudioSource::PlayClipAtPoint("jump", at, 0.6f);
    if (!wasGrounded && grounded) AudioSource::PlayClipAtPoint("step", at, 0.7f);
    wasGrounded = grounded;
  }
  void WorldReset() override { tracking = 0; }
  void SceneLoaded() override { tracking = 0; }

  uint64_t tracking = 0;
  Vector3 last;
  bool wasGrounded = true;
  float walked = 0;
};

[[maybe_unused]] const bool kRegistered = [] {
  static Footsteps system;
  Engine::AddSystem(&system);
  return true;
}();

}  // namespace

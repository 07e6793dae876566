#pragma once
// Throwing webs at the tapped point, on each character of the web scene. A press of pointer
// button 0 casts a ray from the main camera through the pointer, up to 100 units, against the
// scene's colliders; when it strikes something and the button was released since the last throw,
// the web sound plays, the character plays "attack_2", and a copy of the web template is made at
// the spawn position, turned towards the struck point. The template moves and catches by itself.
//
// The web controller switches the template active (start, resume) or inactive (pause) together
// with the web sound, so a web thrown while paused is an inactive copy that does nothing (and is
// removed at the end of its frame), and it disables this component when the level's time is up.

#include "platform/core/describe.h"
#include "platform/physics/physics.h"

namespace engine {
class Animator;
class AudioSource;
}  // namespace engine

class WebThrow : public engine::Behaviour {
  ENGINE_COMPONENT(WebThrow)
 public:
  static inline engine::Ref<WebThrow> ins;

  engine::Ref<engine::GameObject> projectiles;  // the web template
  engine::Ref<engine::Transform> spawnPosition;
  engine::Ref<engine::AudioSource> Websound;
  bool iscalled = true;  // a throw is allowed; cleared by a throw, set again on release

  // The last aiming ray's result.
  const engine::RaycastHit& lastHit() const { return hit; }

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Throw();

  engine::Ref<engine::Animator> spideranim;
  engine::RaycastHit hit;
};

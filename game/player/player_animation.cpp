/*
 * Drives the character's animation from stick input, ground contact and the attack component's
 * state. There are two drivers: one cross-fades named clips on an Animation, the other feeds
 * parameters to an Animator and also spends and restores mana for running. Each sets useMecanim on
 * the AttackTriggerC beside it in Start, and both copy their run state to
 * PlayerInputControllerC::isRunning, which must stay in step with their own flag. Smaller
 * components limit clips to the upper body and switch the aiming mode together with the orbit
 * camera.
 */
#include "player/player_animation.h"

#include "platform/anim/animation.h"
#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/kit/character_motor.h"
#include "platform/kit/orbit_camera.h"
#include "platform/physics/character_controller.h"
#include "player/attack_trigger_c.h"
#include "world/global_condition.h"
#include "world/status_c.h"
#include "world/story_face.h"

using namespace engine;

ENGINE_RUN_STATIC(PlayerAnimationC::isRunning);
ENGINE_RUN_STATIC(PlayerMecanimAnimationC::isRunning);

namespace {
// A character without a motion controller counts as standing, so its clips still follow the sticks.
bool OnGround(const CharacterController* cc) { return !cc || Any(cc->collisionFlags() & CollisionFlags::Below); }
}  // namespace

// --- clip-based driver ----------------------------------------------------------------------

void PlayerAnimationC::TakeMainModel() {
  // The attack component's model wins over whatever mainModel held, and this object stands in when
  // there is none. AnimationSpeedSet calls this again, so a model swapped on the attack component
  // is picked up at the next speed change.
  AttackTriggerC* atk = GetComponent<AttackTriggerC>();
  mainModel = (atk && atk->mainModel) ? atk->mainModel.get() : gameObject();
}

// Looked up on every call, so a replaced model needs no cache reset. Null when there is no model
// or it has no Animation; callers must check.
Animation* PlayerAnimationC::Clips() const {
  GameObject* m = mainModel.get();
  return m ? m->GetComponent<Animation>() : nullptr;
}

void PlayerAnimationC::Start() {
  if (!player) player = gameObject();
  TakeMainModel();
  if (AttackTriggerC* atk = GetComponent<AttackTriggerC>()) atk->useMecanim = false;
  AnimationSpeedSet();
  gamePlay = GetComponent<EatingFace>();
  // Layer 5 places the hurt clip above the double jump, which DoubleJumpAnimation puts on layer 2.
  if (Animation* a = Clips(); a && !hurt.empty())
    if (AnimationState* s = a->state(hurt)) s->layer = 5;
}

// Copies the speed fields into the clip states. Changing a field has no effect on playback until
// this runs again. Running and both sidesteps share one speed, backing has its own, and unnamed or
// unknown clips are skipped.
void PlayerAnimationC::AnimationSpeedSet() {
  TakeMainModel();
  Animation* a = Clips();
  if (!a) return;
  auto speed = [a](const std::string& clip, float v) {
    if (clip.empty()) return;
    if (AnimationState* s = a->state(clip)) s->speed = v;
  };
  speed(run, runMaxAnimationSpeed);
  speed(right, runMaxAnimationSpeed);
  speed(left, runMaxAnimationSpeed);
  speed(back, backMaxAnimationSpeed);
}

// Sideways input is tested first and wins over forward: h = 0.5 with v = 1 gives the right clip,
// not run. Values within 0.1 of zero on both axes count as no input and give idle.
std::string PlayerAnimationC::ChooseClip(float h, float v) const {
  if (h > 0.1f) return right;
  if (h < -0.1f) return left;
  if (v > 0.1f) return run;
  if (v < -0.1f) return back;
  return idle;
}

void PlayerAnimationC::Update() {
  // While time is stopped the clip choice is left as it was, even if the sticks move.
  if (Time::timeScale == 0.f) return;
  Animation* a = Clips();
  // A frozen character fades to idle, so it does not keep running on the spot.
  if (GlobalConditionC::freezeAll || GlobalConditionC::freezePlayer) {
    if (a && !idle.empty()) a->CrossFade(idle);
    return;
  }
  GameObject* p = player ? player.get() : gameObject();
  // No movement clip is chosen in the air; otherwise the next frame would fade a run or idle clip
  // in during a jump.
  if (!OnGround(p->GetComponent<CharacterController>())) return;
  const std::string clip = ChooseClip(TouchInput::GetAxis("Horizontal"), TouchInput::GetAxis("Vertical"));
  if (a && !clip.empty()) a->CrossFade(clip, 0.2f);
}

void PlayerAnimationC::DoubleJumpAnimation() {
  Animation* a = Clips();
  if (!a || doubleJump.empty()) return;
  if (AnimationState* s = a->state(doubleJump)) s->layer = 2;
  a->PlayQueued(doubleJump, QueueMode::PlayNow);
}

void PlayerAnimationC::runBtnPressed() {
  runMaxAnimationSpeed = 2.5f;
  isRunning = true;
  PlayerInputControllerC::isRunning = true;
  if (runBtn) runBtn->SetActive(false);
  if (walkBtn) walkBtn->SetActive(true);
  // Must come after the new runMaxAnimationSpeed is set, since this call is what hands it to the
  // clips.
  AnimationSpeedSet();
}

void PlayerAnimationC::walkBtnPressed() {
  runMaxAnimationSpeed = 1.5f;
  isRunning = false;
  PlayerInputControllerC::isRunning = false;
  if (runBtn) runBtn->SetActive(true);
  if (walkBtn) walkBtn->SetActive(false);
  AnimationSpeedSet();
}

ENGINE_DESCRIBE(PlayerAnimationC, Behaviour) {
  using C = PlayerAnimationC;
  d.Field("runMaxAnimationSpeed", &C::runMaxAnimationSpeed);
  d.Field("backMaxAnimationSpeed", &C::backMaxAnimationSpeed);
  d.Field("sprintAnimationSpeed", &C::sprintAnimationSpeed);
  d.Field("player", &C::player);
  d.Field("mainModel", &C::mainModel);
  d.Field("gamePlay", &C::gamePlay);
  d.Field("idle", &C::idle);
  d.Field("run", &C::run);
  d.Field("right", &C::right);
  d.Field("left", &C::left);
  d.Field("back", &C::back);
  d.Field("jump", &C::jump);
  d.Field("jumpUp", &C::jumpUp);
  d.Field("hurt", &C::hurt);
  d.Field("doubleJump", &C::doubleJump);
  d.Field("runBtn", &C::runBtn);
  d.Field("walkBtn", &C::walkBtn);
  d.Op("AnimationSpeedSet", &C::AnimationSpeedSet);
  d.Op("DoubleJumpAnimation", &C::DoubleJumpAnimation);
  d.Op("runBtnPressed", &C::runBtnPressed);
  d.Op("walkBtnPressed", &C::walkBtnPressed);
}

// --- state-machine driver -------------------------------------------------------------------

void PlayerMecanimAnimationC::Start() {
  if (!player) player = gameObject();
  AttackTriggerC* atk = GetComponent<AttackTriggerC>();
  mainModel = (atk && atk->mainModel) ? atk->mainModel.get() : gameObject();
  Stats = mainModel->GetComponent<StatusC>();
  // An animator assigned beforehand is kept; only an empty field is filled from the model.
  if (!animator) animator = mainModel->GetComponent<Animator>();
  controller = player->GetComponent<CharacterController>();
  if (atk) atk->useMecanim = true;
  // Both flags are static and outlive a single character, so each start resets them to walking.
  isRunning = false;
  PlayerInputControllerC::isRunning = false;
}

void PlayerMecanimAnimationC::Update() {
  Animator* an = animator.get();
  AttackTriggerC* atk = GetComponent<AttackTriggerC>();
  attacking = atk && atk->isCasting;
  flinch = atk && atk->flinch;
  // Written before the early returns below, so the hurt flag follows flinch in both directions,
  // even while casting or frozen.
  if (an) an->SetBool(hurtState, flinch);
  // Leaving here or at the freeze check also skips the run key and the mana changes, so mana
  // neither drains nor recovers meanwhile.
  if (attacking || flinch) return;
  if (GlobalConditionC::freezeAll || GlobalConditionC::freezePlayer) return;

  if (OnGround(controller.get())) {
    if (an) {
      an->SetFloat(moveHorizontalState, TouchInput::GetAxis("Horizontal"));
      an->SetFloat(moveVerticalState, TouchInput::GetAxis("Vertical"));
    }
    if (jumping) {
      jumping = false;
      if (an) an->SetBool(jumpState, false);
    }
  } else {
    // Any loss of ground contact counts as a jump, walking off a ledge included. The flag makes
    // the first grounded frame clear the animator's jump state.
    jumping = true;
    if (an) {
      an->SetBool(jumpState, true);
      an->Play(jumpState);
    }
  }
  if (Input::GetKeyDown(KeyCode::R)) RunOrWalk();
  if (TouchInput::GetButton("Jump")) jumping = true;

  StatusC* s = Stats.get();
  if (!s) return;
  const float dt = Time::deltaTime;
  // Only running forward drains mana; running sideways or backward takes the other branch and
  // recovers it. Falling below 5 ends the run, while RunOrWalk wants 10 to start one, and that gap
  // stops the run from flickering on and off. From 10, draining at 3 a second lasts about 1.7 s;
  // climbing back from 5 at 6 a second takes about 0.8 s.
  if (isRunning && TouchInput::GetAxis("Vertical") > 0.f) {
    s->mana -= 3.f * dt;
    if (s->mana < 5.f) RunOrWalk();
  } else if (s->mana < float(s->maxMana)) {
    // Not clamped: one frame's step may end slightly above the maximum.
    s->mana += 6.f * dt;
  }
}

// The mana check applies only to starting, so a call made while running always stops it, which
// Update relies on when mana runs low. Without Stats a run can start at any time.
void PlayerMecanimAnimationC::RunOrWalk() {
  if (!isRunning && Stats && Stats->mana < 10.f) return;  // too tired to start
  isRunning = !isRunning;
  // The kit's input controller picks the running speed by this.
  PlayerInputControllerC::isRunning = isRunning;
  if (animator) animator->SetBool("isRunning", isRunning);
}

void PlayerMecanimAnimationC::PlayAnim(std::string anim) {
  if (animator && !anim.empty()) animator->Play(anim);
}

void PlayerMecanimAnimationC::AttackAnimation(std::string anim) {
  if (!animator) return;
  // Unlike PlayAnim, this clears the jump flag first, so an attack begun in the air is not played
  // with that flag still set.
  animator->SetBool(jumpState, false);
  if (!anim.empty()) animator->Play(anim);
}

void PlayerMecanimAnimationC::SetWeaponType(int val, const std::string& idle) {
  if (!animator) return;
  // The weapon type is set even when no idle state is named; only the jump to that state is
  // skipped.
  animator->SetInteger("weaponType", val);
  if (!idle.empty()) animator->Play(idle);
}

ENGINE_DESCRIBE(PlayerMecanimAnimationC, Behaviour) {
  using C = PlayerMecanimAnimationC;
  d.Field("player", &C::player);
  d.Field("mainModel", &C::mainModel);
  d.Field("animator", &C::animator);
  d.Field("controller", &C::controller);
  d.Field("moveHorizontalState", &C::moveHorizontalState);
  d.Field("moveVerticalState", &C::moveVerticalState);
  d.Field("jumpState", &C::jumpState);
  d.Field("hurtState", &C::hurtState);
  d.Field("jumping", &C::jumping);
  d.Field("attacking", &C::attacking);
  d.Field("flinch", &C::flinch);
  d.Field("movingSound", &C::movingSound);
  d.Field("Stats", &C::Stats);
  d.Op("PlayAnim", &C::PlayAnim);
  d.Op("AttackAnimation", &C::AttackAnimation);
  d.Op("RunOrWalk", &C::RunOrWalk);
}

// --- upper body, aim, mount -----------------------------------------------------------------

void UpperBodyAnimationMixC::Start() {
  // A model assigned beforehand is kept. The fallback here is the model of StatusC, not that of
  // the attack component the drivers use.
  if (!mainModel) {
    StatusC* s = GetComponent<StatusC>();
    mainModel = (s && s->mainModel) ? s->mainModel.get() : gameObject();
  }
  if (animationFile.empty() || !upperBody) return;
  Animation* a = mainModel->GetComponent<Animation>();
  if (!a) return;
  for (const std::string& clip : animationFile) {
    if (clip.empty()) break;  // the list ends at its first empty slot
    // Mixing from upperBody limits the clip to that bone and those below it, leaving the legs to
    // the movement clips.
    if (AnimationState* s = a->state(clip)) s->AddMixingTransform(upperBody.get());
  }
}

ENGINE_DESCRIBE(UpperBodyAnimationMixC, Behaviour) {
  d.Field("mainModel", &UpperBodyAnimationMixC::mainModel);
  d.Field("upperBody", &UpperBodyAnimationMixC::upperBody);
  d.Field("animationFile", &UpperBodyAnimationMixC::animationFile);
}

// Each press of P flips the aiming mode on the attack component. The mode changes even when no
// orbit camera is found; the camera settings just follow it when there is one.
void SwitchAimModeC::Update() {
  if (!Input::GetKeyDown(KeyCode::P)) return;
  AttackTriggerC* atk = GetComponent<AttackTriggerC>();
  if (!atk) return;
  OrbitCameraC* cam = atk->Maincam ? atk->Maincam->gameObject()->GetComponent<OrbitCameraC>() : nullptr;
  if (atk->aimingType == AimType::Raycast) {
    atk->aimingType = AimType::Normal;
    if (cam) {
      cam->target = transform();
      cam->targetHeight = targetHeightNormal;
      cam->lockOn = false;
    }
  } else {
    atk->aimingType = AimType::Raycast;
    if (cam) {
      // Without a zoom point the camera keeps its present target, and only the height and lock
      // change.
      if (atk->cameraZoomPoint) cam->target = atk->cameraZoomPoint.get();
      cam->targetHeight = targetHeightRayCast;
      cam->lockOn = true;
    }
  }
}

ENGINE_DESCRIBE(SwitchAimModeC, Behaviour) {
  d.Field("targetHeightNormal", &SwitchAimModeC::targetHeightNormal);
  d.Field("targetHeightRayCast", &SwitchAimModeC::targetHeightRayCast);
}

ENGINE_DESCRIBE(MountLegacyC, Behaviour) {
  using C = MountLegacyC;
  d.Field("idleAnimation", &C::idleAnimation);
  d.Field("movingAnimation", &C::movingAnimation);
  d.Field("getOnAnimation", &C::getOnAnimation);
  d.Field("getOffAnimation", &C::getOffAnimation);
  d.Field("ridingAnimation", &C::ridingAnimation);
}

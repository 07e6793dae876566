/*
 * Runs small scene behaviours through the engine's lifecycle calls. The central one compares a
 * slot of the run-wide eventVar array with a threshold and then spawns, enables, destroys or
 * messages a target; Start and Update both lead into that same check. The teleporter consults the
 * shared freezePlayer flag and leaves a spawn point name on the player before it changes scene.
 * The remaining behaviours move, turn, time out or toggle objects without touching the flags.
 */
#include "world/global_condition.h"

#include "platform/anim/animation.h"
#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "world/status_c.h"
#include "platform/render/model.h"

using namespace engine;

// The flags are run-wide: a new run starts them afresh, a scene load keeps them.
ENGINE_RUN_STATIC(GlobalConditionC::eventVar);
ENGINE_RUN_STATIC(GlobalConditionC::freezeAll);
ENGINE_RUN_STATIC(GlobalConditionC::freezePlayer);
ENGINE_RUN_STATIC(GlobalConditionC::interacting);
ENGINE_RUN_STATIC(GlobalConditionC::playerId);

namespace {
// A null receiver or an empty message is skipped, so callers can pass an unset target or the
// result of Instantiate without testing it.
void SendTo(GameObject* on, const std::string& msg) {
  if (on && !msg.empty()) on->SendMessage(msg);
}
}  // namespace

void GlobalConditionC::Start() {
  if (checkFromStart) CheckCondition();
}

void GlobalConditionC::Update() {
  if (keepUpdate) CheckCondition();
}

void GlobalConditionC::CheckCondition() {
  if (passed_ && destroyWhenPass) return;  // already acted; its object goes at the end of the frame
  // The negative test comes first because the cast to size_t below would turn -1 into a huge
  // index.
  if (eventId < 0 || eventId >= int(eventVar.size())) return;
  // The threshold is a minimum: with conditionValue 3, stored values of 3 and 4 pass and 2 does
  // not.
  if (eventVar[size_t(eventId)] < conditionValue) return;
  GameObject* target = targetObject.get();
  switch (eventAction) {
    case EvAction::Spawn:
      if (target) {
        // The copy takes the place and rotation of this object, not of the target, so the
        // condition object marks where things appear.
        GameObject* copy = Instantiate(target, transform()->position(), transform()->rotation());
        SendTo(copy, sendMsgTo);
      }
      break;
    case EvAction::Enable:
      if (target) {
        target->SetActive(true);
        SendTo(target, sendMsgTo);
      }
      break;
    case EvAction::Delete:
      if (target) Object::Destroy(target);
      break;
    case EvAction::None: SendTo(target, sendMsgTo); break;
  }
  // Without destroyWhenPass nothing records the pass, so together with keepUpdate the action
  // repeats in each frame in which the condition holds.
  if (destroyWhenPass) {
    passed_ = true;
    Object::Destroy(gameObject());
  }
}

void TeleporterC::OnTriggerEnter(Collider& other) {
  GameObject* p = other.gameObject();
  if (!p->CompareTag("Player")) return;
  // With allowMountEnter off, a player who arrives while freezePlayer is set stays in this scene;
  // with it on, the flag is not consulted.
  if (!allowMountEnter && GlobalConditionC::freezePlayer) return;
  // Stored before the load is requested. A player without a StatusC still changes scene, only
  // without a spawn point name.
  if (auto* s = p->GetComponentInParent<StatusC>()) s->spawnPointName = spawnPointName;
  for (GameObject* m : GameObject::FindGameObjectsWithTag("Mount")) m->SendMessage("DestroySelf");
  SceneManager::LoadScene(teleportToMap);
}

void DestroyObjectC::Start() { Object::Destroy(gameObject(), duration); }

void RotateObjectC::Update() {
  // Scaling by the frame time makes the three fields rates per second: at 5 and a frame of 0.02 s
  // the turn is 0.1.
  float dt = Time::deltaTime;
  transform()->Rotate({rotateX * dt, rotateY * dt, rotateZ * dt});
}

void UpDownObjectC::Update() {
  float dt = Time::deltaTime;
  transform()->Translate(Vector3{moveX, moveY, moveZ} * dt);
  // The move above comes first, so the turning frame still travels the old way. With duration 1
  // and frames of 0.25 s, four frames fill the timer and the fifth moves, flips the signs and
  // restarts it.
  if (wait >= duration) {
    moveX = -moveX;
    moveY = -moveY;
    moveZ = -moveZ;
    wait = 0.f;
  } else {
    wait += dt;
  }
}

// Replaces whatever the registered field held with the object's own transform.
void GroundRotate::Start() { localTransform = transform(); }

void GroundRotate::Update() {
  if (localTransform) localTransform->Rotate({0, 5.f * Time::deltaTime, 0}, true);
}

void SOmobileFX_Abstract::Awake() {
  _singleTransform = transform();
  _singleRenderer = GetComponent<MeshModel>();
}

void SOmobileFX_MoveBy::Update() { transform()->Translate(moveby * Time::deltaTime); }

void SOmobileFX_Rotate::Update() { transform()->Rotate(rotation * Time::deltaTime); }

void SOMobileFXFlyOutGUI::FlyOutEnded() {
  if (animatedObject) animatedObject->Play();
  Object::Destroy(gameObject(), 2.f);
}

void MinimapOnOffC::Update() {
  // The new state is the inverse of the camera's actual state, so no separate flag can fall out of
  // step when other code switches it.
  if (Input::GetKeyDown(KeyCode::M) && minimapCam) minimapCam->SetActive(!minimapCam->activeSelf());
}

// passed_ is left out of the list because it is working state, not a setting.
ENGINE_DESCRIBE(GlobalConditionC, engine::Behaviour) {
  using C = GlobalConditionC;
  d.Field("eventId", &C::eventId);
  d.Field("conditionValue", &C::conditionValue);
  d.Field("targetObject", &C::targetObject);
  d.Field("eventAction", &C::eventAction);
  d.Field("sendMsgTo", &C::sendMsgTo);
  d.Field("keepUpdate", &C::keepUpdate);
  d.Field("checkFromStart", &C::checkFromStart);
  d.Field("destroyWhenPass", &C::destroyWhenPass);
}
ENGINE_DESCRIBE(TeleporterC, engine::Behaviour) {
  d.Field("teleportToMap", &TeleporterC::teleportToMap);
  d.Field("spawnPointName", &TeleporterC::spawnPointName);
  d.Field("allowMountEnter", &TeleporterC::allowMountEnter);
}
ENGINE_DESCRIBE(DestroyObjectC, engine::Behaviour) { d.Field("duration", &DestroyObjectC::duration); }
ENGINE_DESCRIBE(RotateObjectC, engine::Behaviour) {
  d.Field("rotateX", &RotateObjectC::rotateX);
  d.Field("rotateY", &RotateObjectC::rotateY);
  d.Field("rotateZ", &RotateObjectC::rotateZ);
}
ENGINE_DESCRIBE(UpDownObjectC, engine::Behaviour) {
  d.Field("moveX", &UpDownObjectC::moveX);
  d.Field("moveY", &UpDownObjectC::moveY);
  d.Field("moveZ", &UpDownObjectC::moveZ);
  d.Field("wait", &UpDownObjectC::wait);
  d.Field("duration", &UpDownObjectC::duration);
}
ENGINE_DESCRIBE(GroundRotate, engine::Behaviour) { d.Field("localTransform", &GroundRotate::localTransform); }
ENGINE_DESCRIBE(SOmobileFX_Abstract, engine::Behaviour) {}
ENGINE_DESCRIBE(SOmobileFX_MoveBy, SOmobileFX_Abstract) { d.Field("moveby", &SOmobileFX_MoveBy::moveby); }
ENGINE_DESCRIBE(SOmobileFX_Rotate, SOmobileFX_Abstract) { d.Field("rotation", &SOmobileFX_Rotate::rotation); }
ENGINE_DESCRIBE(SOMobileFXFlyOutGUI, SOmobileFX_Abstract) {
  d.Field("animatedObject", &SOMobileFXFlyOutGUI::animatedObject);
  // Op registers a method instead of a field, which lets FlyOutEnded be reached by its name.
  d.Op("FlyOutEnded", &SOMobileFXFlyOutGUI::FlyOutEnded);
}
ENGINE_DESCRIBE(MinimapOnOffC, engine::Behaviour) { d.Field("minimapCam", &MinimapOnOffC::minimapCam); }
ENGINE_DESCRIBE(FXBlock, engine::Behaviour) { d.Field("particlePrefabs", &FXBlock::particlePrefabs); }

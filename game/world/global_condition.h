/*
 * Declares behaviours that are configured through public fields and driven by lifecycle overrides.
 * Static members join some of them: GlobalConditionC tests eventVar and TeleporterC consults
 * freezePlayer, and other code reaches both without an instance. The SOmobileFX classes share a
 * base whose Awake caches the transform and the model, so a derived class that adds its own Awake
 * must call the base version to keep the getters filled.
 */
#pragma once
// Small world scripts and the game-wide condition flags. The flags are shared by the whole run
// (never reset by a scene load); the game's own components only read them.

#include <array>
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/render/model.h"

namespace engine {
class Animation;
class Collider;
class MeshModel;
}  // namespace engine

// None still sends the message to the target, whereas Delete destroys the target and sends
// nothing.
enum class EvAction { Spawn = 0, Enable = 1, Delete = 2, None = 3 };

class GlobalConditionC : public engine::Behaviour {
  ENGINE_COMPONENT(GlobalConditionC)
 public:
  // The braces zero the slots, so a condition with the default conditionValue of 1 does not hold
  // until its slot has been raised.
  static inline std::array<int, 20> eventVar{};
  static inline bool freezeAll = false;
  static inline bool freezePlayer = false;
  static inline bool interacting = false;
  static inline int playerId = 0;

  int eventId = 1;
  int conditionValue = 1;
  engine::Ref<engine::GameObject> targetObject;  // a scene object, or a template for Spawn
  EvAction eventAction = EvAction::Spawn;
  std::string sendMsgTo;
  // With the default settings the condition is tested once, in Start. Set this when the value may
  // be raised later, or have other code call CheckCondition.
  bool keepUpdate = false;
  bool checkFromStart = true;
  bool destroyWhenPass = true;

  void Start() override;
  void Update() override;
  // Tests the condition once and acts when it holds. An event id outside 0-19 never holds.
  void CheckCondition();

 private:
  // Stops a second action when Start has passed and Update runs before the object is gone.
  bool passed_ = false;
};

class TeleporterC : public engine::Behaviour {
  ENGINE_COMPONENT(TeleporterC)
 public:
  std::string teleportToMap = "Level1";
  std::string spawnPointName = "PlayerSpawn1";
  bool allowMountEnter = true;
  void OnTriggerEnter(engine::Collider& other) override;
};

class DestroyObjectC : public engine::Behaviour {
  ENGINE_COMPONENT(DestroyObjectC)
 public:
  // Read once, in Start; 0 asks for destruction without a delay.
  float duration = 0.f;
  void Start() override;
};

class RotateObjectC : public engine::Behaviour {
  ENGINE_COMPONENT(RotateObjectC)
 public:
  float rotateX = 0.f;
  float rotateY = 5.f;
  float rotateZ = 0.f;
  void Update() override;
};

class UpDownObjectC : public engine::Behaviour {
  ENGINE_COMPONENT(UpDownObjectC)
 public:
  float moveX = 0.f;
  // Units per second. The sign flips at each turn, so while running it may hold the negative of
  // the configured value.
  float moveY = 5.f;
  float moveZ = 0.f;
  // Time already spent on the current leg. A start value above 0 shortens the first leg, which
  // puts otherwise equal objects out of step.
  float wait = 0.f;
  float duration = 1.f;
  void Update() override;
};

class GroundRotate : public engine::Behaviour {
  ENGINE_COMPONENT(GroundRotate)
 public:
  engine::Ref<engine::Transform> localTransform;
  void Start() override;
  void Update() override;
};

class SOmobileFX_Abstract : public engine::Behaviour {
  ENGINE_COMPONENT(SOmobileFX_Abstract)
 public:
  // Both getters give null until Awake has run, and the renderer stays null on an object without a
  // MeshModel.
  engine::Transform* singleTransform() const { return _singleTransform.get(); }
  engine::MeshModel* singleRenderer() const { return _singleRenderer.get(); }
  void Awake() override;

 protected:
  engine::Ref<engine::Transform> _singleTransform;
  engine::Ref<engine::MeshModel> _singleRenderer;
};

class SOmobileFX_MoveBy : public SOmobileFX_Abstract {
  ENGINE_COMPONENT(SOmobileFX_MoveBy)
 public:
  // Offset per second, scaled by the frame time in Update; the zero default leaves the object
  // still.
  engine::Vector3 moveby{};
  void Update() override;
};

class SOmobileFX_Rotate : public SOmobileFX_Abstract {
  ENGINE_COMPONENT(SOmobileFX_Rotate)
 public:
  engine::Vector3 rotation{};
  void Update() override;
};

class SOMobileFXFlyOutGUI : public SOmobileFX_Abstract {
  ENGINE_COMPONENT(SOMobileFXFlyOutGUI)
 public:
  engine::Ref<engine::Animation> animatedObject;
  void FlyOutEnded();
};

class MinimapOnOffC : public engine::Behaviour {
  ENGINE_COMPONENT(MinimapOnOffC)
 public:
  engine::Ref<engine::GameObject> minimapCam;
  void Update() override;
};

// Holds data only: it overrides no lifecycle call, so the list does nothing by itself.
class FXBlock : public engine::Behaviour {
  ENGINE_COMPONENT(FXBlock)
 public:
  std::vector<engine::Ref<engine::GameObject>> particlePrefabs;
};

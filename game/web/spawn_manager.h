#pragma once
// The flies of a web level. Every SpawnAfterTime seconds of game time the spawner tries once: if
// fewer than MaxCount of its flies are listed, it copies one of its templates, picked at random,
// at its own position and rotation. A caught fly takes itself off the list; a fly that goes in
// any other way keeps its place there, so it still counts against the cap. The tries go on as
// long as the spawner is active, and stand still while the game is frozen.

#include <vector>

#include "platform/core/describe.h"
#include "platform/core/routine.h"

class SpawnManager : public engine::Behaviour {
  ENGINE_COMPONENT(SpawnManager)
 public:
  static inline engine::Ref<SpawnManager> ins;

  std::vector<engine::Ref<engine::GameObject>> Enemies;  // fly templates
  float SpawnAfterTime = 2.f;
  int MaxCount = 0;  // 0 makes no flies

  // Takes `obj` off the list; nothing happens when it is not there.
  void RemoveFromList(engine::GameObject* obj);
  const std::vector<engine::Ref<engine::GameObject>>& flies() const { return Flys; }

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

 private:
  engine::Routine Spawn();
  void TrySpawn();

  std::vector<engine::Ref<engine::GameObject>> Flys;
};

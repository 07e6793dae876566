#pragma once
// Two small creature sources. RespawnMonsterC is a one-shot marker: after `delay` it creates one
// creature near a random object tagged `pointName` (never on its negative x or z side) and is gone
// a second later; without any such object it creates nothing and is gone after `delay` + 1.
// ActiveEnemyAfterTime activates placed creatures one at a time, every `Activetime` seconds.

#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/routine.h"

class RespawnMonsterC : public engine::Behaviour {
  ENGINE_COMPONENT(RespawnMonsterC)
 public:
  engine::Ref<engine::GameObject> enemy;
  std::string pointName = "SpawnPoint";
  float delay = 3.f;
  float randomPoint = 10.f;

  void Start() override;

 private:
  engine::Routine Respawn();
};

class ActiveEnemyAfterTime : public engine::Behaviour {
  ENGINE_COMPONENT(ActiveEnemyAfterTime)
 public:
  float Activetime = 0.f;
  std::vector<engine::Ref<engine::GameObject>> Enemy;
  int i = 0;

  void Spawn();
  void Start() override;
};

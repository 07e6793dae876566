#pragma once
// The creature spawner's face as the death rules see it: its single instance, the switch that
// stops it, and the count it refreshes when an enemy dies. Its spawning belongs to the spawner's
// own work; here it only keeps the count of live creatures it made.

#include "core/describe.h"

class spawnEnemy : public engine::Behaviour {
  ENGINE_COMPONENT(spawnEnemy)
 public:
  static inline engine::Ref<spawnEnemy> ins;

  bool stopEnemy = false;
  int enemyCount = 0;  // creatures named "..._Pooled" alive in the scene, as of the last check

  // Recounts the live pooled creatures. Called before a dying enemy is removed, so it still counts.
  void CheckEnemies();
  void Awake() override { ins = this; }
};

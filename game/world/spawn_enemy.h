#pragma once
// The creature spawner at fixed points: one creature every `spawnTime` seconds until `count`
// reaches `SpawnLimit`, then halted (`stopEnemy`). The death rules call CheckEnemies while the
// dying creature still exists, so it is part of the count; spawning resumes only when the counted
// population is below the limit, and then refills exactly the deficit. Every creature tagged
// "Enemy", from any source, counts against the limit.

#include <vector>

#include "platform/core/describe.h"

class QuestFace;

class spawnEnemy : public engine::Behaviour {
  ENGINE_COMPONENT(spawnEnemy)
 public:
  std::vector<engine::Ref<engine::GameObject>> enemy;
  float spawnTime = 15.f;
  std::vector<engine::Ref<engine::Transform>> spawnPoints;
  bool stopEnemy = false;
  int SpawnLimit = 0;
  static inline engine::Ref<spawnEnemy> ins;
  engine::Ref<QuestFace> questManager;  // the story's quest controller (world/story_face.h)
  int count = 0;
  float c_time = 0.f;
  int total = 0;

  void CheckEnemies();
  void Spawn();

  void Awake() override { ins = this; }
  void Start() override;
  void Update() override;
};

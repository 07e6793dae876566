#pragma once
// The ring spawner of the story world. It keeps up to `maxEnemies` creatures of its templates on a
// ring around itself; creatures it made carry "_Pooled" in their name (or their parent's) and the
// tag `SpawnerTag`. A creature that leaves the area sphere is removed and replaced. It stays idle
// during quests 20 and 21. The population is counted only when a run spawns and when a creature
// leaves, so creatures that die in place are replaced at the next count, not at once.

#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/routine.h"

namespace engine {
class Collider;
class SphereCollider;
}  // namespace engine

class SpawnSystem : public engine::Behaviour {
  ENGINE_COMPONENT(SpawnSystem)
 public:
  std::vector<engine::Ref<engine::GameObject>> enemyPrefab;
  float spawnHeightOffset = 0.f;
  float spawnRadiusMin = 20.f;
  float spawnRadiusMax = 30.f;
  float spawnDelay = 0.5f;
  bool useTerrain = true;
  std::vector<float> enemyHeight;
  bool isSpawning = false;
  int maxEnemies = 10;
  std::vector<engine::Ref<engine::GameObject>> curEnemies;
  engine::Vector3 spawnPoint{};
  std::string SpawnerTag;
  int length = 0;
  engine::Ref<engine::SphereCollider> destroyer;
  static inline engine::Ref<SpawnSystem> ins;
  int totalEnemies = 0;

  void CheckEnemiesLeft();
  void DestroyAllEnemies();
  // Measures the templates' heights again (after the scene changed a template's controller).
  void UpdateValues();

  // Where a creature of template `k` appears for radius `r` and whole-degree angle `a`.
  engine::Vector3 SpawnPointFor(float r, int a, int k) const;

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerStay(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
  void OnDisable() override { isSpawning = false; }  // its run stopped with the object

 private:
  engine::Routine SpawnRun();
  static bool QuestIsIdle();
  static bool Pooled(const engine::GameObject* go);
  void MeasureHeights();
  int CountPopulation(bool parentsToo);
  void IgnoreOther(engine::Collider& other, const char* logLine);
};

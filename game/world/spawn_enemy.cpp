#include "world/spawn_enemy.h"

#include "core/engine.h"

void spawnEnemy::CheckEnemies() {
  int n = 0;
  for (engine::GameObject* go : engine::GameObject::FindGameObjectsWithTag("Enemy"))
    if (go->name.find("_Pooled") != std::string::npos) ++n;
  enemyCount = n;
}

ENGINE_DESCRIBE(spawnEnemy, engine::Behaviour) {
  d.Field("stopEnemy", &spawnEnemy::stopEnemy);
  d.Field("enemyCount", &spawnEnemy::enemyCount);
  d.Op("CheckEnemies", &spawnEnemy::CheckEnemies);
}

/*
 * Spawns random creatures at random points on a timer and halts at a limit. Update drives Spawn
 * while stopEnemy is clear, and Spawn sets that flag once count reaches SpawnLimit. StatusC::Death
 * calls CheckEnemies, which recounts the tagged creatures, lowers count by the shortfall and adds
 * a repeating call to Spawn beside the timer in Update.
 */
#include "world/spawn_enemy.h"

#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/physics/collider.h"
#include "world/story_face.h"

using namespace engine;

ENGINE_RUN_STATIC(spawnEnemy::ins);

void spawnEnemy::Start() {
  stopEnemy = false;
  questManager = QuestFace::current.get();
  c_time = spawnTime;  // the first creature comes in the first frame
}

void spawnEnemy::Update() {
  if (enemy.empty() || stopEnemy) return;
  c_time += Time::deltaTime;
  if (c_time >= spawnTime) Spawn();
}

void spawnEnemy::Spawn() {
  if (enemy.empty()) return;
  const int point = spawnPoints.empty() ? -1 : Random::Range(0, int(spawnPoints.size()));
  const int kind = Random::Range(0, int(enemy.size()));
  // The repeating call started by CheckEnemies keeps firing after the limit is reached, so the
  // halt has to be tested here as well as in Update.
  if (stopEnemy) return;
  GameObject* original = enemy[size_t(kind)].get();
  // Without points (or with a missing one) the creature appears at the spawner itself.
  Transform* at = point >= 0 && spawnPoints[size_t(point)] ? spawnPoints[size_t(point)].get() : transform();
  if (original) {
    GameObject* copy = Instantiate(original, at->position(), at->rotation());
    // Cuts seven characters, the length of "(Clone)", from the end of the copy's name.
    if (copy->name.find("Clone") != std::string::npos && copy->name.size() >= 7)
      copy->name.erase(copy->name.size() - 7);
    copy->transform()->SetParent(transform());
    if (!copy->activeSelf()) copy->SetActive(true);
    ++count;
    // Falls back to the current controller when Start found none.
    QuestFace* q = questManager ? questManager.get() : QuestFace::current.get();
    if (q && (q->CurrentQuest() == 20 || q->CurrentQuest() == 21) && copy->CompareTag("insect"))
      if (auto* capsule = copy->GetComponentInChildren<CapsuleCollider>(true)) capsule->SetEnabled(true);
  }
  // Reset here rather than in Update, so a spawn from either schedule restarts the wait.
  c_time = 0.f;
  stopEnemy = count >= SpawnLimit;
}

void spawnEnemy::CheckEnemies() {
  if (!stopEnemy) return;
  int n = int(GameObject::FindGameObjectsWithTag("Enemy").size());
  for (GameObject* go : GameObject::FindGameObjectsWithTag("insect"))
    if (go->name.find("_Pooled") == std::string::npos) ++n;  // the ring spawner's insects do not count
  total = n;
  if (total < SpawnLimit) {
    stopEnemy = false;
    // With SpawnLimit 10, count 10 and 8 creatures found, count becomes 8, so two more spawns
    // bring it back to the limit.
    count = count + total - SpawnLimit;
    // One schedule at a time: a new refill replaces the last one instead of stacking another.
    CancelInvoke("Spawn");
    InvokeRepeating("Spawn", spawnTime, spawnTime);
  }
}

ENGINE_DESCRIBE(spawnEnemy, engine::Behaviour) {
  using C = spawnEnemy;
  d.Field("enemy", &C::enemy);
  d.Field("spawnTime", &C::spawnTime);
  d.Field("spawnPoints", &C::spawnPoints);
  d.Field("stopEnemy", &C::stopEnemy);
  d.Field("SpawnLimit", &C::SpawnLimit);
  d.Field("questManager", &C::questManager);
  d.Field("count", &C::count);
  d.Field("c_time", &C::c_time);
  d.Field("total", &C::total);
  d.Op("CheckEnemies", &C::CheckEnemies);
  d.Op("Spawn", &C::Spawn);
}

/*
 * Fills a ring with creatures through a coroutine and refills it when one leaves the area sphere.
 * Start measures the templates and begins SpawnRun; OnTriggerExit destroys the creature that left
 * and calls CheckEnemiesLeft, which begins another run if the recount is short. isSpawning keeps
 * CheckEnemiesLeft from starting a second run beside a live one. The "_Pooled" suffix added at
 * creation is what the counting, clearing and exit steps go by.
 */
#include "world/spawn_system.h"

#include <cmath>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/run_statics.h"
#include "platform/map/minimap.h"
#include "platform/physics/physics.h"
#include "world/story_face.h"

using namespace engine;

ENGINE_RUN_STATIC(SpawnSystem::ins);

namespace {
bool HasPooled(const GameObject* go) { return go && go->name.find("_Pooled") != std::string::npos; }
GameObject* ParentOf(const GameObject* go) {
  Transform* p = go->transform()->parent();
  return p ? p->gameObject() : nullptr;
}
}  // namespace

bool SpawnSystem::QuestIsIdle() {
  // Outside the story scene there is no quest controller: the spawner works as in any quest.
  QuestFace* q = QuestFace::current.get();
  return q && (q->CurrentQuest() == 20 || q->CurrentQuest() == 21);
}

bool SpawnSystem::Pooled(const GameObject* go) { return HasPooled(go); }

void SpawnSystem::MeasureHeights() {
  // One height per template at the same index: a missing template, or one without a character
  // controller, keeps 0 so the later entries do not shift.
  enemyHeight.assign(enemyPrefab.size(), 0.f);
  length = 0;
  for (size_t k = 0; k < enemyPrefab.size(); ++k) {
    ++length;
    GameObject* t = enemyPrefab[k].get();
    if (!t) continue;
    CharacterController* cc = t->GetComponent<CharacterController>();
    if (!cc) cc = t->GetComponentInChildren<CharacterController>(true);
    if (cc) enemyHeight[k] = cc->height;
  }
}

void SpawnSystem::Start() {
  ins = this;
  if (QuestIsIdle()) return;
  MeasureHeights();
  // A sphere set beforehand is kept; otherwise the one on this object serves.
  if (!destroyer) destroyer = GetComponent<SphereCollider>();
  StartCoroutine(SpawnRun());
}

// The angle turns in the ground plane from the x axis toward z: for a spawner at the origin, r 20
// and a 90 give about x 0, z 20. Height starts at 0, not at the spawner's own y, unless an active
// terrain supplies it. Half the template's height is then added, so a controller 2 units tall is
// raised by 1; an index without a measured height adds nothing.
Vector3 SpawnSystem::SpawnPointFor(float r, int a, int k) const {
  const float rad = float(a) * 3.1415927f / 180.f;
  const Vector3 c = transform()->position();
  Vector3 p{c.x + std::cos(rad) * r, 0.f, c.z + std::sin(rad) * r};
  if (useTerrain)
    if (TerrainCollider* t = TerrainCollider::Active()) p.y = t->SampleHeight({p.x, 0.f, p.z});
  const float h = (k >= 0 && size_t(k) < enemyHeight.size()) ? enemyHeight[size_t(k)] : 0.f;
  p.y += spawnHeightOffset + h * 0.5f;
  return p;
}

// Rebuilds curEnemies from the tag search on each call. With parentsToo, a tagged object also
// counts when only its direct parent carries the suffix, as when the tag sits on a child of the
// creature. An empty tag counts as no population.
int SpawnSystem::CountPopulation(bool parentsToo) {
  curEnemies.clear();
  if (SpawnerTag.empty()) {
    totalEnemies = 0;
    return 0;
  }
  for (GameObject* go : GameObject::FindGameObjectsWithTag(SpawnerTag)) {
    const GameObject* parent = parentsToo ? ParentOf(go) : nullptr;
    if (HasPooled(go) || HasPooled(parent)) curEnemies.emplace_back(go);
  }
  totalEnemies = int(curEnemies.size());
  return totalEnemies;
}

// Makes at most maxEnemies attempts, each after its own delay, and a missing template uses one up.
// The recount after each creature ends a refill early: with maxEnemies 10 and 8 tagged creatures
// already counted, the run stops after two new ones.
Routine SpawnSystem::SpawnRun() {
  isSpawning = true;
  for (int spawned = 0; spawned < maxEnemies; ++spawned) {
    co_await WaitForSeconds(spawnDelay);
    if (enemyPrefab.empty()) break;  // an emptied template list spawns nothing
    const int k = Random::Range(0, int(enemyPrefab.size()));
    const float r = Random::Range(spawnRadiusMin, spawnRadiusMax);
    const int a = Random::Range(0, 359);  // whole degrees 0-358
    GameObject* original = enemyPrefab[size_t(k)].get();
    if (!original) {
      Debug::LogWarning(gameObject()->name + ": SpawnSystem template " + std::to_string(k) +
                        " is missing; set every entry of enemyPrefab");
      continue;
    }
    spawnPoint = SpawnPointFor(r, a, k);
    GameObject* copy = Instantiate(original, spawnPoint, Quaternion::identity());
    // The suffix must be on the name before the count below, or the new creature would be missed.
    copy->name += "_Pooled";
    copy->SetActive(true);
    if (CountPopulation(false) >= maxEnemies) break;
  }
  isSpawning = false;
}

void SpawnSystem::CheckEnemiesLeft() {
  if (QuestIsIdle() || isSpawning) return;
  if (CountPopulation(true) < maxEnemies) StartCoroutine(SpawnRun());
}

// Destroys the pooled object itself, or the pooled parent when the tag sits on a child. Objects
// with the tag but no suffix on either level are listed in curEnemies yet left alone.
void SpawnSystem::DestroyAllEnemies() {
  curEnemies.clear();
  if (SpawnerTag.empty()) return;
  for (GameObject* go : GameObject::FindGameObjectsWithTag(SpawnerTag)) {
    curEnemies.emplace_back(go);
    if (HasPooled(go)) Object::Destroy(go);
    else if (GameObject* p = ParentOf(go); HasPooled(p)) Object::Destroy(p);
  }
}

void SpawnSystem::UpdateValues() { MeasureHeights(); }

// Excludes a collider from the area sphere by ignoring the pair. The log line is written only when
// destroyer was unset and had to be looked up.
void SpawnSystem::IgnoreOther(Collider& other, const char* logLine) {
  if (!destroyer) {
    destroyer = GetComponent<SphereCollider>();
    Debug::Log(logLine);
  }
  if (destroyer) Physics::IgnoreCollision(destroyer.get(), &other);
}

void SpawnSystem::OnTriggerEnter(Collider& other) {
  if (!other.CompareTag(SpawnerTag)) IgnoreOther(other, "Enter");
}

// Repeats the exclusion for colliders that are already inside the sphere.
void SpawnSystem::OnTriggerStay(Collider& other) {
  if (!other.CompareTag(SpawnerTag)) IgnoreOther(other, "Exit");
}

void SpawnSystem::OnTriggerExit(Collider& other) {
  if (!other.CompareTag(SpawnerTag)) {
    if (destroyer) Physics::IgnoreCollision(destroyer.get(), &other);
    return;
  }
  if (enemyPrefab.empty()) return;
  GameObject* leaving = other.gameObject();
  // The collider that left may belong to the creature or to a direct child, so the suffix is
  // sought on both levels. Without it, the object was not made here and may leave freely.
  GameObject* root = HasPooled(leaving) ? leaving : nullptr;
  if (!root)
    if (GameObject* p = ParentOf(leaving); HasPooled(p)) root = p;
  if (!root) return;
  if (root->destroyPending()) return;  // its second collider left in the same step
  if (MinimapMarker* m = MinimapMarker::FindFor(leaving)) m->isActive = false;
  Object::Destroy(root);
  CheckEnemiesLeft();
}

ENGINE_DESCRIBE(SpawnSystem, Behaviour) {
  using C = SpawnSystem;
  d.Field("enemyPrefab", &C::enemyPrefab);
  d.Field("spawnHeightOffset", &C::spawnHeightOffset);
  d.Field("spawnRadiusMin", &C::spawnRadiusMin);
  d.Field("spawnRadiusMax", &C::spawnRadiusMax);
  d.Field("spawnDelay", &C::spawnDelay);
  d.Field("useTerrain", &C::useTerrain);
  d.Field("enemyHeight", &C::enemyHeight);
  d.Field("isSpawning", &C::isSpawning);
  d.Field("maxEnemies", &C::maxEnemies);
  d.Field("curEnemies", &C::curEnemies);
  d.Field("spawnPoint", &C::spawnPoint);
  d.Field("SpawnerTag", &C::SpawnerTag);
  d.Field("length", &C::length);
  d.Field("destroyer", &C::destroyer);
  d.Field("totalEnemies", &C::totalEnemies);
  d.Op("CheckEnemiesLeft", &C::CheckEnemiesLeft);
  d.Op("DestroyAllEnemies", &C::DestroyAllEnemies);
  d.Op("UpdateValues", &C::UpdateValues);
}

/*
 * Brings creatures into the scene on timers. RespawnMonsterC runs one coroutine from Start and
 * then destroys its own object, while ActiveEnemyAfterTime relies on a repeating call that walks
 * the index i through Enemy and cancels itself past the end.
 */
#include "world/respawn.h"

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"

using namespace engine;

void RespawnMonsterC::Start() { StartCoroutine(Respawn()); }

Routine RespawnMonsterC::Respawn() {
  std::vector<GameObject*> points = GameObject::FindGameObjectsWithTag(pointName);
  if (points.empty()) {
    Object::Destroy(gameObject(), delay + 1.f);
    co_return;
  }
  // The point is picked before the wait but held as a Ref and checked again after it, since the
  // object may be gone by then; in that case no creature is made.
  Ref<GameObject> point = points[size_t(Random::Range(0, int(points.size())))];
  co_await WaitForSeconds(delay);
  GameObject* original = enemy.get();
  if (!original) {
    Debug::LogWarning(gameObject()->name + ": RespawnMonsterC has no enemy template; set its enemy");
  } else if (GameObject* p = point.get()) {
    Vector3 at = p->transform()->position();
    at.x += Random::Range(0.f, randomPoint);
    at.z += Random::Range(0.f, randomPoint);
    GameObject* copy = Instantiate(original, at, p->transform()->rotation());
    copy->name = original->name;
  }
  Object::Destroy(gameObject(), 1.f);
}

ENGINE_DESCRIBE(RespawnMonsterC, Behaviour) {
  d.Field("enemy", &RespawnMonsterC::enemy);
  d.Field("pointName", &RespawnMonsterC::pointName);
  d.Field("delay", &RespawnMonsterC::delay);
  d.Field("randomPoint", &RespawnMonsterC::randomPoint);
}

void ActiveEnemyAfterTime::Start() {
  // The negated comparison also refuses NaN, which a plain test for zero or less would let
  // through.
  if (!(Activetime > 0.f)) {
    Debug::LogWarning(gameObject()->name + ": ActiveEnemyAfterTime needs an Activetime above 0; it does nothing");
    return;
  }
  InvokeRepeating("Spawn", Activetime, Activetime);
}

void ActiveEnemyAfterTime::Spawn() {
  if (i < 0 || i >= int(Enemy.size())) {
    CancelInvoke("Spawn");  // done: nothing is left to activate
    return;
  }
  // An empty entry still uses up its turn: with Activetime 5 and the second entry missing, the
  // third creature is activated at 15 seconds.
  if (GameObject* e = Enemy[size_t(i)].get()) e->SetActive(true);
  ++i;
}

ENGINE_DESCRIBE(ActiveEnemyAfterTime, Behaviour) {
  d.Field("Activetime", &ActiveEnemyAfterTime::Activetime);
  d.Field("Enemy", &ActiveEnemyAfterTime::Enemy);
  d.Field("i", &ActiveEnemyAfterTime::i);
  d.Op("Spawn", &ActiveEnemyAfterTime::Spawn);
}

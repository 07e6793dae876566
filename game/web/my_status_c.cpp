#include "web/my_status_c.h"

#include "platform/core/engine.h"
#include "web/spawn_manager.h"
#include "web/web_thrower_manager.h"

using namespace engine;

void MyStatusC::Hit() {
  // The web that catches a fly turns its collider off first; a second call by other means must
  // not score twice either.
  if (caught_) return;
  caught_ = true;
  if (GameObject* w = WebbedUp.get()) Instantiate(w, transform()->position(), transform()->rotation());
  if (WebThrowerManager* m = WebThrowerManager::ins.get()) m->Counter();
  if (SpawnManager* s = SpawnManager::ins.get()) s->RemoveFromList(gameObject());
  if (GameObject* body = MainBody.get()) Object::Destroy(body);
}

ENGINE_DESCRIBE(MyStatusC, engine::Behaviour) {
  d.Field("WebbedUp", &MyStatusC::WebbedUp);
  d.Field("MainBody", &MyStatusC::MainBody);
  d.Op("Hit", &MyStatusC::Hit);
}

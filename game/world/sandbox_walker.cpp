// A developers' walker for the sandbox scene: the touch axes or WASD move it, E takes a snack.

#include "platform/core/describe.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/input/input.h"

using namespace engine;

// Walks with the touch axes or WASD; E takes a snack.
class SandboxWalker : public Behaviour {
  ENGINE_COMPONENT(SandboxWalker)
 public:
  float speed = 4.f;
  int snacks = 0;

  void Update() override {
    float h = TouchInput::GetAxis("Horizontal"), v = TouchInput::GetAxis("Vertical");
    if (Input::GetKey(KeyCode::A)) h -= 1;
    if (Input::GetKey(KeyCode::D)) h += 1;
    if (Input::GetKey(KeyCode::W)) v += 1;
    if (Input::GetKey(KeyCode::S)) v -= 1;
    Vector3 move = Vector3{h, 0, v}.normalized() * speed * Time::deltaTime;
    transform()->Translate(move, true);
    if (Input::GetKeyDown(KeyCode::E)) ++snacks;
  }
};
ENGINE_DESCRIBE(SandboxWalker, Behaviour) {
  d.Field("speed", &SandboxWalker::speed);
  d.Field("snacks", &SandboxWalker::snacks);
}

#pragma once
// Small scenes for the collision layer's tests: shapes placed in one line, and a behaviour that
// records every physics callback it receives.

#include <map>
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "support/world.h"

// Counts the physics callbacks of its object, by the other side's object name.
class PhysicsProbe : public engine::Behaviour {
  ENGINE_COMPONENT(PhysicsProbe)
 public:
  std::map<std::string, int> enters, stays, exits, collisions;
  std::vector<engine::Collision> collisionLog;
  std::vector<engine::ControllerColliderHit> hits;
  std::vector<std::string> log;  // "enter:B", "stay:B", "exit:B", "collision:B" in order

  void OnTriggerEnter(engine::Collider& other) override { Note("enter", other, enters); }
  void OnTriggerStay(engine::Collider& other) override { Note("stay", other, stays); }
  void OnTriggerExit(engine::Collider& other) override { Note("exit", other, exits); }
  void OnCollisionEnter(engine::Collision& c) override {
    collisionLog.push_back(c);
    Note("collision", *c.collider, collisions);
  }
  void OnControllerColliderHit(engine::ControllerColliderHit& hit) override { hits.push_back(hit); }

  int Count(const std::map<std::string, int>& m, const std::string& name) const {
    auto it = m.find(name);
    return it == m.end() ? 0 : it->second;
  }

 private:
  void Note(const char* what, engine::Collider& other, std::map<std::string, int>& m) {
    const std::string& n = other.gameObject()->name;
    ++m[n];
    log.push_back(std::string(what) + ":" + n);
  }
};

class PhysicsTest : public testing_support::WorldTest {
 public:
  static constexpr float kStep = 0.02f;  // one frame of this length runs exactly one fixed step

  static engine::GameObject* Place(const std::string& name, const engine::Vector3& pos) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->transform()->SetPosition(pos);
    return go;
  }
  static engine::BoxCollider* Box(const std::string& name, const engine::Vector3& pos,
                                  const engine::Vector3& size = {1, 1, 1}, bool trigger = false) {
    auto* box = Place(name, pos)->AddComponent<engine::BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    return box;
  }
  static engine::SphereCollider* Sphere(const std::string& name, const engine::Vector3& pos, float radius = 0.5f,
                                        bool trigger = false) {
    auto* s = Place(name, pos)->AddComponent<engine::SphereCollider>();
    s->radius = radius;
    s->isTrigger = trigger;
    return s;
  }
  static engine::CharacterController* Controller(const std::string& name, const engine::Vector3& pos) {
    return Place(name, pos)->AddComponent<engine::CharacterController>();
  }
  template <class T>
  static PhysicsProbe* ProbeOn(T* c) {
    return c->gameObject()->template AddComponent<PhysicsProbe>();
  }
  // Runs `n` fixed steps, one per frame.
  static void Steps(int n) { Step(n, kStep); }
};

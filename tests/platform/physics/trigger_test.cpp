// Trigger and collision events: when they are raised, to whom, and what stops them.

#include <cmath>
#include <functional>
#include <string>

#include "support/physics_fixture.h"

using namespace engine;

namespace {
// Runs a hook from a physics callback, for scenes that change themselves mid-dispatch.
class TriggerHook : public Behaviour {
  ENGINE_COMPONENT(TriggerHook)
 public:
  std::function<void(Collider&)> onEnter, onStay;
  void OnTriggerEnter(Collider& other) override {
    if (onEnter) onEnter(other);
  }
  void OnTriggerStay(Collider& other) override {
    if (onStay) onStay(other);
  }
};
}  // namespace
ENGINE_DESCRIBE(TriggerHook, Behaviour) {}

namespace {
// A body that moves only when code moves it.
SphereCollider* Visitor(const std::string& name, const Vector3& pos) {
  SphereCollider* s = PhysicsTest::Sphere(name, pos, 0.25f);
  s->gameObject()->AddComponent<Rigidbody>()->isKinematic = true;
  return s;
}
}  // namespace

TEST_F(PhysicsTest, StayIsRaisedOncePerFixedStepForEachTouchingColliderAndNeverAtTimeScaleZero) {
  PhysicsProbe* zone = ProbeOn(Box("Zone", {0, 0, 0}, {4, 4, 4}, true));
  Visitor("A", {-1, 0, 0});
  Visitor("B", {1, 0, 0});

  // Frames of 1/60 s: fixed steps of 0.02 s fall unevenly between frames.
  RunFor(1.f);
  const int steps = int(Time::fixedTime / Time::fixedDeltaTime + 0.5);
  EXPECT_EQ(steps, 50);
  EXPECT_EQ(zone->Count(zone->stays, "A"), steps);
  EXPECT_EQ(zone->Count(zone->stays, "B"), steps);
  EXPECT_EQ(zone->Count(zone->enters, "A"), 1);

  Time::timeScale = 0.f;
  RunFor(0.5f);
  EXPECT_EQ(zone->Count(zone->stays, "A"), steps);
  EXPECT_EQ(zone->Count(zone->exits, "A"), 0);
}

TEST_F(PhysicsTest, ADisabledColliderRaisesNoEnterAndDisablingItInsideRaisesTheExits) {
  BoxCollider* zoneBox = Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
  PhysicsProbe* zone = ProbeOn(zoneBox);
  SphereCollider* visitor = Visitor("V", {5, 0, 0});
  PhysicsProbe* ears = ProbeOn(visitor);

  zoneBox->SetEnabled(false);
  visitor->transform()->SetPosition({0, 0, 0});
  Steps(3);
  EXPECT_TRUE(ears->log.empty());

  zoneBox->SetEnabled(true);
  Steps(1);
  EXPECT_EQ(ears->Count(ears->enters, "Zone"), 1);

  // Disabling while inside: both sides hear the exit at once, then nothing more.
  zoneBox->SetEnabled(false);
  EXPECT_EQ(ears->Count(ears->exits, "Zone"), 1);
  EXPECT_EQ(zone->Count(zone->exits, "V"), 1);
  Steps(3);
  EXPECT_EQ(ears->Count(ears->stays, "Zone"), 1);

  // Deactivating the visitor's object: only the zone is told.
  zoneBox->SetEnabled(true);
  Steps(1);
  visitor->gameObject()->SetActive(false);
  EXPECT_EQ(zone->Count(zone->exits, "V"), 2);
  EXPECT_EQ(ears->Count(ears->exits, "Zone"), 1);
}

TEST_F(PhysicsTest, DestroyingAnObjectInsideATriggerRaisesTheOtherSidesExit) {
  PhysicsProbe* zone = ProbeOn(Box("Zone", {0, 0, 0}, {2, 2, 2}, true));
  SphereCollider* visitor = Visitor("V", {0, 0, 0});
  Steps(2);
  Object::Destroy(visitor->gameObject());
  Steps(1);  // the removal happens at the end of this frame
  EXPECT_EQ(zone->Count(zone->exits, "V"), 1);
  int stays = zone->Count(zone->stays, "V");
  Steps(3);
  EXPECT_EQ(zone->Count(zone->stays, "V"), stays);
  EXPECT_EQ(zone->Count(zone->exits, "V"), 1);

  // The other way round: the zone goes, the visitor hears it.
  PhysicsProbe* ears = ProbeOn(Visitor("W", {0, 0, 0}));
  BoxCollider* zone2 = Box("Zone2", {0, 0, 0}, {2, 2, 2}, true);
  Steps(1);
  Object::Destroy(zone2->gameObject());
  Steps(1);
  EXPECT_EQ(ears->Count(ears->exits, "Zone2"), 1);
}

TEST_F(PhysicsTest, EventsNeedARigidBodyOrAControllerOnOneSide) {
  struct Case {
    const char* name;
    std::function<void(GameObject*)> equip;  // on the visitor
    bool expectEvents;
  };
  const Case cases[] = {
      {"static against static", [](GameObject*) {}, false},
      {"kinematic rigid body", [](GameObject* go) { go->AddComponent<Rigidbody>()->isKinematic = true; }, true},
      {"rigid body without gravity", [](GameObject* go) { go->AddComponent<Rigidbody>()->useGravity = false; }, true},
      {"character controller", [](GameObject* go) { go->AddComponent<CharacterController>(); }, true},
      {"disabled rigid body",
       [](GameObject* go) {
         auto* rb = go->AddComponent<Rigidbody>();
         rb->isKinematic = true;
         rb->SetEnabled(false);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Reset();
    PhysicsProbe* zone = ProbeOn(Box("Zone", {0, 0, 0}, {2, 2, 2}, true));
    SphereCollider* visitor = Sphere("V", {0, 0, 0}, 0.25f);
    c.equip(visitor->gameObject());
    Steps(2);
    EXPECT_EQ(zone->Count(zone->enters, "V") > 0, c.expectEvents);
  }

  // A trigger below a body's object counts as part of that body.
  Engine::Reset();
  PhysicsProbe* zone = ProbeOn(Box("Zone", {0, 0, 0}, {2, 2, 2}, true));
  GameObject* walker = Controller("Walker", {10, 0, 0})->gameObject();
  GameObject* mouth = GameObject::Create("Mouth", walker->transform());
  mouth->AddComponent<SphereCollider>()->isTrigger = true;
  mouth->transform()->SetLocalPosition({-10, 0, 0});  // at the zone; the walker itself is away
  Steps(1);
  EXPECT_EQ(zone->Count(zone->enters, "Mouth"), 1);
  EXPECT_EQ(zone->Count(zone->enters, "Walker"), 0);
}

TEST_F(PhysicsTest, IgnoreCollisionStopsAPairsEventsAndItsBlocking) {
  BoxCollider* zoneBox = Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
  PhysicsProbe* zone = ProbeOn(zoneBox);
  SphereCollider* visitor = Visitor("V", {0, 0, 0});
  Steps(2);
  ASSERT_EQ(zone->Count(zone->stays, "V"), 2);

  Physics::IgnoreCollision(zoneBox, visitor);
  EXPECT_TRUE(Physics::GetIgnoreCollision(visitor, zoneBox));
  Steps(3);
  EXPECT_EQ(zone->Count(zone->stays, "V"), 2);
  EXPECT_EQ(zone->Count(zone->exits, "V"), 0);

  Physics::IgnoreCollision(zoneBox, visitor, false);
  Steps(1);
  EXPECT_EQ(zone->Count(zone->enters, "V"), 2);

  // An ignored floor lets a falling ball through; the setting goes when a side leaves the world.
  BoxCollider* floor = Box("Floor", {20, 0, 0}, {4, 1, 4});
  SphereCollider* ball = Sphere("Ball", {20, 2, 0});
  ball->gameObject()->AddComponent<Rigidbody>();
  Physics::IgnoreCollision(ball, floor);
  RunFor(1.f, kStep);
  EXPECT_LT(ball->transform()->position().y, -1.f);
  floor->SetEnabled(false);
  floor->SetEnabled(true);
  EXPECT_FALSE(Physics::GetIgnoreCollision(ball, floor));
}

TEST_F(PhysicsTest, CallbacksMayDisableOrDeactivateWhatTheStepStillHasToReport) {
  BoxCollider* zoneBox = Box("Zone", {0, 0, 0}, {4, 4, 4}, true);
  PhysicsProbe* zone = ProbeOn(zoneBox);
  SphereCollider* a = Visitor("A", {-1, 0, 0});
  SphereCollider* b = Visitor("B", {0, 0, 0});
  SphereCollider* c = Visitor("C", {1, 0, 0});
  PhysicsProbe* cEars = ProbeOn(c);
  // The first one to enter shuts the others out, and the zone down with them.
  auto* hook = zoneBox->gameObject()->AddComponent<TriggerHook>();
  bool fired = false;
  hook->onEnter = [&](Collider& other) {
    if (&other != a || fired) return;
    fired = true;
    b->gameObject()->SetActive(false);
    c->SetEnabled(false);
    Object::Destroy(c);
    zoneBox->gameObject()->SetActive(false);
  };
  Steps(3);
  EXPECT_EQ(zone->log, (std::vector<std::string>{"enter:A"}));
  EXPECT_TRUE(cEars->log.empty());
  zoneBox->gameObject()->SetActive(true);
  Steps(1);
  EXPECT_EQ(zone->Count(zone->enters, "A"), 2);
  EXPECT_EQ(zone->Count(zone->enters, "B"), 0);
}

TEST_F(PhysicsTest, TwoSpheresWithATriggerTouchOnceTheirRadiiMeetAndNotBefore) {
  // A trigger sphere on a body beside a still sphere, both of radius 0.5: centres `apart` apart.
  struct Case {
    const char* name;
    float apart;
    bool otherIsTrigger;
    bool touches;
  };
  const Case cases[] = {
      {"radii just meeting", 1.f, true, true},
      {"a millimetre apart", 1.001f, true, false},
      {"a millimetre inside", 0.999f, true, true},
      {"one inside the other", 0.f, true, true},
      {"far apart", 3.f, true, false},
      {"just meeting a solid sphere", 1.f, false, true},
      {"a millimetre from a solid sphere", 1.001f, false, false},
      {"far from the origin, just meeting", 1.f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Reset();
    const float x = std::string(c.name).find("origin") != std::string::npos ? 3000.f : 0.f;
    SphereCollider* mover = Sphere("Mover", {x, 2, 0}, 0.5f, true);
    mover->gameObject()->AddComponent<Rigidbody>()->isKinematic = true;
    PhysicsProbe* ears = ProbeOn(mover);
    Sphere("Still", {x + c.apart, 2, 0}, 0.5f, c.otherIsTrigger);
    Steps(2);
    EXPECT_EQ(ears->Count(ears->enters, "Still"), c.touches ? 1 : 0);
    EXPECT_EQ(ears->Count(ears->stays, "Still"), c.touches ? 2 : 0);
  }
}

TEST_F(PhysicsTest, ASphereTriggerAndAControllerTouchOnceTheSphereMeetsItsCapsule) {
  // A still trigger sphere of radius 1 and a walker (a capsule 2 m tall, of radius 0.5, so its
  // core runs 0.5 m above and below its centre), the sphere's centre `at` from the walker's.
  struct Case {
    const char* name;
    Vector3 at;
    bool touches;
  };
  const float rim = 0.5f + 1.5f / std::sqrt(2.f);  // beyond the top of the core, at 45 degrees
  const Case cases[] = {
      {"beside it, a millimetre apart", {1.501f, 0, 0}, false},
      {"beside it, a millimetre inside", {0, 0.3f, -1.499f}, true},
      {"above it, a millimetre apart", {0, 2.001f, 0}, false},
      {"below it, a millimetre inside", {0, -1.999f, 0}, true},
      {"off its top, a millimetre apart", {1.5f / std::sqrt(2.f) + 0.001f, rim, 0}, false},
      {"off its top, a millimetre inside", {1.5f / std::sqrt(2.f) - 0.001f, rim, 0}, true},
      {"its centre on the core", {0, 0.2f, 0}, true},
      {"far apart", {4, 0, 4}, false},
      {"far from the origin, a centimetre apart", {1.51f, 0, 0}, false},
      {"far from the origin, a centimetre inside", {1.49f, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Reset();
    const Vector3 origin =
        std::string(c.name).find("origin") != std::string::npos ? Vector3{3000, 5, -2000} : Vector3{0, 5, 0};
    CharacterController* walker = Controller("Walker", origin);
    PhysicsProbe* ears = ProbeOn(walker);
    Sphere("Zone", origin + c.at, 1.f, true);
    Steps(2);
    EXPECT_EQ(ears->Count(ears->enters, "Zone"), c.touches ? 1 : 0);
    EXPECT_EQ(ears->Count(ears->stays, "Zone"), c.touches ? 2 : 0);
  }
}

TEST_F(PhysicsTest, AMovingTriggerMeetsAndLeavesOnTheStepsItsPlaceSays) {
  // A trigger on a body walks 0.1 m a step through a still zone, turns back halfway, and is then
  // carried off and back in single steps; each step's events follow from where it is.
  SphereCollider* mover = Sphere("Mover", {-3, 0, 0}, 0.5f, true);
  mover->gameObject()->AddComponent<Rigidbody>()->isKinematic = true;
  PhysicsProbe* ears = ProbeOn(mover);
  Sphere("Zone", {0, 0, 0}, 1.f, true);
  std::vector<float> path;
  for (int i = 0; i <= 30; ++i) path.push_back(-3.f + 0.1f * float(i));  // to x = 0
  for (int i = 1; i <= 30; ++i) path.push_back(-0.1f * float(i));        // back to x = -3
  path.insert(path.end(), {-1.2f, 40.f, -1.2f, -1.2f, 40.f, 40.f, -1.4f});
  bool inside = false;
  for (size_t i = 0; i < path.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i) + " at x = " + std::to_string(path[i]));
    const int enters = ears->Count(ears->enters, "Zone"), exits = ears->Count(ears->exits, "Zone");
    mover->transform()->SetPosition({path[i], 0, 0});
    Steps(1);
    const bool now = std::fabs(path[i]) <= 1.5f;
    EXPECT_EQ(ears->Count(ears->enters, "Zone") - enters, now && !inside ? 1 : 0);
    EXPECT_EQ(ears->Count(ears->exits, "Zone") - exits, !now && inside ? 1 : 0);
    inside = now;
  }
}

TEST_F(PhysicsTest, EveryBehaviourOnAZoneHearsItsEventsInComponentOrderHoweverMany) {
  BoxCollider* zoneBox = Box("Zone", {0, 0, 0}, {4, 4, 4}, true);
  std::vector<int> heard;
  std::vector<TriggerHook*> hooks;
  auto add = [&] {
    auto* hook = zoneBox->gameObject()->AddComponent<TriggerHook>();
    const int n = int(hooks.size());
    hook->onStay = [&heard, n](Collider&) { heard.push_back(n); };
    hooks.push_back(hook);
  };
  for (int i = 0; i < 2; ++i) add();
  Visitor("A", {0, 0, 0});
  Steps(1);
  EXPECT_EQ(heard, (std::vector<int>{0, 1}));
  for (int i = 0; i < 4; ++i) add();  // past the few kept in place
  heard.clear();
  Steps(1);
  EXPECT_EQ(heard, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  Object::Destroy(hooks[1]);
  Object::Destroy(hooks[4]);
  Steps(1);  // the hooks go at the end of the frame
  heard.clear();
  Steps(1);
  EXPECT_EQ(heard, (std::vector<int>{0, 2, 3, 5}));
}

namespace {
// Each hears one callback and counts it; the probe's kin inherits all of its base's.
struct OneCallback : Behaviour {
  int heard = 0;
};
class HearsEnter : public OneCallback {
  ENGINE_COMPONENT(HearsEnter)
 public:
  void OnTriggerEnter(Collider&) override { ++heard; }
};
class HearsStay : public OneCallback {
  ENGINE_COMPONENT(HearsStay)
 public:
  void OnTriggerStay(Collider&) override { ++heard; }
};
class HearsExit : public OneCallback {
  ENGINE_COMPONENT(HearsExit)
 public:
  void OnTriggerExit(Collider&) override { ++heard; }
};
class HearsCollision : public OneCallback {
  ENGINE_COMPONENT(HearsCollision)
 public:
  void OnCollisionEnter(Collision&) override { ++heard; }
};
class HearsHit : public OneCallback {
  ENGINE_COMPONENT(HearsHit)
 public:
  void OnControllerColliderHit(ControllerColliderHit&) override { ++heard; }
};
class ProbeKin : public PhysicsProbe {
  ENGINE_COMPONENT(ProbeKin)
};
class Bystander : public Behaviour {  // takes no physics callback at all
  ENGINE_COMPONENT(Bystander)
};
}  // namespace
ENGINE_DESCRIBE(HearsEnter, Behaviour) {}
ENGINE_DESCRIBE(HearsStay, Behaviour) {}
ENGINE_DESCRIBE(HearsExit, Behaviour) {}
ENGINE_DESCRIBE(HearsCollision, Behaviour) {}
ENGINE_DESCRIBE(HearsHit, Behaviour) {}
ENGINE_DESCRIBE(ProbeKin, PhysicsProbe) {}
ENGINE_DESCRIBE(Bystander, Behaviour) {}

TEST_F(PhysicsTest, EachBehaviourHearsTheCallbacksItsClassTakesOrInherits) {
  // A zone a visitor crosses, a crate a ball lands on and a walker meeting a wall, each with
  // behaviours that take one callback, or all of them by inheritance, between bystanders.
  BoxCollider* zoneBox = Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
  GameObject* zone = zoneBox->gameObject();
  zone->AddComponent<Bystander>();
  auto* enter = zone->AddComponent<HearsEnter>();
  auto* stay = zone->AddComponent<HearsStay>();
  auto* exit = zone->AddComponent<HearsExit>();
  auto* kin = zone->AddComponent<ProbeKin>();
  zone->AddComponent<Bystander>();
  SphereCollider* visitor = Visitor("V", {0, 0, 0});
  GameObject* crate = Box("Crate", {10, 0, 0}, {2, 1, 2})->gameObject();
  crate->AddComponent<Bystander>();
  auto* landed = crate->AddComponent<HearsCollision>();
  Sphere("Ball", {10, 1.1f, 0}, 0.5f)->gameObject()->AddComponent<Rigidbody>();
  Box("Wall", {-7.5f, 1, 0}, {1, 4, 4});
  CharacterController* cc = Controller("Walker", {-5, 1, 0});
  cc->gameObject()->AddComponent<Bystander>();
  auto* met = cc->gameObject()->AddComponent<HearsHit>();

  for (int i = 0; i < 10; ++i) {
    cc->Move({-0.4f, 0, 0});
    Steps(1);
  }
  visitor->transform()->SetPosition({5, 0, 0});
  Steps(1);
  EXPECT_EQ(enter->heard, 1);
  EXPECT_EQ(stay->heard, 10);
  EXPECT_EQ(exit->heard, 1);
  EXPECT_EQ(kin->log.front(), "enter:V");
  EXPECT_EQ(kin->Count(kin->stays, "V"), 10);
  EXPECT_EQ(kin->log.back(), "exit:V");
  EXPECT_EQ(landed->heard, 1);
  EXPECT_GT(met->heard, 0);
}

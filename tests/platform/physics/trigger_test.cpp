// Trigger and collision events: when they are raised, to whom, and what stops them.

#include <functional>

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

// Rigid bodies: gravity, kinematic bodies, forces, and what removing one does.

#include "support/physics_fixture.h"

using namespace engine;

TEST_F(PhysicsTest, RigidBodiesFallUnderGravityUnlessKinematicOrTold) {
  struct Case {
    const char* name;
    bool useGravity, isKinematic;
    float drag;
    float expectedY;  // after 1 s from y 0
  };
  // Explicit Euler at 0.02 s: y(1) = -g × 0.02² × (1 + ... + 50) = -g × 0.51.
  const Case cases[] = {
      {"falls", true, false, 0.f, -9.81f * 0.51f},
      {"no gravity", false, false, 0.f, 0.f},
      {"kinematic", true, true, 0.f, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Reset();
    auto* rb = Place("Body", {0, 0, 0})->AddComponent<Rigidbody>();
    rb->useGravity = c.useGravity;
    rb->isKinematic = c.isKinematic;
    Steps(50);
    EXPECT_NEAR(rb->transform()->position().y, c.expectedY, 1e-3f);
  }

  // Drag bleeds speed; gravity is the world's.
  Engine::Reset();
  Physics::gravity = {0, 0, 0};
  auto* rb = Place("Body", {0, 0, 0})->AddComponent<Rigidbody>();
  rb->velocity = {10, 0, 0};
  rb->drag = 1.f;
  Steps(50);
  EXPECT_NEAR(rb->velocity.x, 10.f / std::pow(1.02f, 50.f), 1e-3f);
  Engine::Reset();
  EXPECT_EQ(Physics::gravity, Vector3(0, -9.81f, 0));
}

TEST_F(PhysicsTest, AddForceChangesVelocityByMode) {
  struct Case {
    ForceMode mode;
    Vector3 velocityAfterOneStep;  // mass 2, force (4, 0, 0), no gravity
  };
  const Case cases[] = {
      {ForceMode::Force, {4.f / 2.f * 0.02f, 0, 0}},
      {ForceMode::Acceleration, {4.f * 0.02f, 0, 0}},
      {ForceMode::Impulse, {2, 0, 0}},
      {ForceMode::VelocityChange, {4, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Engine::Reset();
    auto* rb = Place("Body", {0, 0, 0})->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->mass = 2.f;
    rb->AddForce({4, 0, 0}, c.mode);
    Steps(1);
    EXPECT_NEAR(rb->velocity.x, c.velocityAfterOneStep.x, 1e-5f);
    Steps(1);  // forces last one step; impulses stay in the velocity
    EXPECT_NEAR(rb->velocity.x, c.velocityAfterOneStep.x, 1e-5f);
  }
  auto* rb = Place("Weightless", {0, 0, 0})->AddComponent<Rigidbody>();
  rb->mass = 0.f;
  rb->AddForce({1, 0, 0}, ForceMode::Impulse);
  EXPECT_EQ(rb->velocity, Vector3(0, 0, 0));
  EXPECT_TRUE(Debug::Contains("give the body a positive mass"));
}

TEST_F(PhysicsTest, RemovingARigidBodyStopsItsMotionAndItsEvents) {
  PhysicsProbe* zone = ProbeOn(Box("Zone", {0, 0, 0}, {20, 20, 20}, true));
  SphereCollider* ball = Sphere("Ball", {0, 0, 0});
  auto* rb = ball->gameObject()->AddComponent<Rigidbody>();
  rb->velocity = {0, -5, 0};
  Steps(5);
  ASSERT_EQ(zone->Count(zone->enters, "Ball"), 1);
  Object::Destroy(rb);
  Steps(1);  // removed at the end of this frame, after its last step
  float y = ball->transform()->position().y;
  Steps(10);
  EXPECT_EQ(ball->transform()->position().y, y);
  // A static ball in a static zone: the pair has no body any more, so it ends.
  EXPECT_EQ(zone->Count(zone->exits, "Ball"), 1);
  int stays = zone->Count(zone->stays, "Ball");
  Steps(3);
  EXPECT_EQ(zone->Count(zone->stays, "Ball"), stays);
}

TEST_F(PhysicsTest, KinematicBodiesBlockMovingOnesButMovingOnesPassEachOther) {
  Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
  SphereCollider* lower = Sphere("Lower", {0, 0.5f, 0});
  lower->gameObject()->AddComponent<Rigidbody>()->isKinematic = true;
  SphereCollider* upper = Sphere("Upper", {0, 3, 0});
  upper->gameObject()->AddComponent<Rigidbody>();
  SphereCollider* ghost = Sphere("Ghost", {3, 3, 0});
  ghost->gameObject()->AddComponent<Rigidbody>();
  SphereCollider* other = Sphere("Other", {3, 1.5f, 0});
  other->gameObject()->AddComponent<Rigidbody>()->useGravity = false;
  RunFor(2.f, kStep);
  EXPECT_NEAR(upper->transform()->position().y, 1.5f, 0.02f);  // on the kinematic ball
  EXPECT_NEAR(ghost->transform()->position().y, 0.5f, 0.02f);  // through the floating one, onto the floor
}

TEST_F(PhysicsTest, BallsLandOnHillsWhereTheGeneralShapeSweepPutsThem) {
  // Spheres meet terrain through an exact sphere-over-heightfield sweep; a capsule lying along x
  // whose length is its diameter is the same ball, swept by the collision library's general cast.
  // Dropped at the same points onto steep hills, both must land in the same step at the same place.
  auto* terrain = Place("Hills", {-50, 0, -50})->AddComponent<TerrainCollider>();
  terrain->hilliness = 1.f;
  terrain->size = {100, 20, 100};
  struct Drop {
    Rigidbody* ball;
    Rigidbody* capsule;
    int landedAt = -1;
    Vector3 ballAt, capsuleAt;
  };
  std::vector<Drop> drops;
  auto launch = [](Collider* c) {
    auto* rb = c->gameObject()->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->velocity = {2, -20, 1};
    return rb;
  };
  for (int i = 0; i < 24; ++i) {
    Vector3 at{-45.f + 3.9f * float(i), 30, 40.f - 3.3f * float(i)};
    SphereCollider* ball = Sphere("Ball", at, 0.4f);
    auto* capsule = Place("Capsule", at)->AddComponent<CapsuleCollider>();
    capsule->radius = 0.4f;
    capsule->height = 0.8f;
    capsule->direction = 0;
    Physics::IgnoreCollision(ball, capsule);
    drops.push_back({launch(ball), launch(capsule)});
  }
  for (int step = 0; step < 100; ++step) {
    Steps(1);
    for (Drop& d : drops) {
      if (d.landedAt >= 0) continue;
      bool ballLanded = d.ball->velocity.y > -19.99f, capsuleLanded = d.capsule->velocity.y > -19.99f;
      if (!ballLanded && !capsuleLanded) continue;
      EXPECT_TRUE(ballLanded && capsuleLanded) << "landed in different steps";
      d.landedAt = step;
      d.ballAt = d.ball->transform()->position();
      d.capsuleAt = d.capsule->transform()->position();
    }
  }
  for (const Drop& d : drops) {
    ASSERT_GE(d.landedAt, 0);
    EXPECT_LT(Vector3::Distance(d.ballAt, d.capsuleAt), 0.01f) << ToString(d.ballAt) << " vs " << ToString(d.capsuleAt);
    EXPECT_GT(d.ballAt.y, terrain->SampleHeight(d.ballAt));
  }
}

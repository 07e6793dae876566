// The collision layer in two scenes: a ball dropped on a crate, and a walker crossing a zone.

#include "support/physics_fixture.h"

using namespace engine;

TEST_F(PhysicsTest, HelloBallFallsOntoACrateAndBothHearTheCollision) {
  // A static crate, and a ball above it with a rigid body: gravity pulls it down.
  BoxCollider* crate = Box("Crate", {0, 0, 0}, {2, 1, 2});
  SphereCollider* ball = Sphere("Ball", {0, 3, 0}, 0.5f);
  auto* body = ball->gameObject()->AddComponent<Rigidbody>();
  PhysicsProbe* ballEars = ProbeOn(ball);
  PhysicsProbe* crateEars = ProbeOn(crate);

  RunFor(2.f, kStep);

  // The ball rests on the crate's top (y 0.5) and has stopped.
  EXPECT_NEAR(ball->transform()->position().y, 1.0f, 0.02f);
  EXPECT_NEAR(body->velocity.magnitude(), 0.f, 0.01f);
  // One enter on each side, however long they stay in contact.
  ASSERT_EQ(ballEars->Count(ballEars->collisions, "Crate"), 1);
  EXPECT_EQ(crateEars->Count(crateEars->collisions, "Ball"), 1);
  const Collision& hit = ballEars->collisionLog.front();
  EXPECT_EQ(hit.gameObject.get(), crate->gameObject());
  ASSERT_FALSE(hit.contacts.empty());
  EXPECT_NEAR(hit.contacts[0].point.y, 0.5f, 0.02f);
  EXPECT_GT(hit.contacts[0].normal.y, 0.99f);  // from the crate towards the ball
  EXPECT_LT(hit.relativeVelocity.y, -4.f);     // it arrived falling at about 6.6 m/s
  EXPECT_LT(crateEars->collisionLog.front().contacts[0].normal.y, -0.99f);
}

TEST_F(PhysicsTest, HelloZoneSeesAWalkerComeAndGo) {
  // A trigger zone, and a character controller that walks through it along +x.
  BoxCollider* zone = Box("Zone", {5, 1, 0}, {2, 2, 2}, /*trigger=*/true);
  PhysicsProbe* zoneEars = ProbeOn(zone);
  CharacterController* walker = Controller("Walker", {0, 1, 0});

  for (int i = 0; i < 100; ++i) {
    walker->Move({0.1f, 0, 0});  // 5 m/s
    Steps(1);
  }

  EXPECT_NEAR(walker->transform()->position().x, 10.f, 1e-3f);
  EXPECT_EQ(zoneEars->Count(zoneEars->enters, "Walker"), 1);
  EXPECT_EQ(zoneEars->Count(zoneEars->exits, "Walker"), 1);
  // Touching from x 3.5 to 6.5: about 30 steps of stay.
  EXPECT_NEAR(zoneEars->Count(zoneEars->stays, "Walker"), 30, 2);
}

// The character controller: collide-and-slide, ground contact, steps, hits.

#include <cmath>

#include "support/physics_fixture.h"

using namespace engine;

TEST_F(PhysicsTest, AControllerWalkingIntoAWallSlidesAlongIt) {
  // A wall whose face is the plane x = 2, and a controller walking at 45 degrees into it.
  BoxCollider* wall = Box("Wall", {2.5f, 1, 0}, {1, 4, 40});
  CharacterController* cc = Controller("Walker", {0, 1, 0});
  PhysicsProbe* ears = ProbeOn(cc);

  CollisionFlags last = CollisionFlags::None;
  for (int i = 0; i < 50; ++i) last = cc->Move({0.1f, 0, 0.1f});

  // It stops within its skin of the wall, never in it.
  Vector3 p = cc->transform()->position();
  EXPECT_LE(p.x, 2.f - cc->radius);
  EXPECT_GE(p.x, 2.f - cc->radius - cc->skinWidth);
  EXPECT_GT(p.z, 4.8f);  // nearly all of its 5 m along the wall
  EXPECT_EQ(last, CollisionFlags::Sides);
  EXPECT_FALSE(cc->isGrounded());
  ASSERT_FALSE(ears->hits.empty());
  const ControllerColliderHit& hit = ears->hits.back();
  EXPECT_EQ(hit.collider.get(), wall);
  EXPECT_NEAR(hit.normal.x, -1.f, 1e-3f);
  EXPECT_NEAR(hit.point.x, 2.f, 0.01f);
  EXPECT_NEAR(hit.moveDirection.magnitude(), 1.f, 1e-4f);
}

TEST_F(PhysicsTest, AControllerWalksOverHillyTerrainKeepingGroundContact) {
  TerrainCollider* terrain = Place("Terrain", {-50, 0, -50})->AddComponent<TerrainCollider>();
  terrain->hilliness = 0.8f;
  CharacterController* cc = Controller("Walker", {-40, 10, -30});
  const float footBelowCentre = cc->height * 0.5f;

  // Falls to the ground first.
  for (int i = 0; i < 100 && !cc->isGrounded(); ++i) {
    cc->SimpleMove({});
    Steps(1);
  }
  ASSERT_TRUE(cc->isGrounded());

  // Then 12 s at 6 m/s across the hills, diagonally.
  int airborne = 0;
  float worstGap = 0, lowest = 1e9f, highest = -1e9f;
  for (int i = 0; i < 600; ++i) {
    cc->SimpleMove(Vector3(6, 0, 4).normalized() * 6.f);
    Steps(1);
    if (!cc->isGrounded()) ++airborne;
    Vector3 p = cc->transform()->position();
    float ground = terrain->SampleHeight(p);
    worstGap = std::max(worstGap, std::fabs(p.y - footBelowCentre - ground));
    lowest = std::min(lowest, ground);
    highest = std::max(highest, ground);
  }
  EXPECT_EQ(airborne, 0);
  // The foot stays within its skin (plus the capsule's curve on slopes) of the surface.
  EXPECT_LT(worstGap, 0.3f);
  EXPECT_GT(highest - lowest, 2.f) << "the walk should cross real hills";
  EXPECT_GT(cc->transform()->position().x, 10.f);
}

TEST_F(PhysicsTest, AControllerStepsOntoLowLedgesOnlyAndStaysOnTheGroundItStandsOn) {
  struct Case {
    float ledge;
    bool climbs;
  };
  for (Case c : {Case{0.2f, true}, Case{0.6f, false}}) {
    SCOPED_TRACE(c.ledge);
    Engine::Reset();
    Box("Floor", {0, -0.5f, 0}, {40, 1, 40});
    Box("Ledge", {5, c.ledge * 0.5f, 0}, {6, c.ledge, 4});  // its face at x = 2
    CharacterController* cc = Controller("Walker", {0, 1.1f, 0});
    for (int i = 0; i < 100; ++i) {
      cc->SimpleMove({2, 0, 0});
      Steps(1);
    }
    Vector3 p = cc->transform()->position();
    EXPECT_TRUE(cc->isGrounded());
    const float foot = p.y - cc->height * 0.5f;
    if (c.climbs) {
      EXPECT_GT(p.x, 3.5f);
      EXPECT_GE(foot, c.ledge);
      EXPECT_LE(foot, c.ledge + cc->skinWidth);
    } else {
      EXPECT_LE(p.x, 2.f - cc->radius);
      EXPECT_GE(p.x, 2.f - cc->radius - cc->skinWidth);
      EXPECT_GE(foot, 0.f);
      EXPECT_LE(foot, cc->skinWidth);
    }
  }
}

TEST_F(PhysicsTest, ADisabledControllerNeitherMovesNorBlocks) {
  CharacterController* cc = Controller("Walker", {0, 0, 0});
  cc->SetEnabled(false);
  EXPECT_EQ(cc->Move({1, 0, 0}), CollisionFlags::None);
  EXPECT_FALSE(cc->SimpleMove({1, 0, 0}));
  EXPECT_EQ(cc->transform()->position(), Vector3(0, 0, 0));
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast({-5, 0, 0}, {1, 0, 0}, hit));
  cc->SetEnabled(true);
  ASSERT_TRUE(Physics::Raycast({-5, 0, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.collider.get(), cc);
  EXPECT_NEAR(hit.distance, 4.5f, 5e-3f);

  // Bad motion is refused with a message, not applied.
  EXPECT_EQ(cc->Move({NAN, 0, 0}), CollisionFlags::None);
  EXPECT_EQ(cc->transform()->position(), Vector3(0, 0, 0));
  EXPECT_TRUE(Debug::Contains("not a finite vector"));
}

TEST_F(PhysicsTest, AControllerIgnoresTriggersAndItsOwnObjectsColliders) {
  Box("Zone", {2, 0, 0}, {1, 4, 4}, true);
  CharacterController* cc = Controller("Walker", {0, 0, 0});
  // A solid box on the controller's own object and one on a child: neither stops it.
  cc->gameObject()->AddComponent<BoxCollider>();
  GameObject* arm = GameObject::Create("Arm", cc->transform());
  arm->AddComponent<BoxCollider>()->center = {1, 0, 0};
  for (int i = 0; i < 40; ++i) cc->Move({0.1f, 0, 0});
  EXPECT_NEAR(cc->transform()->position().x, 4.f, 1e-3f);
}

TEST_F(PhysicsTest, AControllerMeetsOtherCharactersAndBallsExactlyWhereTheirShapesMeet) {
  // One move of 2 m along +x past something standing at x = 1.5 (or behind it), at a given offset
  // across and up. Near misses and near hits either side of the touching distance, and a
  // character pressed against it walking away; above and below it, and at the move's end.
  struct Case {
    const char* what;
    bool ball;     // a sphere of radius 0.5, else a character like the walker
    Vector3 at;    // where the other stands
    bool blocked;  // the move stops at it
  };
  const float reach = 1.f;  // the two radii
  const Case cases[] = {
      {"head on", false, {1.5f, 1, 0}, true},
      {"a graze just inside", false, {1.5f, 1, reach - 0.004f}, true},
      {"a pass just outside", false, {1.5f, 1, reach + 0.004f}, false},
      {"a pass well clear", false, {1.5f, 1, reach + 0.5f}, false},
      {"met within a skin of the move's end", false, {2 + reach + 0.05f, 1, 0}, true},
      {"a skin and more past the end", false, {2 + reach + 0.1f, 1, 0}, false},
      {"standing on the walker's head", false, {1.5f, 3.02f, 0}, false},
      {"passed under by a hair", false, {1.5f, 1 + 2 * reach + 0.004f, 0}, false},
      {"caught by a hair overhead", false, {1.5f, 1 + 2 * reach - 0.004f, 0}, true},
      {"caught overhead and across", false, {1.5f, 1 + 2 * reach - 0.05f, reach * 0.3f}, true},
      {"shoulder to shoulder above", false, {1.5f, 2.9f, 0}, true},
      {"pressed behind, walking away", false, {-reach - 0.05f, 1, 0}, false},
      {"touching in front, walking on", false, {reach + 0.0005f, 1, 0}, true},
      {"a ball grazed", true, {1.5f, 1, reach - 0.004f}, true},
      {"a ball passed", true, {1.5f, 1, reach + 0.004f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine::Reset();
    Collider* other = c.ball ? static_cast<Collider*>(Sphere("Other", c.at)) : Controller("Other", c.at);
    CharacterController* cc = Controller("Walker", {0, 1, 0});
    PhysicsProbe* ears = ProbeOn(cc);
    const CollisionFlags flags = cc->Move({2, 0, 0});
    const Vector3 p = cc->transform()->position();
    if (c.blocked) {
      EXPECT_TRUE(Any(flags & (CollisionFlags::Sides | CollisionFlags::Above)));
      ASSERT_FALSE(ears->hits.empty());
      EXPECT_EQ(ears->hits.front().collider.get(), other);
      EXPECT_LT(p.x, 2.f);
    } else {
      EXPECT_EQ(flags, CollisionFlags::None);
      EXPECT_TRUE(ears->hits.empty());
      EXPECT_FLOAT_EQ(p.x, 2.f);
    }
  }
}

TEST_F(PhysicsTest, AControllerTouchingAnotherStopsPressingOnItAndGoesLeavingIt) {
  // The other stands half a millimetre off, across the walker's front corner; the walker moves
  // 2 m nearly along it, a little into it or a little away.
  const float reach = 1.f, off = (reach + 0.0005f) / std::sqrt(2.f);
  const Vector3 along = Vector3(1, 0, -1).normalized(), out = Vector3(-1, 0, -1).normalized();
  for (float lean : {-0.03f, 0.03f}) {
    SCOPED_TRACE(lean < 0 ? "pressing" : "leaving");
    Engine::Reset();
    CharacterController* other = Controller("Other", {off, 1, off});
    CharacterController* cc = Controller("Walker", {0, 1, 0});
    PhysicsProbe* ears = ProbeOn(cc);
    const Vector3 motion = (along * std::sqrt(1 - lean * lean) + out * lean) * 2.f;
    cc->Move(motion);
    const Vector3 moved = cc->transform()->position() - Vector3(0, 1, 0);
    if (lean < 0) {
      ASSERT_FALSE(ears->hits.empty());
      EXPECT_EQ(ears->hits.front().collider.get(), other);
      EXPECT_NEAR(Vector3::Dot(ears->hits.front().normal, out), 1.f, 1e-3f);
      EXPECT_GT(Vector3::Dot(moved, along), 1.9f) << "slid along it";
      EXPECT_LT(Vector3::Dot(moved, out), 0.001f) << "not into it";
    } else {
      EXPECT_TRUE(ears->hits.empty());
      EXPECT_NEAR((moved - motion).magnitude(), 0.f, 1e-5f);
    }
  }
}

TEST_F(PhysicsTest, AControllerStopsAtTheNearestOfSeveralCharactersWhateverTheirOrder) {
  // Three in a row ahead, the farthest made first: the move stops at the nearest.
  Controller("Far", {4.5f, 1, 0.2f});
  Controller("Middle", {3.f, 1, -0.3f});
  CharacterController* near = Controller("Near", {1.8f, 1, 0.1f});
  CharacterController* cc = Controller("Walker", {0, 1, 0});
  PhysicsProbe* ears = ProbeOn(cc);
  cc->Move({5, 0, 0});
  ASSERT_FALSE(ears->hits.empty());
  EXPECT_EQ(ears->hits.front().collider.get(), near);
  EXPECT_LT(cc->transform()->position().x, 1.8f - 0.9f);
}

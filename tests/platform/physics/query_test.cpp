// Ray casts, sphere casts, overlaps and terrain heights.

#include <cmath>

#include "support/physics_fixture.h"

using namespace engine;

TEST_F(PhysicsTest, RaycastFindsTheClosestHitThroughLayerAndTriggerFilters) {
  BoxCollider* nearBox = Box("Near", {5, 0, 0});
  BoxCollider* farBox = Box("Far", {10, 0, 0});
  BoxCollider* zone = Box("Zone", {2, 0, 0}, {1, 1, 1}, true);
  nearBox->gameObject()->layer = 3;

  struct Case {
    const char* name;
    int layerMask;
    bool hitTriggers;
    float maxDistance;
    Collider* expected;
  };
  const Case cases[] = {
      {"closest solid", Physics::AllLayers, false, Mathf::Infinity, nearBox},
      {"triggers when asked", Physics::AllLayers, true, Mathf::Infinity, zone},
      {"layer 3 masked out", ~(1 << 3), false, Mathf::Infinity, farBox},
      {"only layer 3", 1 << 3, false, Mathf::Infinity, nearBox},
      {"too short", Physics::AllLayers, false, 4.f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit hit;
    bool any = Physics::Raycast(Ray{{0, 0, 0}, {1, 0, 0}}, hit, c.maxDistance, c.layerMask, c.hitTriggers);
    ASSERT_EQ(any, c.expected != nullptr);
    if (!any) continue;
    EXPECT_EQ(hit.collider.get(), c.expected);
    EXPECT_EQ(hit.transform(), c.expected->transform());
    float face = c.expected->transform()->position().x - 0.5f;
    EXPECT_NEAR(hit.distance, face, 1e-3f);
    EXPECT_NEAR(hit.point.x, face, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.f, 1e-4f);
  }

  std::vector<RaycastHit> all = Physics::RaycastAll({0, 0, 0}, {2, 0, 0});  // any length of direction
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].collider.get(), nearBox);
  EXPECT_EQ(all[1].collider.get(), farBox);
}

TEST_F(PhysicsTest, QueriesSeeCollidersWhereTheyAreNowAndShrugOffBadInput) {
  BoxCollider* box = Box("Box", {5, 0, 0});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit));
  // Moved (with its parent) since the last step: the next query sees it there at once.
  GameObject* parent = GameObject::Create("Mover");
  box->transform()->SetParent(parent->transform());
  parent->transform()->SetPosition({0, 0, 3});
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_TRUE(Physics::Raycast({0, 0, 3}, {1, 0, 0}, hit));
  EXPECT_TRUE(Physics::CheckSphere({5, 0, 3}, 0.1f));
  EXPECT_EQ(box->bounds().center.z, 3.f);

  EXPECT_FALSE(Physics::Raycast({0, 0, 3}, {0, 0, 0}, hit));
  EXPECT_FALSE(Physics::Raycast({NAN, 0, 3}, {1, 0, 0}, hit));
  EXPECT_FALSE(Physics::Raycast({0, 0, 3}, {1, 0, 0}, hit, -1.f));
  EXPECT_FALSE(Physics::SphereCast({0, 0, 3}, -1.f, {1, 0, 0}, hit));
  EXPECT_TRUE(Physics::OverlapSphere({5, 0, 3}, NAN).empty());
  EXPECT_TRUE(Debug::Contains("Physics.SphereCast: radius"));
}

// The world reads again only what changed since it was last in step: each change below, made
// after a step, must show in the next step's events and the queries after it (a move, at once).
// The ball sits 1.5 m from its parent's pivot, at (5, 0, 0); most changes bring it to (5, 0, 3),
// into a ray's way and a trigger zone.
TEST_F(PhysicsTest, EveryKindOfChangeAfterAStepIsSeenByTheNextQueryAndStep) {
  using Change = void (*)(GameObject * root, Transform * pivot, SphereCollider * ball);
  struct Case {
    const char* name;
    Change change;
    bool reached;
  };
  const Case cases[] = {
      {"nothing", [](GameObject*, Transform*, SphereCollider*) {}, false},
      {"the grandparent moved",
       [](GameObject* root, Transform*, SphereCollider*) {
         root->transform()->SetPosition({0, 0, 3});
       },
       true},
      {"the parent turned",
       [](GameObject*, Transform* pivot, SphereCollider*) {
         pivot->SetLocalEulerAngles({0, 180, 0});
       },
       true},
      {"the parent was mirrored",
       [](GameObject*, Transform* pivot, SphereCollider*) {
         pivot->SetLocalScale({1, 1, -1});
       },
       true},
      {"the ball was re-parented",
       [](GameObject*, Transform*, SphereCollider* ball) {
         GameObject* there = Place("There", {5, 0, 4.5f});
         ball->transform()->SetParent(there->transform(), false);
       },
       true},
      {"the radius was assigned", [](GameObject*, Transform*, SphereCollider* ball) { ball->radius = 3.5f; }, true},
      {"the radius grew in place", [](GameObject*, Transform*, SphereCollider* ball) { ball->radius += 3.f; }, true},
      {"the same radius again", [](GameObject*, Transform*, SphereCollider* ball) { ball->radius = 0.5f; }, false},
      {"the centre was assigned",
       [](GameObject*, Transform*, SphereCollider* ball) {
         ball->center = Vector3{0, 0, 3};
       },
       true},
      {"a moved object went before the world caught up",
       [](GameObject*, Transform*, SphereCollider*) {
         GameObject* gone = Place("Gone", {1, 2, 3});
         Object::Destroy(gone);
         Step(1, 0.001f);  // a frame too short for a fixed step; its end removes the object
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Reset();
    GameObject* root = GameObject::Create("Root");
    Transform* pivot = GameObject::Create("Pivot", root->transform())->transform();
    pivot->SetPosition({5, 0, 1.5f});
    SphereCollider* ball = Sphere("Ball", {5, 0, 0});
    ball->transform()->SetParent(pivot);
    auto* rb = ball->gameObject()->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    rb->useGravity = false;
    PhysicsProbe* probe = ProbeOn(Box("Zone", {5, 0, 3}, {1, 1, 1}, true));
    Steps(2);
    const uint64_t stamp = Transform::changeStamp();
    c.change(root, pivot, ball);
    const bool moved = Transform::changeStamp() != stamp;
    RaycastHit hit;
    if (moved) {
      EXPECT_EQ(Physics::Raycast({0, 0, 3}, {1, 0, 0}, hit, 20.f), c.reached);
    }
    Steps(1);
    EXPECT_EQ(probe->Count(probe->enters, "Ball"), c.reached ? 1 : 0);
    EXPECT_EQ(Physics::Raycast({0, 0, 3}, {1, 0, 0}, hit, 20.f), c.reached);
    if (c.reached) {
      EXPECT_EQ(hit.collider.get(), ball);
    }
  }
}

TEST_F(PhysicsTest, OverlapSphereListsWhatTouchesIt) {
  SphereCollider* a = Sphere("A", {0, 0, 0}, 0.5f);
  BoxCollider* b = Box("B", {1.4f, 0, 0});
  Box("Zone", {0, 0, 0}, {4, 4, 4}, true);
  Sphere("Far", {5, 0, 0});
  EXPECT_EQ(Physics::OverlapSphere({0.5f, 0, 0}, 0.45f), (std::vector<Collider*>{a, b}));
  EXPECT_EQ(Physics::OverlapSphere({0.5f, 0, 0}, 0.45f, Physics::AllLayers, true).size(), 3u);
  EXPECT_FALSE(Physics::CheckSphere({3, 0, 0}, 0.4f));
}

TEST_F(PhysicsTest, ASphereCastStopsAtAThinWallThatOneStepOfMotionWouldCross) {
  // A wall 0.1 thick at x 5, and a ball of radius 0.25 flying at 50 m/s: one step moves it 1 m.
  Box("Wall", {5, 0, 0}, {0.1f, 4, 4});
  const Vector3 before{4.5f, 0, 0}, after{5.5f, 0, 0};
  const float radius = 0.25f;
  // Checking where it is before and after the step misses the wall entirely.
  EXPECT_FALSE(Physics::CheckSphere(before, radius));
  EXPECT_FALSE(Physics::CheckSphere(after, radius));

  RaycastHit hit;
  ASSERT_TRUE(Physics::SphereCast(before, radius, {1, 0, 0}, hit, 1.f));
  EXPECT_EQ(hit.collider->gameObject()->name, "Wall");
  EXPECT_NEAR(hit.distance, 4.95f - radius - before.x, 0.01f);
  EXPECT_NEAR(hit.point.x, 4.95f, 0.01f);
  EXPECT_NEAR(hit.normal.x, -1.f, 1e-3f);

  // A rigid body at that speed sweeps its own move, so it stops at the wall too.
  SphereCollider* ball = Sphere("Ball", before, radius);
  auto* body = ball->gameObject()->AddComponent<Rigidbody>();
  body->useGravity = false;
  body->velocity = {50, 0, 0};
  PhysicsProbe* ears = ProbeOn(ball);
  Steps(3);
  EXPECT_NEAR(ball->transform()->position().x, 4.95f - radius, 0.01f);
  EXPECT_EQ(ears->Count(ears->collisions, "Wall"), 1);
}

TEST_F(PhysicsTest, TerrainSampleHeightMatchesARayCastDown) {
  // A 3 x 3 grid with uneven corners, so that the split of each cell shows.
  TerrainCollider* flatish = Place("Grid", {60, 2, 70})->AddComponent<TerrainCollider>();
  flatish->size = {4, 10, 4};
  flatish->resolution = 3;
  flatish->heights = {0.0f, 0.5f, 0.1f, 0.9f, 0.2f, 0.7f, 0.3f, 1.0f, 0.0f};
  TerrainCollider* hills = Place("Hills", {-50, 0, -50})->AddComponent<TerrainCollider>();
  Steps(1);
  EXPECT_EQ(TerrainCollider::Active(), flatish);

  auto check = [](TerrainCollider* t, float x, float z) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({x, 50, z}, {0, -1, 0}, hit)) << x << ", " << z;
    EXPECT_EQ(hit.collider.get(), t);
    EXPECT_NEAR(t->SampleHeight({x, 123, z}), hit.point.y, 1e-3f) << x << ", " << z;
  };
  const float points[][2] = {{0, 0},       {0.3f, 0.2f}, {1.9f, 0.1f}, {0.2f, 1.7f},   {1.5f, 1.5f}, {1, 1},
                             {3.7f, 3.9f}, {2.5f, 0.4f}, {0.6f, 3.1f}, {3.99f, 3.99f}, {2, 2}};
  for (auto& p : points) check(flatish, 60 + p[0], 70 + p[1]);
  for (int i = 0; i < 20; ++i) check(hills, -47.3f + 4.9f * float(i), 40.1f - 4.3f * float(i));

  // Corners are the samples themselves; outside takes the nearest edge.
  EXPECT_NEAR(flatish->SampleHeight({64, 0, 74}), 2.f, 1e-5f);
  EXPECT_NEAR(flatish->SampleHeight({62, 0, 72}), 4.f, 1e-5f);
  EXPECT_NEAR(flatish->SampleHeight({100, 0, 74}), 2.f, 1e-5f);

  // Generated hills depend on the seed alone.
  auto* twin = Place("Twin", {-50, 0, -50})->AddComponent<TerrainCollider>();
  EXPECT_EQ(twin->SampleHeight({3, 0, 7}), hills->SampleHeight({3, 0, 7}));
  twin->seed = 2;
  EXPECT_NE(twin->SampleHeight({3, 0, 7}), hills->SampleHeight({3, 0, 7}));

  // Heights that do not fit the grid are reported, and the terrain stays flat.
  flatish->heights.pop_back();
  EXPECT_EQ(flatish->SampleHeight({61, 0, 71}), 2.f);
  EXPECT_TRUE(Debug::Contains("heights has 8 values but resolution 3 needs 9"));
}

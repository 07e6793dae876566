#include <cmath>
#include <limits>

#include "platform/core/debug.h"
#include "platform/physics/collider.h"
#include "support/physics_fixture.h"

using namespace engine;

using TerrainFeaturesTest = PhysicsTest;

// Jungle ground from its fields: a clearing stands at the level in the world, and a content file
// with a broken feature still gives a whole, finite surface, says what is wrong, and does not
// rebuild the surface on every look.
TEST_F(TerrainFeaturesTest, ClearingsAreLevelAndBrokenFeaturesAreLeftOutWithAnError) {
  auto* t = Place("Ground", {-30, -5, -30})->AddComponent<TerrainCollider>();
  t->size = {60, 10, 60};
  t->resolution = 61;
  t->hilliness = 1.f;
  t->clearings = {{0, 0, 8}, {std::nanf(""), 0, 5}, {10, 10, -3}};
  t->paths = {{{0, 0, 2}, {20, std::numeric_limits<float>::infinity(), 2}}};
  t->level = std::nanf("");
  for (float h : t->surfaceHeights()) ASSERT_TRUE(std::isfinite(h));
  const uint64_t revision = t->surfaceRevision();
  EXPECT_EQ(t->surfaceRevision(), revision);
  EXPECT_TRUE(Debug::Contains("a clearing or path has a coordinate that is not a number"));
  EXPECT_TRUE(Debug::Contains("level must be a number"));
  // The good clearing is level ground at half the height range, in the world and under a ray.
  for (float x : {-6.f, 0.f, 5.f}) EXPECT_NEAR(t->SampleHeight({x, 0, 2}), 0.f, 1e-4f) << x;
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({1, 20, 1}, Vector3::down(), hit, 50.f));
  EXPECT_NEAR(hit.point.y, 0.f, 1e-3f);
}

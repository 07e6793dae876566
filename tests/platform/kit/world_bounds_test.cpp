// The world's edge: nothing walks off the terrain, and whatever falls below it is put back on top.

#include <gtest/gtest.h>

#include "platform/camera/camera.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/kit/character_motor.h"
#include "platform/kit/world_bounds.h"
#include "platform/physics/physics.h"
#include "support/world.h"

using namespace engine;

namespace {

class WorldBoundsTest : public testing_support::WorldTest {
 protected:
  void TearDown() override {
    Input::Reset();
    WorldTest::TearDown();
  }
  // A 40 m square of gentle hills with its corner at (-20, 0, -20).
  static TerrainCollider* Terrain() {
    GameObject* g = GameObject::Create("Terrain");
    g->transform()->SetPosition({-20, 0, -20});
    auto* t = g->AddComponent<TerrainCollider>();
    t->size = {40, 4, 40};
    t->resolution = 33;
    t->hilliness = 0.6f;
    return t;
  }
  static GameObject* Walker(const char* name, Vector3 at) {
    GameObject* g = GameObject::Create(name);
    g->transform()->SetPosition(at);
    auto* cc = g->AddComponent<CharacterController>();
    cc->height = 1.f;
    cc->radius = 0.55f;
    return g;
  }
};

TEST_F(WorldBoundsTest, WalkingStraightAtTheEdgeStopsAtAWallOnTheTerrain) {
  TerrainCollider* terrain = Terrain();
  GameObject* cam = GameObject::Create("Main Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<Camera>();
  cam->transform()->SetEulerAngles({0, 45, 0});  // the stick's up runs to the +x, +z corner
  GameObject* p = Walker("Spider", {0, 4, 0});
  p->AddComponent<CharacterMotorC>();
  p->AddComponent<PlayerInputControllerC>();
  RunFor(0.5f);
  TouchInput::SetAxis("Vertical", 1.f);
  for (int second = 0; second < 20; ++second) {
    RunFor(1.f);
    const Vector3 at = p->transform()->position();
    ASSERT_LE(at.x, 20.f - WorldBounds::kWallInset) << "after " << second << " s";
    ASSERT_LE(at.z, 20.f - WorldBounds::kWallInset) << "after " << second << " s";
    ASSERT_GT(at.y, terrain->SampleHeight(at) - 0.1f) << "after " << second << " s";
  }
  EXPECT_GT(p->transform()->position().x, 20.f - WorldBounds::kWallInset - 1.f) << "it got to the wall";
}

TEST_F(WorldBoundsTest, WhateverFallsBelowTheTerrainOrStraysPastTheWallIsPutBack) {
  TerrainCollider* terrain = Terrain();
  GameObject* spider = Walker("Spider", {3, -40, 2});
  auto* motor = spider->AddComponent<CharacterMotorC>();
  GameObject* beetle = Walker("Beetle", {-70, 6, 5});  // a creature with no motor, outside the world
  GameObject* crate = GameObject::Create("Crate");
  crate->transform()->SetPosition({-5, -12, -6});
  crate->AddComponent<BoxCollider>();
  crate->AddComponent<Rigidbody>()->velocity = {0, -30, 0};
  GameObject* shot = GameObject::Create("Shot");  // moved by its own code, wherever it goes
  shot->transform()->SetPosition({0, -8, 0});
  shot->AddComponent<SphereCollider>()->isTrigger = true;
  shot->AddComponent<Rigidbody>()->isKinematic = true;
  GameObject* off = Walker("Switched off", {4, -30, 4});  // its controller off: nothing to keep in
  off->GetComponent<CharacterController>()->SetEnabled(false);
  GameObject* carried = Walker("Carried", {0, 0, 0});  // under the spider, it goes where the spider goes
  carried->transform()->SetParent(spider->transform(), false);
  carried->transform()->SetLocalPosition({0, -50, 0});
  RunFor(1.f);
  for (GameObject* g : {spider, crate}) {
    const Vector3 at = g->transform()->position();
    EXPECT_GT(at.y, terrain->SampleHeight(at) - 0.1f) << g->name << " is back on the terrain";
    EXPECT_LT(at.y, terrain->SampleHeight(at) + 1.5f) << g->name;
  }
  EXPECT_TRUE(motor->grounded());
  EXPECT_NEAR(beetle->transform()->position().x, -20.f + WorldBounds::kWallInset + 0.55f, 0.01f);
  EXPECT_FLOAT_EQ(shot->transform()->position().y, -8.f);
  EXPECT_FLOAT_EQ(off->transform()->position().y, -30.f);
  EXPECT_FLOAT_EQ(carried->transform()->localPosition().y, -50.f);
  EXPECT_EQ(WorldBounds::Enforce(), 0) << "nothing left to put back";
}

TEST_F(WorldBoundsTest, WhatIsKeptInFollowsTheMoversAnObjectHasNow) {
  TerrainCollider* terrain = Terrain();
  // A shot moved by its own code, given a controller later; a walker whose controller goes,
  // leaving it a body moved by code.
  GameObject* shot = GameObject::Create("Shot");
  shot->transform()->SetPosition({2, -30, 2});
  shot->AddComponent<SphereCollider>();
  shot->AddComponent<Rigidbody>()->isKinematic = true;
  GameObject* walker = Walker("Walker", {-2, -30, -2});
  walker->AddComponent<Rigidbody>()->isKinematic = true;
  RunFor(0.5f);
  EXPECT_FLOAT_EQ(shot->transform()->position().y, -30.f);
  EXPECT_GT(walker->transform()->position().y, terrain->SampleHeight(walker->transform()->position()) - 0.1f);

  shot->AddComponent<CharacterController>();
  Object::Destroy(walker->GetComponent<CharacterController>());
  walker->transform()->SetPosition({-2, -30, -2});
  RunFor(0.5f);
  EXPECT_GT(shot->transform()->position().y, terrain->SampleHeight(shot->transform()->position()) - 0.1f);
  EXPECT_FLOAT_EQ(walker->transform()->position().y, -30.f);
}

}  // namespace

// Fireballs in flight: the one-step look-ahead stops them at a thin wall, they burst at the struck
// point off the surface with the burst's up along its normal, and their trails stay behind to fade.

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/fx/particles.h"
#include "platform/physics/physics.h"
#include "support/world.h"
#include "world/projectile.h"

using namespace engine;

namespace {

class ProjectileTest : public testing_support::WorldTest {
 protected:
  static constexpr float kStep = 0.02f;  // one fixed step per frame

  // A thin wall whose near face is at z = 9.95, facing the shot.
  static void Wall() {
    GameObject* wall = GameObject::Create("Wall");
    wall->AddComponent<BoxCollider>()->size = {20, 20, 0.1f};
    wall->transform()->SetPosition({0, 0, 10});
  }
  // A fireball at the origin flying at 30 along +z: 0.6 a step.
  Projectile* Fireball(float sphereRadius) {
    ConstructionScope scope;
    impact = Engine::CreateTemplateRoot("Burst");
    flight = Engine::CreateTemplateRoot("Glow");
    GameObject* muzzle = Engine::CreateTemplateRoot("Flash");
    GameObject* ball = GameObject::Create("Ball");
    auto* rb = ball->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->velocity = {0, 0, 30};
    if (sphereRadius > 0) {
      auto* s = ball->AddComponent<SphereCollider>();
      s->radius = sphereRadius;
      s->isTrigger = true;
    }
    ball->AddComponent<ParticleSystem>();  // its own glow, the first system
    GameObject* trail = GameObject::Create("FireTrail", ball->transform());
    trail->AddComponent<ParticleSystem>();
    GameObject* sparks = GameObject::Create("Sparks", ball->transform());
    sparks->AddComponent<ParticleSystem>();
    auto* p = ball->AddComponent<Projectile>();
    p->impactParticle = impact;
    p->projectileParticle = flight;
    p->muzzleParticle = muzzle;
    return p;
  }
  static GameObject* Named(const std::string& name) {
    for (GameObject* g : Engine::AllObjects())
      if (g->name == name) return g;
    return nullptr;
  }

  GameObject* impact = nullptr;
  GameObject* flight = nullptr;
};

TEST_F(ProjectileTest, TheLookAheadStopsItInTheStepThatReachesTheWallAndPlacesItOffTheSurface) {
  struct Case {
    float sphere;     // 0: none, the look-ahead is colliderRadius (1)
    int aliveFrames;  // the frames it still flies: at frame n it looks from z = 0.6 (n - 1)
  };
  // Reached when 0.6 (n - 1) + radius + 0.6 >= 9.95.
  for (Case c : {Case{0.f, 14}, Case{0.25f, 16}}) {
    SCOPED_TRACE(c.sphere);
    Wall();
    Ref<GameObject> ball = Fireball(c.sphere)->gameObject();
    Step(1, kStep);
    Ref<GameObject> flash = Named("Flash(Clone)");
    ASSERT_TRUE(flash) << "the launch flash, where it left";
    Step(c.aliveFrames - 1, kStep);
    ASSERT_TRUE(ball);
    EXPECT_NEAR(ball->transform()->position().z, 0.6f * float(c.aliveFrames), 1e-3f);
    EXPECT_EQ(Named("Burst(Clone)"), nullptr);
    Step(1, kStep);
    EXPECT_FALSE(ball) << "removed at once";
    GameObject* burst = Named("Burst(Clone)");
    ASSERT_NE(burst, nullptr);
    EXPECT_NEAR(burst->transform()->position().z, 9.95f - 0.15f, 1e-3f) << "0.15 off the surface";
    EXPECT_NEAR(Vector3::Distance(burst->transform()->up(), {0, 0, -1}), 0.f, 1e-3f) << "up along the normal";
    // The trail stays where it was, no longer fed, and goes 2 s later; the burst 3.5 s after.
    GameObject* trail = Named("FireTrail");
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->transform()->parent(), nullptr);
    EXPECT_FALSE(trail->GetComponent<ParticleSystem>()->isEmitting());
    EXPECT_EQ(Named("Sparks"), nullptr) << "not a trail: gone with the fireball";
    EXPECT_EQ(Named("Glow(Clone)"), nullptr) << "the in-flight effect rode on it";
    Ref<GameObject> trailRef = trail, burstRef = burst;
    RunFor(1.3f);
    EXPECT_FALSE(flash) << "1.5 s after launch";
    RunFor(0.75f);
    EXPECT_FALSE(trailRef);
    EXPECT_TRUE(burstRef);
    RunFor(1.5f);
    EXPECT_FALSE(burstRef);
    Engine::Reset();
  }
}

TEST_F(ProjectileTest, ItFacesAlongItsVelocityAndLooksAlongItsFallWhenGravityPullsIt) {
  GameObject* floor = GameObject::Create("Floor");
  floor->AddComponent<BoxCollider>()->size = {100, 1, 100};
  floor->transform()->SetPosition({0, -0.5f, 0});
  Projectile* p = Fireball(0.2f);
  auto* rb = p->GetComponent<Rigidbody>();
  rb->useGravity = true;
  rb->velocity = {0, 0, 12};
  p->transform()->SetPosition({0, 2, 0});
  Ref<GameObject> ball = p->gameObject();
  Step(10, kStep);
  ASSERT_TRUE(ball);
  Vector3 v = rb->velocity;
  EXPECT_LT(v.y, 0.f);
  EXPECT_NEAR(Vector3::Angle(ball->transform()->forward(), v), 0.f, 2.f);
  // It arcs down into the floor and bursts there, standing up from it.
  for (int i = 0; i < 200 && ball; ++i) Step(1, kStep);
  EXPECT_FALSE(ball);
  GameObject* burst = Named("Burst(Clone)");
  ASSERT_NE(burst, nullptr);
  EXPECT_NEAR(burst->transform()->position().y, 0.15f, 1e-3f);
  EXPECT_NEAR(burst->transform()->up().y, 1.f, 1e-3f);
}

TEST_F(ProjectileTest, UpAlongTurnsUpOntoAnyNormal) {
  for (Vector3 n : {Vector3{0, 1, 0}, Vector3{0, -1, 0}, Vector3{1, 0, 0}, Vector3{0.3f, 0.4f, -0.866f}}) {
    Vector3 up = Projectile::UpAlong(n) * Vector3::up();
    EXPECT_NEAR(Vector3::Distance(up, n.normalized()), 0.f, 1e-4f) << ToString(n);
  }
}

}  // namespace

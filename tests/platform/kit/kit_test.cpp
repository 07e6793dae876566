// The combat kit: the player's movement, the chase and bite, attack objects, the orbit camera,
// the basic attack and companions.

#include <gtest/gtest.h>

#include "platform/camera/camera.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/fx/camera_shake.h"
#include "platform/input/input.h"
#include "platform/kit/basic_attack.h"
#include "platform/kit/bullet_status.h"
#include "platform/kit/character_motor.h"
#include "platform/kit/damage.h"
#include "platform/kit/enemy_ai.h"
#include "platform/kit/orbit_camera.h"
#include "platform/kit/ui_master.h"
#include "platform/physics/physics.h"
#include "support/punchbag.h"
#include "support/world.h"

using namespace engine;

namespace {

using testing_support::Punchbag;

// Each test builds a small scene in code, feeds input or sets component fields, and advances time
// with Step for frames or RunFor for seconds before checking positions, hit counts and objects
// found by name. Ground, Body and MainCamera supply the shared parts of those scenes. Stick and
// button values stay set until written again, so a push lasts through every RunFor up to the line
// that zeroes it. Tags steer behaviour: the enemy and the orbit camera both pick up an object
// tagged Player without being given one.
class KitTest : public testing_support::WorldTest {
 protected:
  static GameObject* Ground() {
    GameObject* g = GameObject::Create("Ground");
    g->AddComponent<BoxCollider>()->size = {400, 1, 400};
    // The box is 1 high and centred at -0.5, so its top face lies exactly at y = 0.
    g->transform()->SetPosition({0, -0.5f, 0});
    return g;
  }
  static GameObject* Body(const std::string& name, Vector3 at, const std::string& tag = "Untagged") {
    GameObject* g = GameObject::Create(name);
    g->SetTag(tag);
    g->transform()->SetPosition(at);
    auto* cc = g->AddComponent<CharacterController>();
    cc->height = 1.f;
    cc->radius = 0.4f;
    return g;
  }
  static GameObject* MainCamera(Vector3 at, Vector3 euler) {
    GameObject* cam = GameObject::Create("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>();
    cam->transform()->SetPosition(at);
    cam->transform()->SetEulerAngles(euler);
    return cam;
  }
};

}  // namespace

namespace {

TEST_F(KitTest, TheStickMovesTheCharacterRelativeToTheCameraAndRunningIsFaster) {
  Ground();
  MainCamera({-10, 3, 0}, {0, 90, 0});  // looking along +x
  GameObject* p = Body("Spider", {0, 0.6f, 0});
  p->AddComponent<CharacterMotorC>();
  p->AddComponent<PlayerInputControllerC>();
  // A few frames let the character settle on the ground before its walk is measured from x = 0.
  Step(5);
  TouchInput::SetAxis("Vertical", 1.f);
  RunFor(1.f);
  Vector3 walked = p->transform()->position();
  EXPECT_NEAR(walked.x, 4.f, 0.3f) << "forward on the stick is the camera's forward";
  EXPECT_NEAR(walked.z, 0.f, 0.05f);
  EXPECT_NEAR(p->transform()->forward().x, 1.f, 0.05f) << "it turns to face the way it walks";
  // The flag is static, so it applies to every controller at once and stays on for the sideways
  // part below. In the same one second the distance goes from about 4 to about 8.
  PlayerInputControllerC::isRunning = true;
  RunFor(1.f);
  EXPECT_NEAR(p->transform()->position().x - walked.x, 8.f, 0.3f);
  TouchInput::SetAxis("Vertical", 0.f);
  TouchInput::SetAxis("Horizontal", 1.f);
  Vector3 before = p->transform()->position();
  RunFor(0.5f);
  // At about 8 units per second, half a second covers at most about 4, so the limit of 3 leaves
  // room for the change of direction.
  EXPECT_LT(p->transform()->position().z - before.z, -3.f) << "right of a camera looking along +x is -z";
}

TEST_F(KitTest, JumpLiftsTheCharacterAndGravityBringsItBack) {
  Ground();
  GameObject* p = Body("Spider", {0, 0.6f, 0});
  auto* motor = p->AddComponent<CharacterMotorC>();
  p->AddComponent<PlayerInputControllerC>();
  RunFor(0.5f);
  const float rest = p->transform()->position().y;
  ASSERT_TRUE(motor->grounded());
  // Holding the button for a single frame asks for one jump, so the character is back at rest when
  // the loop ends.
  TouchInput::SetButton("Jump", true);
  Step(1);
  TouchInput::SetButton("Jump", false);
  float top = rest;
  for (int i = 0; i < 60; ++i) {
    Step(1);
    top = std::max(top, p->transform()->position().y);
  }
  // A body thrown up at speed v under gravity g rises v * v / (2 * g); a speed of 8 against a
  // gravity of 20, for instance, would give 64 / 40 = 1.6. The tolerance allows for movement in
  // whole frames.
  EXPECT_NEAR(top - rest, motor->jumpSpeed * motor->jumpSpeed / (2 * motor->gravity), 0.15f);
  EXPECT_GT(top - rest, 1.2f) << "high enough to clear a fallen log";
  EXPECT_NEAR(p->transform()->position().y, rest, 0.05f);
  EXPECT_TRUE(motor->grounded());
}

TEST_F(KitTest, AJumpClearsAFallenLogThatStopsAWalk) {
  Ground();
  MainCamera({0, 3, -10}, {0, 0, 0});
  GameObject* log = GameObject::Create("Log");
  log->AddComponent<BoxCollider>()->size = {6, 0.6f, 0.6f};
  // Centred at 0.3 and 0.6 high, the log rests on the ground and covers z from 2.7 to 3.3. It is 6
  // wide, so neither x = -1.5 nor x = 1.5 gives a way round it.
  log->transform()->SetPosition({0, 0.3f, 3});
  for (bool jump : {false, true}) {
    // As wide as the spider.
    GameObject* p = Body(jump ? "Jumper" : "Walker", {jump ? 1.5f : -1.5f, 0.6f, 0});
    p->GetComponent<CharacterController>()->radius = 0.55f;
    p->AddComponent<CharacterMotorC>();
    p->AddComponent<PlayerInputControllerC>();
    RunFor(0.3f);
    TouchInput::SetAxis("Vertical", 1.f);
    // At a walk of about 4 units per second this brings the character to about z = 1.6. Contact
    // comes at 2.7 - 0.55 = 2.15, so the jump starts just before the log.
    RunFor(0.4f);
    if (jump) TouchInput::SetButton("Jump", true);
    RunFor(1.3f);
    TouchInput::SetButton("Jump", false);
    TouchInput::SetAxis("Vertical", 0.f);
    RunFor(0.5f);
    // Clear of the far side means past 3.3 + 0.55 = 3.85, hence 4. A walker stopped at the near
    // face stays around 2.15, well under 2.6.
    if (jump) EXPECT_GT(p->transform()->position().z, 4.f) << "over the log";
    else EXPECT_LT(p->transform()->position().z, 2.6f) << "a walk stops at the log";
    // The touch axes are shared, so a walker left active would move again when the jumper's stick
    // is pushed.
    p->SetActive(false);
  }
}

TEST_F(KitTest, AnEnemyChasesATaggedPlayerBitesOnItsIntervalAndStopsWhenTheTargetIsCleared) {
  Ground();
  GameObject* p = Body("Spider", {6, 0.6f, 0}, "Player");
  auto* bag = p->AddComponent<Punchbag>();
  GameObject* e = Body("Beetle", {0, 0.6f, 0}, "Enemy");
  auto* ai = e->AddComponent<EnemyAIC>();
  ai->attackInterval = 1.f;
  ai->attackDamage = 7;
  RunFor(3.f);
  EXPECT_EQ(ai->followTarget.get(), p->transform());
  EXPECT_LT(Vector3::Distance(e->transform()->position(), p->transform()->position()), ai->attackRange);
  EXPECT_GE(bag->hits, 1);
  // With a 1 s interval, 3 s hold at most about three bites, and the walk over from 6 units away
  // uses up part of that time.
  EXPECT_LE(bag->hits, 3);
  const int hits = bag->hits;
  RunFor(2.f);
  EXPECT_NEAR(bag->hits - hits, 2, 1);

  // The tag has to go before the target is cleared; otherwise the enemy could find the same player
  // again by its tag. Moving the player away afterwards makes any remaining chase show up as
  // movement.
  p->SetTag("Untagged");
  ai->ClearTarget();
  p->transform()->SetPosition({-8, 0.6f, 0});
  const Vector3 at = e->transform()->position();
  RunFor(2.f);
  EXPECT_FALSE(ai->followTarget);
  EXPECT_NEAR(Vector3::Distance(at, e->transform()->position()), 0.f, 0.05f);

  // Health is zeroed before the tag returns, so the enemy never meets a living player here.
  // Placing it one unit away leaves death, not distance, as the reason for no bite.
  bag->health = 0;  // a dead target is not bitten
  p->SetTag("Player");
  const int before = bag->hits;
  p->transform()->SetPosition(e->transform()->position() + Vector3{1, 0, 0});
  RunFor(2.f);
  EXPECT_EQ(bag->hits, before);
}

TEST_F(KitTest, AnAttackObjectHurtsTheOtherSideOnceAndNeverItsShooter) {
  GameObject* shooter = GameObject::Create("Spider");
  shooter->SetTag("Player");
  auto* own = shooter->AddComponent<Punchbag>();
  shooter->AddComponent<SphereCollider>();
  GameObject* ally = GameObject::Create("Mate");
  ally->SetTag("Player");
  ally->transform()->SetPosition({0, 0, 2});
  auto* mate = ally->AddComponent<Punchbag>();
  ally->AddComponent<SphereCollider>();
  GameObject* foe = GameObject::Create("Beetle");
  foe->SetTag("Enemy");
  foe->transform()->SetPosition({0, 0, 4});
  auto* bag = foe->AddComponent<Punchbag>();
  foe->AddComponent<SphereCollider>();
  GameObject* fx = Engine::CreateTemplateRoot("Splash");

  GameObject* proto = Engine::CreateTemplateRoot("Shot");
  proto->AddComponent<SphereCollider>()->isTrigger = true;
  proto->AddComponent<Rigidbody>()->isKinematic = true;
  auto* b = proto->AddComponent<BulletStatusC>();
  b->totalDamage = 12;
  b->speed = 10.f;
  b->hitEffect = fx;
  // The shot starts at the shooter's own position and flies along +z at 10 units per second,
  // through the mate at 2 and on to the beetle at 4, which it reaches in under half a second.
  GameObject* shot = LaunchAttack(proto, {0, 0, 0}, Quaternion::identity(), shooter);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->GetComponent<BulletStatusC>()->shooterTag, "Player");
  RunFor(1.f);
  EXPECT_EQ(own->hits, 0);
  EXPECT_EQ(mate->hits, 0) << "the shooter's side is never hurt";
  EXPECT_EQ(bag->hits, 1);
  // One hit of 12 takes the health from 100 to 88; a second hit would leave 76.
  EXPECT_EQ(bag->health, 88);
  EXPECT_NE(GameObject::Find("Splash(Clone)"), nullptr);
  EXPECT_EQ(GameObject::Find("Shot(Clone)"), nullptr);
  EXPECT_EQ(LaunchAttack(nullptr, {}, Quaternion::identity(), shooter), nullptr);

  // Sides: the spider and its companions are one; every other tag is its own.
  struct Case {
    const char* by;
    const char* tag;
    bool spared;
  };
  // Equal tags are not the whole rule: Player and Ally count as one side in both directions, while
  // two empty tags match as text and still are not spared.
  for (Case c : {Case{"Player", "Ally", true}, Case{"Ally", "Player", true}, Case{"Ally", "Ally", true},
                 Case{"Enemy", "Enemy", true}, Case{"Enemy", "Player", false}, Case{"Enemy", "Ally", false},
                 Case{"Ally", "Enemy", false}, Case{"Ally", "insect", false}, Case{"", "", false}})
    EXPECT_EQ(BulletStatusC::SameSide(c.by, c.tag), c.spared) << c.by << " at " << c.tag;
}

TEST_F(KitTest, TheOrbitCameraStaysBehindAndAboveAndShakesOnAnImpulse) {
  GameObject* p = GameObject::Create("Spider");
  p->SetTag("Player");
  p->transform()->SetPosition({10, 0, 10});
  p->transform()->SetEulerAngles({0, 90, 0});
  GameObject* cam = MainCamera({0, 0, 0}, {0, 0, 0});
  auto* orbit = cam->AddComponent<OrbitCameraC>();
  // With no easing the camera is expected at its exact place after a single frame.
  orbit->followSpeed = 0.f;
  Step(1);
  EXPECT_EQ(orbit->target.get(), p->transform()) << "no target set: it takes the player";
  Vector3 c = cam->transform()->position();
  // The spider faces +x at (10, 0, 10), so behind it means a smaller x with z unchanged.
  EXPECT_NEAR(c.x, 10.f - orbit->distance, 1e-3f);
  EXPECT_NEAR(c.y, orbit->height, 1e-3f);
  EXPECT_NEAR(c.z, 10.f, 1e-3f);
  EXPECT_GT(cam->transform()->forward().x, 0.8f);

  auto* source = p->AddComponent<CameraImpulseSource>();
  source->GenerateImpulse();
  Step(3);
  EXPECT_EQ(CameraShake::activeCount(), 1);
  EXPECT_GT(Vector3::Distance(cam->transform()->position(), c), 1e-4f);
  RunFor(0.5f);
  EXPECT_EQ(CameraShake::activeCount(), 0);
  // The shake is an offset that leaves nothing behind: once it ends, the camera is back where it
  // stood before the impulse.
  EXPECT_NEAR(Vector3::Distance(cam->transform()->position(), c), 0.f, 1e-4f);
}

TEST_F(KitTest, TheBasicAttackKeyLaunchesAShotFromTheAttackPointAtMostOncePerCooldown) {
  GameObject* p = GameObject::Create("Spider");
  p->SetTag("Player");
  GameObject* point = GameObject::Create("Fangs", p->transform());
  point->transform()->SetLocalPosition({0, 0.5f, 1});
  GameObject* proto = Engine::CreateTemplateRoot("Web");
  // A shot with no speed stays where it was launched, so its position still shows the attack point
  // when it is checked.
  proto->AddComponent<BulletStatusC>()->speed = 0.f;
  auto* atk = p->AddComponent<BasicAttackC>();
  atk->attackPrefab = proto;
  atk->attackPoint = point->transform();
  Step(1);
  Input::SetKey(KeyCode::K, true);
  Step(1);
  Input::SetKey(KeyCode::K, false);
  // The count takes in every untagged object, the attack point as well as the shots, so only the
  // difference between two counts means anything. The refused attack adds nothing and the one
  // after the cooldown adds one.
  auto shots = [] { return GameObject::FindGameObjectsWithTag("Untagged").size(); };
  const size_t one = shots();
  GameObject* shot = GameObject::Find("Web(Clone)");
  ASSERT_NE(shot, nullptr);
  EXPECT_NEAR(Vector3::Distance(shot->transform()->position(), {0, 0.5f, 1}), 0.f, 1e-4f);
  EXPECT_EQ(shot->GetComponent<BulletStatusC>()->shooter.get(), p);
  EXPECT_EQ(atk->Attack(), nullptr) << "still cooling down";
  RunFor(0.4f);
  EXPECT_NE(atk->Attack(), nullptr);
  EXPECT_EQ(shots(), one + 1);
}

TEST_F(KitTest, ACompanionKeepsNearItsMasterAndTheUiMasterDestroysItsInterface) {
  Ground();
  GameObject* m = Body("Spider", {10, 0.6f, 0});
  auto* pet = Body("Wasp", {0, 0.6f, 0})->AddComponent<CompanionAIC>();
  pet->master = m->transform();
  RunFor(3.f);
  Vector3 d = m->transform()->position() - pet->transform()->position();
  // Height is dropped because the companion keeps its distance along the ground.
  d.y = 0;
  EXPECT_LE(d.magnitude(), pet->followDistance + 0.1f);
  EXPECT_GT(d.magnitude(), pet->followDistance - 0.5f);

  auto* ui = GameObject::Create("Owner")->AddComponent<UiMasterC>();
  ui->uiObjects = {GameObject::Create("Bar"), GameObject::Create("Name")};
  ui->DestroyAllUi();
  // The destroyed objects are looked up only after a frame has passed.
  Step(1);
  EXPECT_EQ(GameObject::Find("Bar"), nullptr);
  EXPECT_EQ(GameObject::Find("Name"), nullptr);
}

}  // namespace

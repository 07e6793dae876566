// Fire damage: a fireball burns creatures and status-carrying characters alike (both on one
// object), leaves creatures with a weak spot alone, and knows its shooter in the boss arena; the
// spider's fangs bite a creature every time it comes in.

#include <gtest/gtest.h>

#include "boss/boss_fixture.h"
#include "boss/fire_damage.h"
#include "platform/core/debug.h"

using namespace engine;
using Venmor::BulletProp;

namespace {

// Sets real colliders moving and reads the health that is left, so the damage arrives through the
// physics contact and not through a direct call. Target and Fireball place the two sides on one
// line, and a test then lets frames run until they meet. Targets start at 100 and a hit takes 10,
// so 90 means one hit and 100 means none. The last test uses the arena scene, where the fireball
// looks up the chosen character.
class FireDamageTest : public testing_support::WorldTest {
 protected:
  // A target ahead at z = 3 with a solid box, and what it carries.
  static GameObject* Target(bool creature, bool status, bool weakSpot = false) {
    ConstructionScope scope;
    GameObject* t = GameObject::Create("Target");
    t->transform()->SetPosition({0, 1, 3});
    t->AddComponent<BoxCollider>();
    if (creature) {
      auto* ai = t->AddComponent<CreatureAI>();
      ai->maxHealth = ai->health = 100;
      ai->noticeRange = 0;
    }
    // Zero defence keeps the arithmetic plain: the status loses the full 10.
    if (status) t->AddComponent<StatusC>()->def = 0;
    // The weak spot sits on a child object, so the fireball has to look below the object it struck
    // to find it.
    if (weakSpot) GameObject::Create("Head", t->transform())->AddComponent<LocationBasedDamage>();
    return t;
  }
  // A fireball at the origin flying at it.
  static BulletProp* Fireball() {
    ConstructionScope scope;
    GameObject* ball = GameObject::Create("Fireball");
    ball->transform()->SetPosition({0, 1, 0});
    auto* rb = ball->AddComponent<Rigidbody>();
    rb->useGravity = false;
    // At 10 units a second the 3 units between the centres take 0.3 s, inside the 0.5 s the tests
    // run. Without gravity the ball keeps the target's height.
    rb->velocity = {0, 0, 10};
    ball->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    auto* prop = ball->AddComponent<BulletProp>();
    GameObject* flash = GameObject::Create("Flash", ball->transform());
    // Starts hidden, so finding it active later proves that the hit switched it on.
    flash->SetActive(false);
    prop->impactParticals = flash;
    return prop;
  }
};

TEST_F(FireDamageTest, OneHitBurnsBothTheCreatureAndTheStatusOfATarget) {
  GameObject* target = Target(true, true);
  BulletProp* prop = Fireball();
  RunFor(0.5f);
  auto* ai = target->GetComponent<CreatureAI>();
  auto* status = target->GetComponent<StatusC>();
  EXPECT_EQ(ai->health, 90);
  EXPECT_EQ(ai->lastAttackerKind, TargetKind::Player);
  EXPECT_EQ(status->health, 90) << "fire, element 1, at 100%";
  EXPECT_EQ(Debug::Count("Enemy Damage <<<<<<<<<<<<<<<<<"), 1u);
  // It stopped where it hit, shows its burst, and no longer collides.
  ASSERT_TRUE(prop);
  EXPECT_EQ(prop->GetComponent<Rigidbody>(), nullptr);
  EXPECT_EQ(prop->GetComponent<BoxCollider>(), nullptr);
  EXPECT_TRUE(prop->impactParticals->activeSelf());
  Vector3 at = prop->transform()->position();
  // Another half second in place must not burn again: the position and the health of 90 both hold.
  RunFor(0.5f);
  EXPECT_EQ(prop->transform()->position(), at);
  EXPECT_EQ(ai->health, 90);
}

TEST_F(FireDamageTest, WhatItHurtsDependsOnWhatTheTargetCarries) {
  struct Case {
    bool creature, status, weakSpot;
    int creatureHealth, statusHealth;
  };
  for (Case c :
       {Case{true, false, false, 90, -1}, Case{false, true, false, -1, 90}, Case{true, false, true, 100, -1}}) {
    SCOPED_TRACE(testing::Message() << c.creature << c.status << c.weakSpot);
    GameObject* target = Target(c.creature, c.status, c.weakSpot);
    Fireball();
    RunFor(0.5f);
    if (c.creature) {
      EXPECT_EQ(target->GetComponent<CreatureAI>()->health, c.creatureHealth);
    }
    if (c.status) {
      EXPECT_EQ(target->GetComponent<StatusC>()->health, c.statusHealth);
    }
    // Clears the scene between cases, so that an earlier target does not stand in the next
    // fireball's way.
    Engine::Reset();
  }
}

TEST_F(FireDamageTest, TheFangsBiteACreatureEachTimeItComesIn) {
  GameObject* spider = GameObject::Create("Spider");
  spider->AddComponent<CharacterController>();
  spider->AddComponent<StatusC>();
  auto* pd = spider->AddComponent<PlayerDamage>();
  GameObject* fangs = GameObject::Create("Fangs", spider->transform());
  fangs->transform()->SetLocalPosition({0, 0, 1});
  fangs->AddComponent<SphereCollider>()->isTrigger = true;
  // Added last, once the fangs hang under the spider and PlayerDamage is there, because the search
  // for the owner happens on creation.
  auto* bite = fangs->AddComponent<VelkorAIDamager>();
  EXPECT_EQ(bite->playerTranform.get(), pd->transform()) << "found when created";
  GameObject* bug = GameObject::Create("Bug");
  bug->transform()->SetPosition({0, 0, 5});
  bug->AddComponent<CharacterController>()->radius = 0.3f;
  auto* ai = bug->AddComponent<CreatureAI>();
  ai->noticeRange = 0;
  ai->mass = 1000;  // it stays where it is put
  // Moves the creature into the fangs at z = 1 and out again, twice. It stays inside for 0.2 s,
  // which spans several frames, yet loses 10 a visit: 90, then 80. The bite belongs to the entry,
  // not to the time spent inside.
  for (int visit = 1; visit <= 2; ++visit) {
    bug->transform()->SetPosition({0, 0, 1.2f});
    RunFor(0.2f);
    bug->transform()->SetPosition({0, 0, 5});
    RunFor(0.2f);
    EXPECT_EQ(ai->health, 100 - 10 * visit);
  }
  // The spider itself is recorded as the attacker, not the fangs object that touched the creature.
  EXPECT_EQ(ai->lastAttacker.get(), pd->transform());
}

TEST_F(BossTest, InTheArenaAFireballKnowsWhoShotIt) {
  // Stored before Build, which reads it to choose the character: 2 brings in the Widow. A lookup
  // fixed on the default Spider would fail here.
  Settings::SetInt(SaveKeys::kPlayer, 2);
  Build();
  GameObject* ball = GameObject::Create("Fireball");
  auto* prop = ball->AddComponent<BulletProp>();
  Step();
  EXPECT_EQ(prop->playerTransform.get(), Find("Widow")->transform());
}

}  // namespace

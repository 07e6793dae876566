// Creatures that hunt: they notice the player, walk to it over the ground, wind up and strike
// (a strike that can be dodged), reel from hits, and die once.

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/creature/creature_ai.h"
#include "platform/physics/physics.h"
#include "platform/render/model.h"
#include "platform/ui/graphics.h"
#include "support/punchbag.h"
#include "support/world.h"

using namespace engine;

// The player's status, as far as creatures see it.
using CreatureTestHide = testing_support::Punchbag;

namespace {

class CreatureTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    GameObject* ground = GameObject::Create("Ground");
    terrain = ground->AddComponent<TerrainCollider>();
    terrain->size = {60, 4, 60};
    terrain->resolution = 33;
    terrain->hilliness = 0.6f;
    // Shifted by half the 60-unit size, which puts the origin, where the tests place their
    // figures, in the middle of the ground.
    ground->transform()->SetPosition({-30, 0, -30});
  }

  // Overwrites hide and playerDamage, so they refer to the player made last.
  GameObject* Player(Vector3 at) {
    GameObject* p = GameObject::Create("Player");
    p->SetTag("Player");
    p->transform()->SetPosition(OnGround(at, 1.f));
    p->AddComponent<CharacterController>();
    hide = p->AddComponent<CreatureTestHide>();
    playerDamage = p->AddComponent<PlayerDamage>();
    return p;
  }
  CreatureAI* Creature(Vector3 at) {
    GameObject* c = GameObject::Create("Scorpion");
    c->transform()->SetPosition(OnGround(at, 0.6f));
    auto* cc = c->AddComponent<CharacterController>();
    cc->height = 1.f;
    // The visible body is a child of its own, so it can tip over at death without turning the
    // object that carries the controller.
    GameObject* body = GameObject::Create("Body", c->transform());
    body->AddComponent<MeshModel>();
    auto* ai = c->AddComponent<CreatureAI>();
    ai->body = body->transform();
    ai->noticeRange = 12;
    ai->attackRange = 1.9f;
    ai->attackDamage = 8;
    ai->windUpTime = 0.6f;
    // Lies between the 10 and 40 damage of the flinch test, so the first leaves the wind-up alone
    // and the second breaks it.
    ai->flinchThreshold = 20;
    return ai;
  }
  Vector3 OnGround(Vector3 p, float above) const { return {p.x, terrain->SampleHeight(p) + above, p.z}; }
  static float Apart(const Component* a, const GameObject* b) {
    Vector3 d = a->transform()->position() - b->transform()->position();
    // Height is dropped so that the slope between two figures does not count towards their
    // distance.
    d.y = 0;
    return d.magnitude();
  }
  static bool RunUntil(const std::function<bool()>& done, float seconds) {
    // Checks before each frame and stops at int(seconds / kFrame) frames. The call after the loop
    // catches a condition met by the very last frame; false means time ran out.
    for (int i = 0; i < int(seconds / kFrame) && !done(); ++i) Step();
    return done();
  }

  TerrainCollider* terrain = nullptr;
  CreatureTestHide* hide = nullptr;
  PlayerDamage* playerDamage = nullptr;
};

TEST_F(CreatureTest, ItWalksToAPlayerInRangeOverTheHillsAndStrikesAfterItsWindUp) {
  GameObject* player = Player({0, 0, 0});
  // Ten units away on the flat, inside the notice range of 12 but well outside the attack range of
  // 1.9, so it has to walk.
  CreatureAI* ai = Creature({8, 0, 6});
  int strikes = 0;
  ai->onStrike.AddListener([&] { ++strikes; });
  ASSERT_TRUE(RunUntil([&] { return ai->state == CreatureState::WindUp; }, 8.f)) << "state " << int(ai->state);
  EXPECT_LE(Apart(ai, player), ai->attackRange);
  // It kept to the ground all the way: never below the surface, never floating off it.
  float ground = terrain->SampleHeight(ai->transform()->position());
  EXPECT_NEAR(ai->transform()->position().y, ground + 0.5f, 0.25f);
  EXPECT_EQ(hide->hits, 0) << "the wind-up is the warning, not the blow";

  ASSERT_TRUE(RunUntil([&] { return hide->hits > 0; }, ai->windUpTime + 0.1f));
  // One blow of 8 from 100. A second strike in this span would leave 84.
  EXPECT_EQ(hide->health, 92);
  EXPECT_EQ(strikes, 1);
  EXPECT_EQ(ai->target.get(), playerDamage->transform());
}

TEST_F(CreatureTest, APlayerThatStepsAwayDuringTheWindUpIsMissed) {
  GameObject* player = Player({0, 0, 0});
  CreatureAI* ai = Creature({0, 0, 4});
  ASSERT_TRUE(RunUntil([&] { return ai->state == CreatureState::WindUp; }, 5.f));
  // Moves the player to the far side, beyond the 1.9 reach, before the 0.6-second wind-up ends.
  // The blow must test the distance when it lands, not when it began.
  player->transform()->SetPosition(OnGround({0, 0, -3}, 1.f));
  ASSERT_TRUE(RunUntil([&] { return ai->state == CreatureState::Recover; }, 1.f));
  EXPECT_EQ(hide->hits, 0);
  // And it comes on again.
  EXPECT_TRUE(RunUntil([&] { return ai->state == CreatureState::Chase; }, 2.f));
}

TEST_F(CreatureTest, ItLeavesAPlayerOutOfRangeAloneUntilThePlayerStrikesIt) {
  GameObject* player = Player({0, 0, 0});
  // 20 units is beyond the notice range of 12, so only the hit below can set it off.
  CreatureAI* ai = Creature({0, 0, 20});
  RunFor(1.f);
  EXPECT_EQ(ai->state, CreatureState::Idle);
  // The push is 0, so the shrinking distance checked below comes from walking alone.
  ai->Damage(5, TargetKind::Player, player->transform(), 0.f, false);
  RunFor(0.5f);
  EXPECT_EQ(ai->state, CreatureState::Chase);
  EXPECT_EQ(ai->lastAttackerKind, TargetKind::Player);
  EXPECT_LT(Apart(ai, player), 20.f);
}

TEST_F(CreatureTest, AHeavyHitBreaksTheWindUpAndKnocksItBackALightOneOnlyShakesIt) {
  struct Case {
    int damage;
    bool breaks;
  };
  for (Case c : {Case{10, false}, Case{40, true}}) {
    SCOPED_TRACE(c.damage);
    GameObject* player = Player({0, 0, 0});
    CreatureAI* ai = Creature({0, 0, 4});
    // Full health in both passes, so even the hit of 40 leaves 60 and the creature cannot die
    // instead of flinching.
    ai->maxHealth = ai->health = 100;
    ASSERT_TRUE(RunUntil([&] { return ai->state == CreatureState::WindUp; }, 5.f));
    float before = Apart(ai, player);
    // Both passes use the same push of 200. The damage alone decides about the flinch, while the
    // knock back happens either way.
    ai->Damage(c.damage, TargetKind::Player, player->transform(), 200.f, false);
    EXPECT_EQ(ai->state == CreatureState::Flinch, c.breaks);
    EXPECT_EQ(ai->health, 100 - c.damage);
    RunFor(0.25f);
    EXPECT_GT(Apart(ai, player), before + 0.3f) << "pushed away from the attacker";
    // Both must be gone before the next pass, or its creature could meet the earlier player and
    // its body could be blocked by the earlier creature.
    Object::Destroy(player);
    Object::Destroy(ai->gameObject());
    Step();
  }
}

TEST_F(CreatureTest, ItDiesOnceFallsOntoItsBackAndStopsBlocking) {
  Player({0, 0, 0});
  CreatureAI* ai = Creature({0, 0, 8});
  GameObject* bar = GameObject::Create("HealthBar", ai->transform());
  ai->healthBar = bar;
  ai->healthFill = GameObject::Create("Fill", bar->transform())->AddComponent<Image>();
  int deaths = 0;
  ai->onDeath.AddListener([&] { ++deaths; });
  ai->Damage(60, TargetKind::Player, nullptr, 0.f, false);
  // The first hit leaves 40 and this one goes past zero, so health must stop at 0. The hit after
  // it reaches a dead creature and must not raise onDeath again.
  ai->Damage(60, TargetKind::Player, nullptr, 0.f, false);
  ai->OnDamage(10, 0);
  EXPECT_EQ(deaths, 1);
  EXPECT_TRUE(ai->dead);
  EXPECT_FALSE(ai->IsAlive());
  EXPECT_EQ(ai->health, 0);
  EXPECT_EQ(float(ai->healthFill->fillAmount), 0.f);
  EXPECT_FALSE(bar->activeSelf());
  EXPECT_FALSE(ai->GetComponent<CharacterController>()->enabled());
  RunFor(1.f);
  // An upright body has an up.y of 1; near -1 means it has turned right over.
  EXPECT_LT(ai->body->up().y, -0.9f) << "legs in the air";
  EXPECT_EQ(hide->hits, 0);
}

TEST_F(CreatureTest, AWeakSpotMultipliesTheHitsThatReachIt) {
  // Out of notice range, so the creature stays put and its health changes only through the hits
  // made here.
  Player({0, 0, 20});
  CreatureAI* ai = nullptr;
  LocationBasedDamage* spot = nullptr;
  GameObject* head = nullptr;
  {
    // Waking is put off until the closing brace. Without the scope the creature would wake inside
    // Creature(), before its head exists.
    ConstructionScope scope;  // it wakes with its weak spot in place, as a loaded one does
    ai = Creature({0, 0, 0});
    head = GameObject::Create("Head", ai->transform());
    head->AddComponent<SphereCollider>()->radius = 0.2f;
    spot = head->AddComponent<LocationBasedDamage>();
    spot->multiplier = 2.5f;
  }
  EXPECT_EQ(ai->locationDamage(), spot);
  EXPECT_EQ(FindDamageReceiver(head), spot) << "kit hits on the spot land on the spot";
  // 10 * 2.5 = 25 is returned as text and taken from the creature's 100, leaving 75.
  EXPECT_EQ(spot->OnDamage(10, 0), "25");
  EXPECT_EQ(ai->health, 75);
  // A hit on the creature itself takes the plain 10, so the multiplier belongs to the spot only.
  EXPECT_EQ(FindDamageReceiver(ai->gameObject())->OnDamage(10, 0), "10");
  EXPECT_EQ(ai->health, 65);
}

TEST_F(CreatureTest, PlayerDamageHandsBlowsToTheStatusWhileThereIsOneToHurt) {
  GameObject* player = Player({0, 0, 0});
  int hurt = 0;
  playerDamage->onHurt.AddListener([&] { ++hurt; });
  Step();
  ASSERT_EQ(PlayerDamage::All().size(), 1u);
  EXPECT_EQ(playerDamage->TakeDamage(30, nullptr), "30");
  EXPECT_EQ(hide->health, 70);
  EXPECT_EQ(hurt, 1);
  playerDamage->SetEnabled(false);
  // The empty string tells the caller that no damage was dealt.
  EXPECT_EQ(playerDamage->TakeDamage(30, nullptr), "");
  EXPECT_TRUE(PlayerDamage::All().empty()) << "creatures no longer see a disabled one";
  playerDamage->SetEnabled(true);
  // The component is enabled again, so the refusal now rests on the status having no health left.
  hide->health = 0;
  EXPECT_FALSE(playerDamage->Hurtable());
  EXPECT_EQ(playerDamage->TakeDamage(30, nullptr), "");
  player->SetActive(false);
  EXPECT_TRUE(PlayerDamage::All().empty());
  // Only the first blow landed; neither refused one raised onHurt.
  EXPECT_EQ(hurt, 1);
}

}  // namespace

// Health displays, attack-object motion, damage areas, experience, the kit's data records and the
// companions' follow machine.

#include <gtest/gtest.h>

#include "platform/anim/animation.h"
#include "platform/audio/audio.h"
#include "platform/core/debug.h"
#include "platform/kit/bullet_status.h"
#include "support/story_fixture.h"
#include "platform/ui/gui.h"
#include "world/ai_friend.h"
#include "world/bullets.h"
#include "world/global_condition.h"
#include "world/health_bars.h"
#include "world/kit_records.h"

using namespace engine;

namespace {

using LivingWorldTest = StoryTest;

// A bar's width is its share of 160: 75/100 gives 120, 37.5/100 gives 60 and 50/100 gives 80. The
// maxima are left at their default of 100.
TEST_F(LivingWorldTest, StatusPanelWidthsAndLabels) {
  GameObject* p = Obj("Spider");
  p->SetTag("Player");
  auto* s = p->AddComponent<StatusC>();
  s->health = 75;
  s->mana = 37.5f;
  s->exp = 50;
  s->level = 3;
  auto* bar = With<HealthBarC>("HUD");
  bar->hpBar = "hp", bar->mpBar = "mp", bar->expBar = "xp";
  EXPECT_FLOAT_EQ(bar->hptext, 160.f);
  Step(1);
  // Returns -1 when the texture was not drawn, so a missing bar can be told from one drawn with
  // width 0.
  auto width = [](const std::string& tex) {
    for (const GUICommand& c : GUI::Commands())
      if (c.kind == GUICommand::Kind::Texture && c.texture == tex) return c.rect.width;
    return -1.f;
  };
  EXPECT_FLOAT_EQ(width("hp"), 120.f);
  EXPECT_FLOAT_EQ(width("mp"), 60.f);
  EXPECT_FLOAT_EQ(width("xp"), 80.f);
  std::vector<std::string> labels;
  for (const GUICommand& c : GUI::Commands())
    if (c.kind == GUICommand::Kind::Label) labels.push_back(c.text);
  // The order is the drawing order: level, health, mana. Experience has a bar but no label, and a
  // fraction such as 37.5 is printed as it is.
  EXPECT_EQ(labels, (std::vector<std::string>{"3", "75/100", "37.5/100"}));

  s->maxHealth = 0;  // an empty maximum draws an empty bar
  Step(1);
  // Exactly 0, not -1: the bar is still drawn, and dividing by a maximum of 0 must not reach the
  // width.
  EXPECT_FLOAT_EQ(width("hp"), 0.f);
}

TEST_F(LivingWorldTest, NoPlayerDrawsNothing) {
  With<HealthBarC>("HUD");
  Step(1);
  EXPECT_TRUE(GUI::Commands().empty());
}

// At 50 of 100 health the goal is 0.5. From 1.0 the gap is 0.5, and 3% of it leaves 0.985; the
// next gap is 0.485, so the steps shrink and the bar eases in instead of moving evenly.
TEST_F(LivingWorldTest, HealthBar1ClosesThreePercentOfTheGapEachFrame) {
  auto* s = With<StatusC>("Ally");
  auto* img = With<Image>("Bar");
  auto* hb = s->gameObject()->AddComponent<HealthBar1>();
  hb->_healthSlider = img;
  Step(1);
  s->health = 50;
  img->fillAmount = 1.f;
  Step(1);
  EXPECT_NEAR(float(img->fillAmount), 0.985f, 1e-5f);
  Step(1);
  EXPECT_NEAR(float(img->fillAmount), 0.985f - 0.485f * 0.03f, 1e-5f);
}

TEST_F(LivingWorldTest, EnemyPanelStaysSevenSecondsAfterTheLastHit) {
  // The panel starts switched off, and the component sits on the HUD object instead, so it keeps
  // running while the panel is hidden.
  GameObject* panel = Obj("EnemyPanel", false);
  auto* show = With<ShowEnemyHealthC>("HUD");
  show->HealthbarParent = panel;
  show->HP_bar = With<Image>("Fill", true, panel->transform());
  show->Hp_text = With<Text>("Name", true, panel->transform());
  auto* beetle = With<StatusC>("Beetle");
  beetle->health = 40;
  Step(1);
  show->GetHP(100, beetle->gameObject(), "Beetle");
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_FLOAT_EQ(float(show->HP_bar->fillAmount), 0.4f);
  EXPECT_EQ(show->Hp_text->text, "Beetle");
  RunFor(5.f);
  // This second hit restarts the seven seconds: the panel is still open 6.9 s later, 11.9 s after
  // the first hit, and closed at 7.1 s. Counted from the first hit it would have closed long
  // before.
  show->GetHP(100, beetle->gameObject(), "Beetle");
  Object::Destroy(beetle->gameObject());  // a target gone meanwhile keeps its last fill and name
  RunFor(6.9f);
  EXPECT_TRUE(panel->activeSelf());
  // With the target gone the health reads 0, yet the fill keeps 0.4 (40 of 100) from the last
  // report.
  EXPECT_FLOAT_EQ(show->hp, 0.f);
  EXPECT_FLOAT_EQ(float(show->HP_bar->fillAmount), 0.4f);
  RunFor(0.2f);
  EXPECT_FALSE(panel->activeSelf());
}

TEST_F(LivingWorldTest, APlayerShotReportsItsTargetToTheEnemyPanel) {
  GameObject* panel = Obj("EnemyPanel", false);
  auto* show = With<ShowEnemyHealthC>("HUD");
  show->HealthbarParent = panel;
  GameObject* beetle = Obj("Beetle");
  beetle->SetTag("Enemy");
  beetle->AddComponent<StatusC>()->characterName = "Dung beetle";
  beetle->AddComponent<CharacterController>();
  beetle->transform()->SetPosition({0, 0, 3});
  GameObject* shot = Obj("Shot");
  auto* st = shot->AddComponent<BulletStatusC>();
  // The shooter's tag makes this a player's shot, and that is what sends the target to the panel.
  st->shooterTag = "Player";
  st->totalDamage = 30;
  shot->AddComponent<SphereCollider>()->isTrigger = true;
  shot->AddComponent<Rigidbody>()->useGravity = false;
  RunFor(0.5f);
  // The name comes from the target's characterName, not from its object name "Beetle". The health
  // is the value after the hit: 100 less 30.
  EXPECT_EQ(show->enemyName, "Dung beetle");
  EXPECT_FLOAT_EQ(show->hp, 70.f);
  EXPECT_TRUE(panel->activeSelf());
}

// Speed and lifetime are the component's defaults: about 20 units a second for one second, so the
// shot is near x = 10 after 0.5 s and gone by 1.1 s. The insect at x = 4 lies on that path and is
// passed.
TEST_F(LivingWorldTest, AShotFlies20UnitsInItsLifeAndOnlyAnEnemyEndsIt) {
  GameObject* shot = Obj("Shot");
  shot->transform()->SetEulerAngles({0, 90, 0});  // its forward is +x
  shot->AddComponent<SphereCollider>()->isTrigger = true;
  shot->AddComponent<Rigidbody>()->useGravity = false;
  shot->AddComponent<BulletShotC>();
  GameObject* insect = Obj("Fly");
  insect->SetTag("insect");
  insect->AddComponent<CharacterController>();
  insect->transform()->SetPosition({4, 0, 0});
  Step(1);
  RunFor(0.5f);
  EXPECT_NEAR(shot->transform()->position().x, 10.f, 0.5f) << "the insect did not stop it";
  RunFor(0.6f);
  EXPECT_EQ(GameObject::Find("Shot"), nullptr);

  GameObject* second = Obj("Shot2");
  second->AddComponent<SphereCollider>()->isTrigger = true;
  second->AddComponent<Rigidbody>()->useGravity = false;
  second->AddComponent<BulletShotC>();
  GameObject* enemy = Obj("Beetle");
  enemy->SetTag("Enemy");
  enemy->AddComponent<CharacterController>();
  enemy->transform()->SetPosition({0, 0, 5});
  // The second shot flies along +z and meets the enemy at 5 after about a quarter of a second.
  // Half a second is well inside its lifetime, so only the enemy can have ended it.
  RunFor(0.5f);
  EXPECT_EQ(GameObject::Find("Shot2"), nullptr);
}

TEST_F(LivingWorldTest, AStickingAttackFollowsItsShooterAndOnlyAWallEndsItEarly) {
  GameObject* spider = Obj("Spider");
  spider->SetTag("Player");
  spider->transform()->SetPosition({0, 0, 8});
  auto* wall = Obj("Wall")->AddComponent<BoxCollider>();
  wall->gameObject()->SetTag("Wall");
  wall->size = {10, 10, 1};
  wall->transform()->SetPosition({30, 0, 8});
  GameObject* fx = Template("Dust");
  for (bool penetrate : {false, true}) {
    GameObject* shot = Obj(penetrate ? "Piercer" : "Swipe");
    shot->transform()->SetPosition({1, 2, 0});
    auto* st = shot->AddComponent<BulletStatusC>();
    st->speed = 0.f;
    // Far longer than the test runs, so the end seen about a second later cannot come from this
    // duration.
    st->duration = 60.f;
    st->Setup(spider);
    st->hitEffect = fx;
    shot->AddComponent<SphereCollider>()->isTrigger = true;
    shot->AddComponent<Rigidbody>()->useGravity = false;
    auto* stick = shot->AddComponent<BulletSetParentC>();
    stick->penetrate = penetrate;
    stick->setRotation = true;
    stick->rotationSetTo = {0, 90, 0};
    Step(1);
    EXPECT_EQ(shot->transform()->parent(), spider->transform());
    EXPECT_NEAR(shot->transform()->position().z, 8.f, 1e-4f) << "it takes the shooter's z";
    EXPECT_NEAR(shot->transform()->eulerAngles().y, 90.f, 1e-3f);
    // The attack is now a child of the spider, so this moves it 30 along x too, into the wall,
    // which spans x 25 to 35.
    spider->transform()->SetPosition({30, 0, 8});  // the shooter carries it into the wall
    Step(2);
    // Without penetrate the wall destroys the attack and leaves its hit effect; with it the attack
    // survives the wall and no effect appears.
    EXPECT_EQ(GameObject::Find(penetrate ? "Piercer" : "Swipe") != nullptr, penetrate);
    EXPECT_EQ(GameObject::Find("Dust(Clone)") != nullptr, !penetrate);
    RunFor(1.1f);
    EXPECT_EQ(GameObject::Find("Piercer"), nullptr) << "its lifetime ends it";
    spider->transform()->SetPosition({0, 0, 8});
    // Cleaned up for the second pass, which expects no dust and would otherwise find the one left
    // by the first. The spider goes back to its place for the same reason.
    if (GameObject* dust = GameObject::Find("Dust(Clone)")) Object::Destroy(dust);
    Step(1);
  }

  // A split part hurts as much as its master and for the same side.
  GameObject* master = Obj("Shot");
  auto* ms = master->AddComponent<BulletStatusC>();
  ms->totalDamage = 42, ms->shooterTag = "Ally";
  GameObject* part = Obj("Splinter");
  auto* ps = part->AddComponent<BulletStatusC>();
  part->AddComponent<BulletChildGetDamageC>()->master = master;
  // The values are copied in the part's first frame, so the master's damage and tag have to be set
  // before it.
  Step(1);
  EXPECT_EQ(ps->totalDamage, 42);
  EXPECT_EQ(ps->shooterTag, "Ally");
}

// Each entry costs 50, however long the stay: two seconds inside take the spider from 500 to 450,
// and leaving and coming back takes it to 400. Its two colliders enter together and must count as
// one entry, or the first would cost 100. An enemy in the same area loses nothing.
TEST_F(LivingWorldTest, ADamageAreaHurtsOnEnteringOnly) {
  GameObject* zone = Obj("Thorns");
  auto* box = zone->AddComponent<BoxCollider>();
  box->isTrigger = true;
  box->size = {4, 4, 4};
  zone->AddComponent<DamageAreaC>();
  GameObject* p = Obj("Spider");
  p->SetTag("Player");
  auto* s = p->AddComponent<StatusC>();
  s->maxHealth = s->health = 500;
  p->AddComponent<CharacterController>();
  auto* volume = p->AddComponent<SphereCollider>();  // a second collider enters together
  volume->isTrigger = true;
  GameObject* beetle = Obj("Beetle");
  beetle->SetTag("Enemy");
  auto* bs = beetle->AddComponent<StatusC>();
  beetle->AddComponent<CharacterController>();
  RunFor(2.f);
  EXPECT_EQ(s->health, 450);
  EXPECT_EQ(bs->health, 100);
  p->transform()->SetPosition({50, 0, 0});
  // Time for the exit to be noticed before the spider returns; without it there would be no new
  // entry.
  RunFor(0.2f);
  p->transform()->SetPosition({0, 0, 0});
  RunFor(0.2f);
  EXPECT_EQ(s->health, 400);
}

TEST_F(LivingWorldTest, ExperienceLevelsUpByTheTable) {
  auto* gain = With<GainEXPC>("Orb");
  gain->expGain = 120;
  // The orb spends its gain on this frame and does not keep it for a player who comes later. Paid
  // late, it would bring the total to 240, enough for level 3, since the steps are 100 and then
  // 135.
  Step(1);  // no player: nothing happens
  GameObject* p = Obj("Spider");
  p->SetTag("Player");
  auto* s = p->AddComponent<StatusC>();
  With<GainEXPC>("Orb2")->expGain = 120;
  Step(1);
  // 120 points pass the first step of 100, and the remaining 20 carry over to the new level. The
  // maximum health rises to 110 and health is filled up to it.
  EXPECT_EQ(s->level, 2);
  EXPECT_EQ(s->exp, 20);
  EXPECT_EQ(s->maxExp, 135);
  EXPECT_EQ(s->maxHealth, 110);
  EXPECT_EQ(s->health, 110);
}

// These defaults apply wherever a record leaves a field unset, so changing one changes every such
// record.
TEST_F(LivingWorldTest, DataRecordsStartWithTheirContractValues) {
  ItemDataC::Equip e;
  EXPECT_EQ(e.attack, 5);
  EXPECT_EQ(e.price, 10);
  EXPECT_FLOAT_EQ(e.attackSpeed, 0.18f);
  EXPECT_FLOAT_EQ(e.attackDelay, 0.12f);
  EXPECT_TRUE(e.assignAllWeapon);
  EXPECT_EQ(e.attackCombo.size(), 3u);
  EXPECT_EQ(e.whileAttack, whileAtk::MeleeFwd);
  SkillSetting k;
  EXPECT_EQ(k.manaCost, 10);
  EXPECT_FLOAT_EQ(k.castTime, 0.5f);
  EXPECT_FLOAT_EQ(k.skillDelay, 0.3f);
  EXPECT_EQ(k.whileAttack, whileAtk::Immobile);
  Ingredients i;
  EXPECT_EQ(i.itemId, 1);
  EXPECT_EQ(i.itemType, ItType::Usable);
  EXPECT_EQ(i.quantity, 1);
  auto* items = With<ItemDataC>("Items");
  EXPECT_EQ(items->usableItem.size(), 3u);
  EXPECT_EQ(With<CraftingDataC>("Craft")->craftingData[0].ingredient.size(), 2u);
  EXPECT_EQ(With<SkillDataC>("Skills")->skill.size(), 3u);
}

class CompanionTest : public StoryTest {
 protected:
  AIfriendC* Companion(const std::string& name, Vector3 at) {
    GameObject* g = Obj(name);
    g->transform()->SetPosition(at);
    g->AddComponent<StatusC>();
    auto* a = g->AddComponent<Animation>();
    // Off, so a clip that plays was started by the companion's own code.
    a->playAutomatically = false;
    for (const char* c : {"walk", "stand", "eat", "hurt"}) {
      AnimationClip clip;
      clip.name = c;
      // The length matters: a companion reels from a hit for as long as its hurt clip lasts.
      clip.length = 0.8f;
      a->AddClip(clip);
    }
    auto* f = g->AddComponent<AIfriendC>();
    f->movingAnimation = "walk", f->idleAnimation = "stand", f->eatAnimation = "eat";
    return f;
  }
  // A master point where the companion stands, and an enemy 6 ahead of it along +z.
  AIfriendC* AtAnEnemy(const std::string& name, float x) {
    // Companions take masters in order, the first getting the first, so each call adds one of each
    // and the pairs stay matched. The enemy 6 ahead lies inside the approach distance of 10, so
    // the fight begins without a walk.
    gp->Master.push_back(Obj(name + "Master")->transform());
    gp->Master.back()->SetPosition({x, 1, 20});
    GameObject* bite = Template(name + "Bite");
    bite->AddComponent<BulletStatusC>()->speed = 0.f;
    AIfriendC* f = Companion(name, {x, 1, 20});
    f->attackPrefab = bite;
    f->approachDistance = 10.f;
    GameObject* enemy = Obj(name + "Beetle");
    enemy->SetTag("Enemy");
    enemy->transform()->SetPosition({x, 1, 26});
    return f;
  }
  // Looks only at sounds that were started, among the events held now; drain them first to ask
  // about a later moment.
  static bool Sounded(const std::string& clip) {
    for (const SoundEvent& e : Audio::Events())
      if (e.kind == SoundEvent::Kind::Started && e.clip == clip) return true;
    return false;
  }
};

// Three masters for four companions: the fourth still gets its Ally tag, but it logs a line and
// stays where it stands instead of sharing a master.
TEST_F(CompanionTest, EachCompanionGetsItsOwnMasterAndAFourthNone) {
  Build({});
  for (int i = 0; i < 3; ++i) gp->Master.push_back(Obj("Master" + std::to_string(i))->transform());
  std::vector<AIfriendC*> c;
  for (int i = 0; i < 4; ++i) c.push_back(Companion("Mate" + std::to_string(i), {float(i) * 10, 1, 10}));
  Debug::ClearLines();
  Step(1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c[size_t(i)]->master.get(), gp->Master[size_t(i)].get());
  EXPECT_FALSE(c[3]->master);
  EXPECT_TRUE(c[3]->CompareTag("Ally"));
  EXPECT_TRUE(Debug::Contains("Please Assign It's Master first"));
  Vector3 before = c[3]->transform()->position();
  RunFor(1.f);
  EXPECT_EQ(c[3]->transform()->position(), before);

  // Holding E: every companion with a master plays its eating clip that frame.
  Hold(KeyCode::E);
  Step(1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(c[size_t(i)]->GetComponent<Animation>()->IsPlaying("eat"));
  Hold(KeyCode::E, false);
}

// The limit works both ways, as the cases show: 4.5 above and 4.5 below leave the companion idle,
// while 3.5 sets it moving.
TEST_F(CompanionTest, AnIdleCompanionIgnoresATargetMoreThanFourUnitsAboveIt) {
  Build({});
  gp->Master.push_back(Obj("Master")->transform());
  gp->Master[0]->SetPosition({0, 1, 20});
  AIfriendC* f = Companion("Mate", {0, 1, 20});
  Step(2);
  struct Case {
    float dy;
    AIStatef want;
  };
  for (Case c : {Case{4.5f, AIStatef::Idle}, Case{-4.5f, AIStatef::Idle}, Case{3.5f, AIStatef::Moving}}) {
    f->followState = AIStatef::Idle;
    f->followTarget = Obj("Perch")->transform();
    f->followTarget->SetPosition({0, 1 + c.dy, 40});
    // The master is put where the companion stands, so its distance gives no reason to move and
    // only the target decides.
    gp->Master[0]->SetPosition(f->transform()->position());
    // Called directly, so the state is judged after exactly one pass from the Idle set above.
    f->Update();
    EXPECT_EQ(f->followState, c.want) << c.dy;
  }
}

TEST_F(CompanionTest, ACompanionPausesAtAnEnemyAndFightsItUntilItIsGone) {
  Build({});
  gp->Master.push_back(Obj("Master")->transform());
  gp->Master[0]->SetPosition({0, 1, 20});
  GameObject* shotTemplate = Template("Bite");
  shotTemplate->AddComponent<BulletStatusC>()->speed = 0.f;
  AIfriendC* f = Companion("Mate", {0, 1, 20});
  f->attackPrefab = shotTemplate;
  f->approachDistance = 10.f;
  GameObject* enemy = Obj("Beetle");
  enemy->SetTag("Enemy");
  enemy->transform()->SetPosition({0, 1, 26});
  RunFor(0.2f);
  // The enemy is 6 away and the approach distance is 10, so the companion stops and starts its
  // cast without moving closer.
  EXPECT_EQ(f->followState, AIStatef::Pausing);
  EXPECT_TRUE(f->attacking());
  RunFor(0.5f);
  EXPECT_EQ(f->attacksLaunched(), 1) << "after the cast";
  RunFor(1.5f);
  EXPECT_EQ(f->attacksLaunched(), 2) << "the next one after attackDelay and a cast";

  // Switched off in the middle of a cast and back on: it is not stuck, and fights on.
  RunFor(0.2f);
  f->gameObject()->SetActive(false);
  Step(1);
  f->gameObject()->SetActive(true);
  RunFor(0.6f);
  EXPECT_EQ(f->attacksLaunched(), 3);

  // The creature steps out of reach: the chase begins and the routine ends by itself.
  enemy->transform()->SetPosition({0, 1, 80});
  Step(1);
  EXPECT_EQ(f->followState, AIStatef::Moving);
  // Longer than the 1.5 s in which a whole round of waiting and casting passed above, so the
  // routine has had its chance to end. The count stays at 3, as nothing is launched at a target
  // out of reach.
  RunFor(1.6f);
  EXPECT_FALSE(f->attacking());
  EXPECT_EQ(f->attacksLaunched(), 3);

  // Caught up with again, it fights on; once the creature is dead and gone it stops, and never
  // turns on the master's point that the target falls back to.
  enemy->transform()->SetPosition(f->transform()->position() + Vector3{0, 0, 6});
  RunFor(0.2f);
  EXPECT_TRUE(f->attacking());
  Object::Destroy(enemy);
  RunFor(1.6f);
  EXPECT_FALSE(f->attacking());
  const int fought = f->attacksLaunched();
  RunFor(3.f);
  EXPECT_EQ(f->attacksLaunched(), fought);

  // Frozen by the game: it stands still and its state does not change.
  GlobalConditionC::freezeAll = true;
  // The master is moved far away to give the companion a reason to walk, so that standing still
  // can only come from the freeze.
  gp->Master[0]->SetPosition({0, 1, 90});
  const Vector3 at = f->transform()->position();
  const AIStatef state = f->followState;
  RunFor(0.5f);
  EXPECT_EQ(f->transform()->position(), at);
  EXPECT_EQ(f->followState, state);
}

TEST_F(CompanionTest, AHitMakesItReelBackCryOutAndDropItsAttackUnlessArmouredMidAttack) {
  Build({});
  AIfriendC* f = AtAnEnemy("Mate", 0);
  // 40 units to the side, so each companion has only its own enemy within its approach distance of
  // 10.
  AIfriendC* armoured = AtAnEnemy("Guard", 40);
  armoured->stability = true;
  f->hurtAnimation = "hurt", f->hurtVoice = "mate/ouch";
  f->attackVoice = {"", "mate/snap", ""};
  RunFor(0.2f);
  // Both must be in the middle of an attack when hit: the armour is tested there, and the other
  // one needs an attack to lose.
  ASSERT_TRUE(f->attacking() && armoured->attacking());
  // From here on Sounded answers only for what follows the hit.
  Audio::DrainEvents();
  const float z = f->transform()->position().z;
  f->GetComponent<StatusC>()->OnDamage(10, 0);
  armoured->GetComponent<StatusC>()->OnDamage(10, 0);
  Step(1);
  EXPECT_TRUE(f->flinch);
  EXPECT_TRUE(f->GetComponent<Animation>()->IsPlaying("hurt"));
  EXPECT_TRUE(Sounded("mate/ouch"));
  EXPECT_LT(f->transform()->position().z, z - AIfriendC::kKnockBack + 0.01f) << "thrown back, away from its facing";
  EXPECT_FALSE(armoured->flinch);

  // It reels for the hurt clip's 0.8 s, drifting back, and the cancelled attack never launches;
  // then it fights on.
  RunFor(0.7f);
  EXPECT_TRUE(f->flinch);
  RunFor(0.2f);
  EXPECT_FALSE(f->flinch);
  // By now an undisturbed cast has launched, as the armoured companion's has, so 0 shows that the
  // hit dropped the attack.
  EXPECT_EQ(f->attacksLaunched(), 0);
  EXPECT_FALSE(Sounded("mate/snap"));
  EXPECT_EQ(armoured->attacksLaunched(), 1);
  RunFor(1.5f);
  EXPECT_EQ(f->attacksLaunched(), 1);
  EXPECT_TRUE(Sounded("mate/snap"));
}

// Without an enemy the target falls back to the master, and the companion reaches the same Pausing
// state it has in a fight. The state alone therefore must not start an attack. It walks from 6
// units away to 3 and stays there.
TEST_F(CompanionTest, WithNoEnemyItPausesAtItsMasterWithoutAttackingTheAir) {
  Build({});
  gp->Master.push_back(Obj("Master")->transform());
  gp->Master[0]->SetPosition({0, 1, 20});
  AIfriendC* f = Companion("Mate", {0, 1, 14});
  f->attackPrefab = Template("Bite");
  f->attackPrefab->AddComponent<BulletStatusC>()->speed = 0.f;
  RunFor(3.f);
  EXPECT_EQ(f->followTarget.get(), gp->Master[0].get());
  EXPECT_EQ(f->followState, AIStatef::Pausing);
  EXPECT_EQ(f->attacksLaunched(), 0);
  EXPECT_NEAR(Vector3::Distance(f->transform()->position(), gp->Master[0]->position()), 3.f, 0.1f);
}

TEST_F(CompanionTest, AMovingCompanionGivesUpATargetBeyondLostSight) {
  Build({});
  gp->Master.push_back(Obj("Master")->transform());
  AIfriendC* f = Companion("Mate", {0, 1, 0});
  f->lostSight = 50.f;
  Step(1);
  struct Case {
    float at;
    AIStatef want;
    bool moved;
  };
  // One case on each side of the lost sight of 50: at 40 it keeps going, at 60 it falls idle and
  // takes no step in that same pass.
  for (Case c : {Case{40, AIStatef::Moving, true}, Case{60, AIStatef::Idle, false}}) {
    f->transform()->SetPosition({0, 1, 0});
    gp->Master[0]->SetPosition({0, 1, 0});
    GameObject* e = Obj("Far");
    e->SetTag("Enemy");
    e->transform()->SetPosition({0, 1, c.at});
    f->followState = AIStatef::Moving;
    f->Update();
    EXPECT_EQ(f->followState, c.want) << c.at;
    EXPECT_EQ(f->transform()->position().z > 0.f, c.moved) << c.at;
    // Switched off before the next pass, or this enemy at 40 would still be a target within sight
    // while the one at 60 is tested.
    e->SetActive(false);
  }
}

TEST_F(CompanionTest, StayingWithTheMateWalksWhileFourOrMoreAwayAndStandsCloser) {
  Build({});
  gp->Master.push_back(Obj("Master")->transform());
  AIfriendC* f = Companion("Mate", {0, 1, -50});
  f->stayWithMate = true;
  gp->Master[0]->SetPosition({0, 1, -50});
  Step(1);
  const Vector3 spider = player->transform()->position();
  struct Case {
    float dz;
    const char* clip;
    bool moved;
  };
  // The limit itself counts as away: at exactly 4 it walks, at 3.9 it stands. The negative offset
  // puts it behind the spider, so with no rotation it faces it along +z.
  for (Case c : {Case{-4.f, "walk", true}, Case{-3.9f, "stand", false}}) {
    const Vector3 at = spider + Vector3{0, 0, c.dz};
    f->transform()->SetPosition(at);
    f->transform()->SetRotation(Quaternion::identity());
    gp->Master[0]->SetPosition(at);
    f->followState = AIStatef::Escape;  // the follow machine stands aside
    const float dt = 1.f / 60.f;
    // One frame with the same dt as in the expected position, so a walking companion has moved
    // exactly speed * dt.
    Step(1, dt);
    EXPECT_TRUE(f->GetComponent<Animation>()->IsPlaying(c.clip)) << c.dz;
    EXPECT_NEAR(f->transform()->position().z, c.moved ? at.z + f->speed * dt : at.z, 1e-4f) << c.dz;
  }
}

TEST_F(CompanionTest, BumpingIntoABodyWhileTheSpiderEatsPlaysTheEatingClip) {
  Build({});
  gp->Master.push_back(Obj("Master")->transform());
  gp->Master[0]->SetPosition({0, 1, 40});
  AIfriendC* f = Companion("Mate", {0, 1, 30});
  // Added here because Companion() gives none, and the bump against the body needs a body of its
  // own.
  auto* cc = f->gameObject()->AddComponent<CharacterController>();
  cc->height = 1.f;
  cc->radius = 0.4f;
  GameObject* body = Obj("Body");
  body->SetTag("DeathBody");
  body->AddComponent<BoxCollider>()->size = {4, 4, 1};
  // The body stands between the companion at 30 and its master at 40. The box is 1 deep, so its
  // near face is at 32.5, and the walk runs into it within the first second.
  body->transform()->SetPosition({0, 1, 33});
  RunFor(1.f);
  EXPECT_TRUE(Debug::Contains("Collided"));
  // Contact alone logs "Collided" but does not start eating; checked before E is held, so the
  // later line can only come from the key and the contact together.
  EXPECT_FALSE(Debug::Contains("Eating"));
  Hold(KeyCode::E);
  RunFor(0.3f);
  Hold(KeyCode::E, false);
  EXPECT_TRUE(Debug::Contains("Eating"));
}

}  // namespace

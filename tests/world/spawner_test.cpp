// Creature sources: the ring spawner, the spawner at fixed points, the one-shot respawn marker
// and the timed activation of placed creatures.

#include <gtest/gtest.h>

#include <cmath>

#include "support/story_fixture.h"
#include "world/respawn.h"
#include "world/spawn_enemy.h"
#include "world/spawn_system.h"

using namespace engine;

namespace {

// Builds small scenes in code, lets the engine run for some frames or seconds and then judges the
// spawners by the objects that exist. Creature makes templates for a spawner to copy, while Placed
// puts a live creature straight into the scene. Ring and Pooled work as a pair: the spawner looks
// for the tag Enemy, and Pooled counts objects with that tag and a pooled name. Tests that loop
// over whole scenes reset the engine first, so creatures of one case cannot be counted in the
// next.
class SpawnerTest : public StoryTest {
 protected:
  // A creature template with a character controller of height 2, tagged "Enemy".
  static GameObject* Creature(const std::string& name) {
    GameObject* t = Template(name);
    // A tag search does not return the template itself: the marker test expects no Enemy at all
    // while its template exists.
    t->SetTag("Enemy");
    t->AddComponent<CharacterController>()->height = 2.f;
    return t;
  }
  // The trigger radius of 60 encloses the whole spawn ring of 20 to 30, so a new creature starts
  // inside and leaves only when a test moves it far away. The fields are set after AddComponent
  // but before the first Step, in which the spawner measures its templates.
  static SpawnSystem* Ring(int maxEnemies, Vector3 at = {}) {
    GameObject* g = Obj("Spawner");
    g->transform()->SetPosition(at);
    auto* area = g->AddComponent<SphereCollider>();
    area->isTrigger = true;
    area->radius = 60.f;
    auto* s = g->AddComponent<SpawnSystem>();
    s->enemyPrefab = {Creature("Beetle")};
    s->SpawnerTag = "Enemy";
    s->useTerrain = false;
    s->maxEnemies = maxEnemies;
    return s;
  }
  static int Pooled() {
    int n = 0;
    // The name decides, not the origin: a placed "Old_Pooled" counts like a spawned
    // "Beetle(Clone)_Pooled", a placed "Scorpion" does not.
    for (GameObject* g : GameObject::FindGameObjectsWithTag("Enemy"))
      if (g->name.find("_Pooled") != std::string::npos) ++n;
    return n;
  }
  static GameObject* Placed(const std::string& name) {
    GameObject* g = Obj(name);
    g->SetTag("Enemy");
    g->AddComponent<CharacterController>()->height = 2.f;
    // 25 units out is inside the trigger of a ring at the origin, so moving the creature away
    // later is a real exit.
    g->transform()->SetPosition({0, 0, 25});
    return g;
  }
};

TEST_F(SpawnerTest, RingPointsFollowAngleRadiusAndHalfTheControllerHeight) {
  SpawnSystem* s = Ring(0, {5, 7, -3});
  s->spawnHeightOffset = 1.f;
  Step(1);
  ASSERT_EQ(s->enemyHeight, std::vector<float>{2.f});
  EXPECT_EQ(s->length, 1);
  struct Case {
    float r;
    int a;
    Vector3 want;
  };
  // Without the terrain the height is absolute: the spawner's own 7 does not enter.
  for (Case c : {Case{20, 0, {25, 2, -3}}, Case{30, 90, {5, 2, 27}}, Case{20, 180, {-15, 2, -3}}}) {
    // x is 5 + r cos a and z is -3 + r sin a, so radius 30 at 90 degrees gives (5, 27). The height
    // is the offset 1 plus half of the controller's 2.
    Vector3 p = s->SpawnPointFor(c.r, c.a, 0);
    EXPECT_NEAR(p.x, c.want.x, 1e-3f) << c.a;
    EXPECT_NEAR(p.y, c.want.y, 1e-3f) << c.a;
    EXPECT_NEAR(p.z, c.want.z, 1e-3f) << c.a;
  }
}

TEST_F(SpawnerTest, OnTheTerrainAPointStandsOnTheSurfaceAndABareTemplateSitsAtTheOffset) {
  auto* ground = Obj("Terrain")->AddComponent<TerrainCollider>();
  ground->transform()->SetPosition({-100, 0, -100});
  ground->size = {200, 10, 200};
  ground->resolution = 3;
  // Heights are fractions of the size's 10, so the middle sample of 0.5 stands 5 units high.
  ground->heights = {0, 0, 0, 0, 0.5f, 1, 0, 1, 1};  // rising towards +x and +z
  SpawnSystem* s = Ring(0, {0, 7, 0});
  // Added before the first Step, because that is when enemyHeight gets its entry for each
  // template.
  s->enemyPrefab.push_back(Template("Wisp"));  // no controller: half-height 0
  s->useTerrain = true;
  s->spawnHeightOffset = 1.f;
  Step(1);
  ASSERT_EQ(s->enemyHeight, (std::vector<float>{2.f, 0.f}));
  for (int angle : {0, 45, 90, 200}) {
    for (int k : {0, 1}) {
      Vector3 p = s->SpawnPointFor(25, angle, k);
      // Template 0 adds its half-height of 1 and template 1 adds nothing; the spawner's own 7
      // plays no part here either.
      EXPECT_NEAR(p.y, ground->SampleHeight(p) + 1.f + (k == 0 ? 1.f : 0.f), 1e-4f) << angle << " " << k;
    }
  }
  EXPECT_GT(s->SpawnPointFor(25, 45, 1).y, s->SpawnPointFor(25, 200, 1).y + 1.f) << "the surface is not flat here";
}

TEST_F(SpawnerTest, DestroyingAllTakesPooledCreaturesAndPooledParentsButNothingElse) {
  SpawnSystem* s = Ring(3);
  RunFor(2.f);
  ASSERT_EQ(Pooled(), 3);
  GameObject* native = Placed("Scorpion");
  GameObject* rider = Obj("Rider_Pooled");
  // The parent has the pooled name but no Enemy tag, the child the tag but no pooled name, so the
  // parent can be reached only through the child.
  GameObject* seat = Obj("Seat", true, rider->transform());
  seat->SetTag("Enemy");
  s->DestroyAllEnemies();
  // Three beetles, the scorpion and the seat: the list holds whatever has the tag, including the
  // creature that is spared.
  EXPECT_EQ(s->curEnemies.size(), 5u);
  // Destroyed objects leave at the end of a frame, so the results show only after this step.
  Step(1);
  EXPECT_EQ(Pooled(), 0);
  EXPECT_EQ(GameObject::Find("Rider_Pooled"), nullptr) << "a pooled parent goes with its tagged child";
  EXPECT_NE(GameObject::Find("Scorpion"), nullptr);
  EXPECT_EQ(native->tag(), "Enemy");
}

TEST_F(SpawnerTest, ARunSpawnsEveryDelayUntilTheCountReachesTheLimit) {
  struct Case {
    int present, max, spawns;
  };
  // A run always spawns once before it counts, even at the limit.
  for (Case c : {Case{0, 3, 3}, Case{7, 10, 3}, Case{10, 10, 1}}) {
    Engine::Reset();
    for (int i = 0; i < c.present; ++i) Placed("Old_Pooled");
    SpawnSystem* s = Ring(c.max);
    Step(1);
    EXPECT_TRUE(s->isSpawning);
    // Just over one delay of 0.5 s, so exactly one spawn is due.
    RunFor(0.51f);
    EXPECT_EQ(Pooled(), c.present + 1) << "one spawn after the first delay";
    RunFor(3.f);
    EXPECT_EQ(Pooled(), c.present + c.spawns) << c.present << " of " << c.max;
    EXPECT_FALSE(s->isSpawning);
    EXPECT_EQ(s->totalEnemies, c.present + c.spawns);
    for (GameObject* g : GameObject::FindGameObjectsWithTag("Enemy")) {
      // The creatures placed beforehand stand at height 0 and would fail the height check below.
      if (g->name != "Beetle(Clone)_Pooled") continue;
      Vector3 p = g->transform()->position();
      float r = std::sqrt(p.x * p.x + p.z * p.z);
      EXPECT_GE(r, 20.f - 1e-3f);
      EXPECT_LE(r, 30.f + 1e-3f);
      EXPECT_NEAR(p.y, 1.f, 1e-3f);
    }
  }
}

TEST_F(SpawnerTest, ACreatureLeavingAFullAreaLeavesNineUntilALaterCount) {
  SpawnSystem* s = Ring(10);
  // Ten spawns at 0.5 s each take 5 s.
  RunFor(6.f);
  ASSERT_EQ(Pooled(), 10);
  // A child collider leaving takes its pooled parent along.
  GameObject* leaver = GameObject::FindGameObjectsWithTag("Enemy")[0];
  GameObject* leg = Obj("Leg", true, leaver->transform());
  leg->SetTag("Enemy");
  leg->AddComponent<CharacterController>();
  // With the parent's controller off, only the leg's collider can report the exit, which proves
  // the way from child to parent.
  leaver->GetComponent<CharacterController>()->SetEnabled(false);
  leaver->transform()->SetPosition({500, 0, 0});
  Step(3);
  EXPECT_EQ(Pooled(), 9);
  EXPECT_FALSE(s->isSpawning) << "the count in the leaving frame still saw ten";
  RunFor(3.f);
  EXPECT_EQ(Pooled(), 9) << "nothing counts again by itself";
  // This count sees nine of ten and starts a run, whose single spawn comes 0.5 s later.
  s->CheckEnemiesLeft();
  RunFor(1.f);
  EXPECT_EQ(Pooled(), 10);
}

TEST_F(SpawnerTest, QuestsTwentyAndTwentyOneKeepTheRingIdle) {
  for (int quest : {20, 21}) {
    Engine::Reset();
    StoryOptions o;
    o.savedQuest = quest;
    Build(o);
    GameObject* old = Placed("Old_Pooled");
    SpawnSystem* s = Ring(10);
    // The creature must first be known as inside the trigger, or moving it away would be no exit.
    RunFor(0.2f);
    old->transform()->SetPosition({500, 0, 0});
    RunFor(3.f);
    EXPECT_EQ(Pooled(), 0) << "quest " << quest << ": the leaver goes and nobody comes";
    EXPECT_FALSE(s->isSpawning);
  }
}

TEST_F(SpawnerTest, SpawnEnemyCreatesAtZeroFifteenThirtyAndResumesOnlyBelowTheLimit) {
  GameObject* g = Obj("Spawner");
  auto* sp = g->AddComponent<spawnEnemy>();
  GameObject* beetle = Creature("Beetle");
  beetle->AddComponent<StatusC>();
  sp->enemy = {beetle};
  sp->spawnPoints = {Obj("Point")->transform()};
  sp->SpawnLimit = 3;
  std::vector<double> born;
  // 50 s at 60 frames a second, long enough for a fourth creature at 45 s to show up if the limit
  // failed.
  for (int f = 0; f < 60 * 50; ++f) {
    const size_t before = g->transform()->children().size();
    Step(1);
    if (g->transform()->children().size() > before) born.push_back(Time::time);
  }
  ASSERT_EQ(born.size(), 3u);
  EXPECT_NEAR(born[0], 0.0, 0.1);
  EXPECT_NEAR(born[1], 15.0, 0.1);
  EXPECT_NEAR(born[2], 30.0, 0.1);
  EXPECT_TRUE(sp->stopEnemy);
  EXPECT_EQ(g->transform()->GetChild(0)->gameObject()->name, "Beetle") << "no copy suffix";

  auto kill = [&] { g->transform()->GetChild(0)->gameObject()->GetComponent<StatusC>()->OnDamage(100000, 0); };
  kill();  // the dying creature is still counted
  EXPECT_EQ(sp->total, 3);
  EXPECT_TRUE(sp->stopEnemy);
  // Removes the first victim, so the second kill counts two: the dying creature and the healthy
  // one. Two is below the limit of 3, and creation resumes.
  Step(1);
  kill();
  EXPECT_EQ(sp->total, 2);
  EXPECT_FALSE(sp->stopEnemy);
  EXPECT_EQ(sp->count, 2);
  Step(1);
  RunFor(14.5f);
  EXPECT_EQ(g->transform()->childCount(), 1);
  RunFor(1.f);
  EXPECT_EQ(g->transform()->childCount(), 2);
  EXPECT_TRUE(sp->stopEnemy);
  // Only two creatures live, yet no third comes: the count resumed at 2 with the dying one
  // included, so a single creation brought it back to 3, and nothing dies afterwards to cause a
  // recount.
  RunFor(40.f);
  EXPECT_EQ(g->transform()->childCount(), 2);
  EXPECT_LE(Engine::DelayedCallCount(), 1u) << "refills do not stack schedules";
}

TEST_F(SpawnerTest, RespawnMarkerPlacesOneCreatureOnThePositiveSideOrNoneWithoutPoints) {
  auto* lone = With<RespawnMonsterC>("LoneMarker");
  lone->enemy = Creature("Beetle");
  RunFor(3.9f);
  EXPECT_NE(GameObject::Find("LoneMarker"), nullptr);
  RunFor(0.2f);
  EXPECT_EQ(GameObject::Find("LoneMarker"), nullptr);
  EXPECT_TRUE(GameObject::FindGameObjectsWithTag("Enemy").empty());

  // The offset from the point is random, so several rounds test its range of 0 to 10 on both axes.
  for (int i = 0; i < 8; ++i) {
    GameObject* point = Obj("Point");
    point->SetTag("SpawnPoint");
    point->transform()->SetPosition({100, 0, -50});
    auto* m = With<RespawnMonsterC>("Marker");
    m->enemy = Creature("Wasp");
    RunFor(3.1f);
    GameObject* w = GameObject::Find("Wasp");
    ASSERT_NE(w, nullptr);
    Vector3 p = w->transform()->position();
    EXPECT_GE(p.x, 100.f);
    EXPECT_LE(p.x, 110.f);
    EXPECT_GE(p.z, -50.f);
    EXPECT_LE(p.z, -40.f);
    RunFor(1.f);
    EXPECT_EQ(GameObject::Find("Marker"), nullptr);
    // The next round must find its own wasp and its own point, not those of this round.
    Object::Destroy(w);
    Object::Destroy(point);
    Step(1);
  }
}

TEST_F(SpawnerTest, PlacedCreaturesWakeOneEveryInterval) {
  auto* act = With<ActiveEnemyAfterTime>("Waker");
  act->Activetime = 5.f;
  std::vector<GameObject*> placed{Obj("A", false), Obj("B", false), Obj("C", false)};
  for (GameObject* p : placed) act->Enemy.push_back(p);
  // The extra 0.1 s puts each later check just after a multiple of 5 s instead of right on it.
  RunFor(0.1f);  // it starts in its first frame
  for (int want : {1, 2, 3, 3}) {
    RunFor(5.f);
    int n = 0;
    for (GameObject* p : placed) n += p->activeSelf();
    EXPECT_EQ(n, want) << "at " << Time::time;
  }
  EXPECT_EQ(Engine::DelayedCallCount(), 0u);
}

}  // namespace

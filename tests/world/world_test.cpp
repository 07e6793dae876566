// World scripts and patrolling creatures: the condition actions, the movers, the teleporter, and
// the patrollers' idle/move cycle, waypoints, webs and freezing.

#include <gtest/gtest.h>

#include <set>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/physics/physics.h"
#include "world/status_c.h"
#include "support/world.h"
#include "world/global_condition.h"
#include "world/patrolling.h"

using namespace engine;

namespace {

// Counts the messages a condition sends it.
class ConditionProbe : public Behaviour {
  ENGINE_COMPONENT(ConditionProbe)
 public:
  int pings = 0;
  // Counts instead of setting a flag, so a message sent twice is noticed.
  void Ping() { ++pings; }
};

// Supplies bare scenes without any story: named objects, a floor and walking bodies. Tests that
// need something to stand on must call Ground themselves.
class WorldScriptTest : public testing_support::WorldTest {
 protected:
  static GameObject* Obj(const std::string& n, bool active = true) {
    GameObject* g = GameObject::Create(n);
    g->SetActive(active);
    return g;
  }
  static GameObject* Ground() {
    GameObject* g = Obj("Ground");
    g->AddComponent<BoxCollider>()->size = {400, 1, 400};
    // The box is 1 thick, so with its centre at -0.5 the surface lies at height 0.
    g->transform()->SetPosition({0, -0.5f, 0});
    return g;
  }
  // With a height of 1 and its centre at 0.6, the walker starts 0.1 above the floor instead of
  // inside it.
  static GameObject* Walker(const std::string& n, Vector3 at = {0, 0.6f, 0}) {
    GameObject* g = Obj(n);
    g->transform()->SetPosition(at);
    auto* cc = g->AddComponent<CharacterController>();
    cc->height = 1.f;
    cc->radius = 0.3f;
    return g;
  }
};

}  // namespace
// Ties the text "Ping" to the method, because a condition knows its message only by name.
ENGINE_DESCRIBE(ConditionProbe, Behaviour) { d.Op("Ping", &ConditionProbe::Ping); }

namespace {

TEST_F(WorldScriptTest, AConditionActsOnceItsEventVariableReachesTheValue) {
  struct Case {
    EvAction action;
    bool targetActive;
    bool wantSpawned, wantActive, wantGone;
    int wantPings;
  };
  const Case cases[] = {
      {EvAction::Spawn, true, true, true, false, 1},
      {EvAction::Enable, false, false, true, false, 1},
      {EvAction::Delete, true, false, true, true, 0},
      {EvAction::None, true, false, true, false, 1},
  };
  for (const Case& c : cases) {
    Engine::Reset();
    GameObject* target = Obj("Target", c.targetActive);
    auto* probe = target->AddComponent<ConditionProbe>();
    auto* cond = Obj("Condition")->AddComponent<GlobalConditionC>();
    cond->targetObject = target;
    cond->eventAction = c.action;
    cond->sendMsgTo = "Ping";
    // 19 is the last valid index of the 20 event variables.
    cond->eventId = 19;
    cond->conditionValue = 2;
    // Also clears the 2 that the previous case wrote.
    GlobalConditionC::eventVar[19] = 1;
    Step(1);
    EXPECT_NE(GameObject::Find("Condition"), nullptr) << "below the value: nothing";
    EXPECT_EQ(probe->pings, 0);
    GlobalConditionC::eventVar[19] = 2;
    // Raising the variable is not enough here; the condition has to be asked again.
    cond->CheckCondition();
    Step(1);
    const int action = int(c.action);
    GameObject* copy = GameObject::Find("Target(Clone)");
    EXPECT_EQ(copy != nullptr, c.wantSpawned) << "action " << action;
    if (copy) {
      EXPECT_EQ(copy->GetComponent<ConditionProbe>()->pings, 1) << "the message goes to the copy";
    }
    // After Delete both target and probe are gone, so that branch must not touch either pointer
    // and only searches by name.
    if (!c.wantGone) {
      EXPECT_EQ(target->activeSelf(), c.wantActive) << "action " << action;
      // Spawn is the odd case: the copy gets the message and the original stays at 0.
      EXPECT_EQ(probe->pings, c.action == EvAction::Spawn ? 0 : c.wantPings) << "action " << action;
    } else {
      EXPECT_EQ(GameObject::Find("Target"), nullptr);
    }
    EXPECT_EQ(GameObject::Find("Condition"), nullptr) << "destroyWhenPass removes it";
  }
}

TEST_F(WorldScriptTest, ADefaultConditionActsAtStartWhenEventOneIsSetAndAKeptOneRepeats) {
  GameObject* tmpl = Engine::CreateTemplateRoot("Gift");
  auto* cond = Obj("Condition")->AddComponent<GlobalConditionC>();
  cond->targetObject = tmpl;
  GlobalConditionC::eventVar[1] = 1;
  Step(3);
  // The condition is untagged too, so a total of 1 shows both that it went and that three frames
  // gave only one gift. The template is not found by the search.
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("Untagged").size(), 1u) << "one gift, and the condition is gone";

  auto* keep = Obj("Fountain")->AddComponent<GlobalConditionC>();
  keep->targetObject = tmpl;
  keep->checkFromStart = false;
  keep->keepUpdate = true;
  keep->destroyWhenPass = false;
  Step(3);
  // The first gift, the fountain itself and three new gifts, one for each frame, make 5.
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("Untagged").size(), 5u) << "one more gift every frame";

  keep->eventId = 20;  // outside the 20 variables: never holds
  Step(2);
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("Untagged").size(), 5u);
}

TEST_F(WorldScriptTest, MoversRotateBobAndSelfDestructInGameTime) {
  auto* bob = Obj("Bob")->AddComponent<UpDownObjectC>();
  bob->duration = 0.5f;
  auto* spin = Obj("Spin")->AddComponent<RotateObjectC>();
  spin->rotateY = 90.f;
  auto* gone = Obj("Gone")->AddComponent<DestroyObjectC>();
  (void)gone;
  Step(1, 0.1f);  // Start
  EXPECT_EQ(GameObject::Find("Gone"), nullptr) << "duration 0: gone at the end of its first frame";
  float top = 0.f;
  // One second of movement, enough to pass the turning point at about 0.5 s and come part of the
  // way back.
  for (int i = 0; i < 10; ++i) {
    Step(1, 0.1f);
    top = std::max(top, bob->transform()->position().y);
  }
  // Six frames of 0.1 s at 5 units per second reach a height of 3.
  EXPECT_NEAR(top, 5.f * 0.6f, 0.05f) << "rises for the frames until 0.5 s are accumulated, that frame included";
  EXPECT_LT(bob->transform()->position().y, top);
  // The starting frame turns the object as well: 1.1 s at 90 degrees per second are 99 degrees.
  // The correction of 360 applies only to a reading above 180.
  EXPECT_NEAR(spin->transform()->eulerAngles().y, 90.f * 1.1f - (spin->transform()->eulerAngles().y > 180 ? 360 : 0),
              1.f);
}

TEST_F(WorldScriptTest, ATeleporterSendsThePlayerAndNamesItsSpawnPoint) {
  SceneManager::SetSceneList({"Here", "Level1"});
  SceneManager::RegisterBuilder("Here", [] {});
  SceneManager::RegisterBuilder("Level1", [] { GameObject::Create("Level1Root"); });
  ASSERT_TRUE(SceneManager::LoadNow("Here"));
  Ground();
  auto* gate = Obj("Gate")->AddComponent<TeleporterC>();
  auto* box = gate->gameObject()->AddComponent<BoxCollider>();
  box->isTrigger = true;
  // Centred at height 1, the box covers heights 0 to 2, so the hero stands in it from the first
  // frame.
  box->size = {2, 2, 2};
  gate->transform()->SetPosition({0, 1, 0});
  GameObject* p = Walker("Hero", {0, 0.8f, 0});
  p->SetTag("Player");
  // Held as a Ref because the scene change could destroy the component; the check below relies on
  // it turning empty in that case.
  Ref<StatusC> s = p->AddComponent<StatusC>();
  Object::DontDestroyOnLoad(p);           // the player travels with its status
  GlobalConditionC::freezePlayer = true;  // mounts allowed: frozen or not, it teleports
  Step(3);
  ASSERT_TRUE(s) << "the persistent player survives the load";
  // The gate was given neither a destination nor a point, so these two values are its defaults.
  EXPECT_EQ(s->spawnPointName, "PlayerSpawn1");
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Level1");
}

TEST_F(WorldScriptTest, AWaypointWalkerVisitsItsPointsInOrderAndArrivesWithinAFifthOfAUnit) {
  Ground();
  GameObject* w = Walker("Guard");
  auto* npc = w->AddComponent<NPCPatrollingC>();
  npc->randomWaypoints = false;
  npc->idleDuration = 0.1f;
  npc->speed = 6.f;
  std::vector<Ref<Transform>> pts;
  const Vector3 spots[] = {{6, 0.6f, 0}, {6, 0.6f, 6}, {0, 0.6f, 6}};
  for (int i = 0; i < 3; ++i) {
    // The points begin as children of the walker so that the detaching can be seen; if they stayed
    // attached, they would move along and never be reached.
    GameObject* p = GameObject::Create("P" + std::to_string(i), w->transform());
    p->transform()->SetPosition(spots[i]);
    pts.push_back(p->transform());
  }
  npc->waypoints = pts;
  Step(1);
  EXPECT_EQ(pts[0]->parent(), nullptr) << "points stay put when their walker moves";
  std::vector<std::string> visited;
  // Limits the wait to 12 s. The legs are 6 units long at speed 6, about 1 s each, so the fourth
  // target is chosen after little more than 3 s.
  for (int i = 0; i < 60 * 12 && visited.size() < 4; ++i) {
    Step(1);
    // State 2 is the walk to a waypoint. It lasts many frames, so a name is noted only when it
    // differs from the last one, and the empty check must come first because back() needs an
    // element.
    if (npc->state == 2 && npc->headToPoint &&
        (visited.empty() || visited.back() != npc->headToPoint->gameObject()->name))
      visited.push_back(npc->headToPoint->gameObject()->name);
    // Idle with a target set means that the walker has just arrived there.
    if (npc->state == 0 && npc->headToPoint) {
      EXPECT_LE(npc->distance, 0.2f);
    }
  }
  // After the last point the round begins again with the first.
  EXPECT_EQ(visited, (std::vector<std::string>{"P0", "P1", "P2", "P0"}));
}

TEST_F(WorldScriptTest, FewerThanTwoWaypointsMeanRandomWanderingOnWholeDegreeHeadings) {
  Ground();
  GameObject* w = Walker("Wanderer");
  auto* npc = w->AddComponent<NPCPatrollingC>();
  GameObject* only = GameObject::Create("Only", w->transform());
  // Three slots but a single usable point: the set entries count, not the length of the list.
  npc->waypoints = {only->transform(), {}, {}};  // one set, two slots left empty
  Step(1);
  EXPECT_EQ(only->transform()->parent(), w->transform()) << "a single waypoint is not detached";
  // Just past the idle period of 2 s, so the walk has begun.
  RunFor(2.1f);
  EXPECT_EQ(npc->state, 1);
  float heading = w->transform()->eulerAngles().y;
  EXPECT_NEAR(heading, std::round(heading), 0.01f);
  Vector3 start = w->transform()->position();
  RunFor(3.f);
  EXPECT_EQ(npc->state, 0);
  // About 0.1 s of the walk, or 0.4 units, had passed before the start was noted; the tolerance of
  // 0.6 covers that.
  EXPECT_NEAR(Vector3::Distance(start, w->transform()->position()), 12.f, 0.6f) << "3 s at speed 4";
}

TEST_F(WorldScriptTest, FreezingHoldsEveryPatrollerIdleAndAWebSticksAnInsectForGood) {
  Ground();
  auto* bug = Walker("Bug")->AddComponent<MyPatrollingAIScript>();
  bug->gameObject()->SetTag("insect");
  auto* guard = Walker("Guard", {5, 0.6f, 0})->AddComponent<NPCPatrollingC>();
  GlobalConditionC::freezeAll = true;
  // Longer than the idle period of 2 s, so a patroller whose timer kept running would have set
  // off.
  RunFor(3.f);
  EXPECT_EQ(bug->state, 0);
  EXPECT_EQ(bug->wait, 0.f);
  EXPECT_EQ(guard->state, 0);
  GlobalConditionC::freezeAll = false;
  RunFor(1.9f);
  EXPECT_EQ(bug->state, 0) << "a full idle period after thawing";
  // 1.9 s and 0.3 s together pass the 2 s, counted from the thaw and not from the start.
  RunFor(0.3f);
  EXPECT_EQ(bug->state, 1);

  // A web flies into the insect.
  GameObject* web = Obj("Web");
  web->SetTag("SpiderWeb");
  web->AddComponent<SphereCollider>()->radius = 0.3f;
  auto* rb = web->AddComponent<Rigidbody>();
  rb->isKinematic = true;
  // 0.4 units apart, with radii of 0.3 on both sides, the two bodies overlap at once.
  web->transform()->SetPosition(bug->transform()->position() + Vector3{0, 0, 0.4f});
  Step(3);
  EXPECT_TRUE(bug->freeze);
  EXPECT_TRUE(Debug::Contains("caught"));
  Object::Destroy(web);
  Vector3 stuck = bug->transform()->position();
  // Longer than a whole cycle of 2 s idle and 3 s walking, so an insect freed by the web's removal
  // would have moved.
  RunFor(6.f);
  EXPECT_NEAR(Vector3::Distance(stuck, bug->transform()->position()), 0.f, 1e-4f);
}

}  // namespace

namespace {

TEST_F(WorldScriptTest, ArrivalIsWithinAFifthOfAUnitAndRandomWaypointsSkipEmptySlots) {
  for (float gap : {0.2f, 0.21f}) {
    Engine::Reset();
    Ground();
    GameObject* w = Walker("Guard");
    auto* npc = w->AddComponent<NPCPatrollingC>();
    // Without speed the gap stays exactly as set, and only the arrival check can change the state.
    npc->speed = 0.f;
    GameObject* a = GameObject::Create("A");
    // The point is 5 units higher, yet a gap of 0.2 still counts as arrival: only the horizontal
    // distance is measured.
    a->transform()->SetPosition(w->transform()->position() + Vector3{gap, 5, 0});  // height does not count
    GameObject* b = GameObject::Create("B");
    npc->waypoints = {a->transform(), b->transform()};
    Step(1);
    // Set after the first step, so that the start-up cannot overwrite the forced walk.
    npc->state = 2;
    npc->headToPoint = a->transform();
    Step(1);
    EXPECT_EQ(npc->state, gap <= 0.2f ? 0 : 2) << "gap " << gap;
  }

  Engine::Reset();
  Ground();
  GameObject* w = Walker("Guard");
  auto* npc = w->AddComponent<NPCPatrollingC>();
  npc->idleDuration = 0.05f;
  std::vector<Ref<Transform>> slots{{}, {}, {}, {}};
  // The first slot and one between the two points stay empty, so a blind random pick would soon
  // hit a hole.
  for (int i : {1, 3}) {
    GameObject* p = GameObject::Create("W" + std::to_string(i));
    p->transform()->SetPosition({float(i) * 3, 0.6f, 4});
    slots[size_t(i)] = p->transform();
  }
  npc->waypoints = slots;
  std::set<std::string> seen;
  // 20 s with very short pauses allow enough random picks to see both points.
  for (int i = 0; i < 60 * 20; ++i) {
    Step(1);
    if (npc->state == 2) {
      ASSERT_TRUE(npc->headToPoint) << "an empty slot is never a target";
      seen.insert(npc->headToPoint->gameObject()->name);
    }
  }
  EXPECT_EQ(seen, (std::set<std::string>{"W1", "W3"}));
}

TEST_F(WorldScriptTest, AWebStopsAWaypointWalkerWhateverItsTagButOnlyAnInsectWanderer) {
  Ground();
  auto* guard = Walker("Guard")->AddComponent<NPCPatrollingC>();
  auto* ally = Walker("Ally", {6, 0.6f, 0})->AddComponent<MyPatrollingAIScript>();
  ally->gameObject()->SetTag("Ally");
  Step(1);
  // The walkers stand 6 units apart, so each web touches only its own target.
  for (GameObject* target : {guard->gameObject(), ally->gameObject()}) {
    GameObject* web = GameObject::Create("Web");
    web->SetTag("SpiderWeb");
    web->AddComponent<SphereCollider>()->radius = 0.3f;
    web->AddComponent<Rigidbody>()->isKinematic = true;
    web->transform()->SetPosition(target->transform()->position() + Vector3{0, 0, 0.4f});
    Step(3);
    Object::Destroy(web);
    Step(1);
  }
  EXPECT_TRUE(guard->freeze);
  EXPECT_TRUE(Debug::Contains("Collision"));
  EXPECT_FALSE(ally->freeze) << "only insects are caught by webs";
}

}  // namespace

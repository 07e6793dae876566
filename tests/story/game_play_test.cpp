// Eating, picking up and dropping, finds and checkpoints: what the spider's trigger volume does
// with what it touches, in the quests whose rules differ.

#include <gtest/gtest.h>

#include "platform/core/debug.h"
#include "platform/kit/bullet_status.h"
#include "platform/map/minimap.h"
#include "platform/physics/physics.h"
#include "support/story_fixture.h"
#include "world/patrolling.h"

using namespace engine;

namespace {

// Each test builds one quest around the spider with goals too high to reach, puts tagged objects
// in or near its trigger volume, steps frames while E, P or F is held, and reads the counters,
// coins and buttons that result. BuildQuest comes first, because it builds the scene and sets the
// buttons the tests look at. The same object can be food, cargo or nothing at all depending on the
// quest number, so several tests run one setup under two numbers and expect different outcomes.
// Loops reset the engine before each round, and also reopen the in-memory save where coins are
// checked.
class GamePlayTest : public StoryTest {
 protected:
  // Needs a freshly reset engine when called a second time in one test. A maxHealth above 200 is
  // allowed, which lets a test tell the fixed limit of 200 on part of the healing from the
  // spider's own maximum.
  void BuildQuest(int quest, int health = 200, int maxHealth = 200) {
    StoryOptions o;
    o.savedQuest = quest;
    o.health = health;
    o.maxHealth = maxHealth;
    o.goals.EatsInLevel = 99;  // keeps the quest open, so the counters stay readable
    o.goals.DropCountInLevel = 99;
    o.goals.FindsInLevel = 99;
    o.goals.CheckPointsInLevel = 99;
    Build(o);
    // The buttons the game controller hands over.
    gp->eat = Obj("EatButton", false);
    // Like the others here, this object is made inactive, so a button seen active later was
    // switched on by the trigger logic and not by the setup.
    gp->pickBtn = Obj("PickButton", false);
    gp->dropBtn = Obj("DropButton", false);
    gp->eatbarPanel = Obj("EatBarPanel", false);
    // The top-up at quest load changed the health; start from the asked value.
    status->health = health;
  }
  // A missing object counts as not shown, and the left side of the test keeps activeSelf from
  // being called through an empty reference.
  static bool Shown(const Ref<GameObject>& o) { return o && o->activeSelf(); }
};

TEST_F(GamePlayTest, EatingPaysFiftyAndHealsTwentyThenTwentyFiveUpToTwoHundred) {
  struct Case {
    int health, max, want;
  };
  // Worked through: 100 + 20 + 25 = 145. 190 + 20 passes the maximum of 200 and stops there. 170 +
  // 20 = 190, and the 25 then stops at 200 although the maximum is 300. 210 + 20 = 230, where the
  // 25 adds nothing because the health is already over 200, but it is not pulled down to 200
  // either.
  for (Case c : {Case{100, 200, 145}, Case{190, 200, 200}, Case{170, 300, 200}, Case{210, 300, 230}}) {
    Engine::Reset();
    Save::OpenInMemory();
    BuildQuest(3, c.health, c.max);
    GameObject* bug = Visitor("Bug", "insect");
    auto* marker = bug->AddComponent<MinimapMarker>();
    Step(2);
    EXPECT_TRUE(Shown(gp->eat)) << "touching an insect offers eating";
    Hold(KeyCode::E);
    Step(2);
    Hold(KeyCode::E, false);
    EXPECT_EQ(gp->EatCount, 1);
    EXPECT_EQ(status->health, c.want) << c.health << " of " << c.max;
    EXPECT_EQ(Coins(), 50);
    EXPECT_EQ(qm->currentScore, 50);
    EXPECT_EQ(qm->TotalScore, 50);
    EXPECT_FALSE(Shown(gp->eat));
    EXPECT_FALSE(gp->eating);
    EXPECT_EQ(GameObject::Find("Bug"), nullptr);
    (void)marker;
  }
}

TEST_F(GamePlayTest, TheEatKeyEatsOnlyInsectsAndDeadBodiesAndEachOnlyOnce) {
  BuildQuest(3);
  // Three candidates surround the spider while E stays down, and only the carcass may count. Were
  // the home or the pebble eaten too, EatCount would be above 1 and the coins above 50.
  GameObject* home = Place("Home", "home");
  GameObject* rock = Visitor("Pebble", "Rock", {0.5f, 1, 0.5f});
  GameObject* body = Place("Carcass", "DeathBody", {0, 1, 1});
  Hold(KeyCode::E);
  // Frames long enough to hold several fixed steps: the body, queued for removal, is not eaten twice.
  Step(3, 0.1f);
  EXPECT_EQ(gp->EatCount, 1);
  EXPECT_EQ(Coins(), 50);
  EXPECT_TRUE(home);
  EXPECT_NE(GameObject::Find("Home"), nullptr);
  EXPECT_NE(GameObject::Find("Pebble"), nullptr);
  EXPECT_NE(GameObject::Find("Ground"), nullptr) << "the ground is never eaten";
  (void)rock;
  (void)body;
}

TEST_F(GamePlayTest, CarryingQuestsOfferPickingUpInsectsButLeaveDeadBodiesAlone) {
  BuildQuest(8);
  // The body is tested alone and is gone before the insect arrives, so an active pickBtn can only
  // come from the object under test.
  GameObject* body = Place("Carcass", "DeathBody", {0, 1, 1});
  Step(2);
  EXPECT_FALSE(Shown(gp->pickBtn)) << "a dead body in quest 8 is not picked up";
  // Destruction is queued, so the step after it is needed to clear the body away before the insect
  // is placed.
  Object::Destroy(body);
  Step(1);
  Visitor("Bug", "insect");
  Step(2);
  EXPECT_TRUE(Shown(gp->pickBtn));
  EXPECT_FALSE(Shown(gp->eat));
}

TEST_F(GamePlayTest, AnInsectIsCarriedHomeAndDeliveredForFiftyCoins) {
  // Both quests carry insects but deliver them to different places: quest 8 to the home, quest 11
  // to a checkpoint.
  for (int quest : {8, 11}) {
    Engine::Reset();
    Save::OpenInMemory();
    BuildQuest(quest);
    GameObject* bug = Visitor("Bug", "insect");
    // The wandering script and the arrow are here only so that the pickup has something to switch
    // off. A carried insect must not walk, collide as a character or point to itself.
    bug->AddComponent<MyPatrollingAIScript>();
    GameObject* arrow = Obj("Arrow", true, bug->transform());
    arrow->AddComponent<ArrowScript>();
    Step(2);
    Hold(KeyCode::P);
    Step(2);
    Hold(KeyCode::P, false);
    ASSERT_TRUE(gp->picked) << "quest " << quest;
    ASSERT_EQ(mouth->transform()->childCount(), 1);
    GameObject* carried = mouth->transform()->GetChild(0)->gameObject();
    EXPECT_FALSE(carried->GetComponent<MyPatrollingAIScript>()->enabled());
    EXPECT_FALSE(carried->GetComponent<CharacterController>()->enabled());
    EXPECT_FALSE(carried->transform()->Find("Arrow")->gameObject()->activeSelf());
    // While carried, the insect is reached as the child of the mouth; a search for its old name
    // finds nothing.
    EXPECT_EQ(GameObject::Find("Bug"), nullptr);

    // The destination appears only after the pickup. Touching it offers the drop, but the count
    // stays at 0 until F is held.
    Place(quest == 8 ? "Home" : "Drop", quest == 8 ? "home" : "CheckPoint");
    Step(2);
    EXPECT_TRUE(Shown(gp->dropBtn));
    EXPECT_EQ(gp->DropCount, 0) << "the drop waits for the key";
    Hold(KeyCode::F);
    Step(2);
    Hold(KeyCode::F, false);
    EXPECT_EQ(gp->DropCount, 1);
    EXPECT_FALSE(gp->picked);
    EXPECT_EQ(Coins(), 50);
    EXPECT_EQ(qm->currentScore, 50);
    // One more step passes before the mouth is checked, leaving time for a queued removal to
    // happen.
    Step(1);
    EXPECT_EQ(mouth->transform()->childCount(), 0);
    // The spider still stands at the place of delivery, so P is held once more to show that the
    // insect cannot be taken back and delivered for another 50 coins.
    Hold(KeyCode::P);
    Step(3);
    Hold(KeyCode::P, false);
    EXPECT_FALSE(gp->picked) << "a delivered insect is not picked up again";
  }
}

TEST_F(GamePlayTest, InQuestTenARockGoesToACheckpointAndNeverHome) {
  BuildQuest(10);
  // A rock hangs from the carry point and not from the mouth, and is shrunk to a scale of 0.3
  // while it is there.
  GameObject* rock = Visitor("Boulder", "Rock");
  GameObject* moss = Obj("Moss", true, rock->transform());
  Step(2);
  EXPECT_TRUE(Shown(gp->pickBtn));
  Hold(KeyCode::P);
  Step(2);
  Hold(KeyCode::P, false);
  ASSERT_TRUE(gp->picked);
  ASSERT_EQ(carry->transform()->childCount(), 1);
  EXPECT_NEAR(carry->transform()->GetChild(0)->localScale().x, 0.3f, 1e-5f);
  (void)moss;

  GameObject* home = Place("Home", "home");
  Hold(KeyCode::F);
  Step(3);
  EXPECT_FALSE(Shown(gp->dropBtn));
  EXPECT_EQ(gp->DropCount, 0) << "home takes no rock";
  // The home has to go before the checkpoint comes, otherwise the drop could not be put down to
  // one of them.
  Object::Destroy(home);
  // F is still down from the attempt at home, so the rock drops without a new press. One contact
  // raises both DropCount and CheckPoint to 1, yet pays 50 coins only once.
  GameObject* spot = Place("Spot", "CheckPoint");
  Step(3);
  Hold(KeyCode::F, false);
  EXPECT_EQ(gp->DropCount, 1);
  EXPECT_EQ(gp->CheckPoint, 1) << "entering the checkpoint in quest 10 counts it too";
  EXPECT_FALSE(spot->activeSelf());
  EXPECT_EQ(Coins(), 50);
}

TEST_F(GamePlayTest, HomeCountsACheckpointInQuestNineOnlyAndAnAllyIsFoundOnce) {
  // The setup is the same in both rounds, so the quest number alone decides whether the home
  // counts. Coins are not read here, so the save is not reopened.
  for (int quest : {9, 8}) {
    Engine::Reset();
    BuildQuest(quest);
    Place("Home", "home");
    Step(3);
    EXPECT_EQ(gp->CheckPoint, quest == 9 ? 1 : 0) << "quest " << quest;
  }
  Engine::Reset();
  BuildQuest(2);
  GameObject* ally = Visitor("Sister", "Ally");
  // The trigger box, the wandering script and the sign are the three things that finding an ally
  // turns off or freezes.
  auto* box = ally->AddComponent<BoxCollider>();
  box->isTrigger = true;
  auto* wander = ally->AddComponent<MyPatrollingAIScript>();
  GameObject* sign = Obj("Sign", true, ally->transform());
  Step(2);
  EXPECT_EQ(gp->FindCount, 1);
  EXPECT_TRUE(wander->freeze);
  EXPECT_FALSE(box->enabled());
  EXPECT_FALSE(sign->activeSelf());
  // Moving the ally out of reach and back makes a second entry, which would raise FindCount to 2
  // if a find were not remembered.
  ally->transform()->SetPosition({10, 1, 0});
  Step(2);
  ally->transform()->SetPosition({0, 1, 0.8f});
  Step(2);
  EXPECT_EQ(gp->FindCount, 1) << "a found ally is not found again";
}

TEST_F(GamePlayTest, GetMasterHandsOutEachMasterOnceInOrder) {
  BuildQuest(3);
  EXPECT_EQ(gp->GetMaster(), nullptr) << "no masters";
  Transform* a = Obj("A")->transform();
  Transform* b = Obj("B")->transform();
  Transform* c = Obj("C")->transform();
  // The list is handed out front to back without wrapping round. Once it is used up, further calls
  // keep returning null, just as an empty list does, so callers must handle null.
  gp->Master = {a, b, c};
  EXPECT_EQ(gp->GetMaster(), a);
  EXPECT_EQ(gp->GetMaster(), b);
  EXPECT_EQ(gp->GetMaster(), c);
  EXPECT_EQ(gp->GetMaster(), nullptr);
  EXPECT_EQ(gp->GetMaster(), nullptr);
}

TEST_F(GamePlayTest, APlayerWebShotCountsACheckpointInQuestNineteen) {
  for (int quest : {19, 18}) {
    Engine::Reset();
    Save::OpenInMemory();
    BuildQuest(quest);
    // The target stands 10 units from the spider, so the count must come from the shot and not
    // from the spider's own trigger.
    GameObject* target = Place("Target", "CheckPoint", {10, 1, 0});
    GameObject* shot = Obj("Shot");
    shot->transform()->SetPosition({10, 1, 0});
    shot->AddComponent<SphereCollider>()->isTrigger = true;
    shot->AddComponent<Rigidbody>()->isKinematic = true;
    auto* b = shot->AddComponent<BulletStatusC>();
    // With no speed the shot stays inside the target, and the overlap does not depend on its
    // flight.
    b->speed = 0;
    b->Setup(player);
    b->webPrefab = Template("WebStrand");
    Step(2);
    EXPECT_EQ(gp->CheckPoint, quest == 19 ? 1 : 0) << "quest " << quest;
    // Comparing both sides as booleans checks both quests in one line: in 19 the target is gone
    // and a web strand has been made, in 18 the target stays and there is no strand.
    EXPECT_EQ(GameObject::Find("Target") == nullptr, quest == 19);
    EXPECT_EQ(GameObject::Find("WebStrand(Clone)") != nullptr, quest == 19);
    (void)target;
  }
}

}  // namespace

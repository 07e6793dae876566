// The fire ability: charges spent and refilled in the boss arena and in the story, the button's
// three states, and the keyboard launcher.

#include <gtest/gtest.h>

#include "boss/boss_fixture.h"
#include "platform/core/debug.h"
#include "platform/input/input.h"

using namespace engine;
using Venmor::PlayerFireAbility;

namespace {

// Follows charges from where they are stored, through the ability and its button, to the fireball
// that leaves the character. BossTest supplies the arena, where charges come from the video and go
// to the boss count; StoryFireTest builds a bare character whose charges live under its
// abilityKey. A shot spends and stores a charge at once, then the button refills over two seconds,
// unless the charges are gone. Stored charges are read when an ability starts, so they must be set
// before it is created.
TEST_F(BossTest, TwoShotsFromTwoChargesRefillOnceThenLeaveTheButtonEmpty) {
  Build();
  WatchVideo();
  Boss()->StartGame();
  Step();
  PlayerFireAbility* fire = Ability();
  int empties = 0;
  fire->onEmpty.AddListener([&] { ++empties; });
  Image* image = FireButton()->image.get();
  ASSERT_NE(image, nullptr);

  ASSERT_TRUE(FireButton()->Press());
  EXPECT_EQ(fire->totalAttack, 1);
  EXPECT_EQ(fire->txtCount->text, "1");
  EXPECT_EQ(GlobalValues::CurrentFireAttackCount(), 1) << "stored at once";
  EXPECT_TRUE(Debug::Contains(">>>>>>>>>>>>>>>>>>>>>> After Attack Value = 1"));
  EXPECT_FALSE(FireButton()->interactable);
  EXPECT_EQ(float(image->fillAmount), 0.f);
  // The refused press must cost nothing: the next accepted one takes the label from 1 to 0, which
  // would fail if a charge had been lost here.
  EXPECT_FALSE(FireButton()->Press()) << "recharging";
  RunFor(1.f);
  // Half full after one second means a refill of two seconds, so the further 1.05 s below ends
  // just past it.
  EXPECT_NEAR(float(image->fillAmount), 0.5f, 0.03f);
  EXPECT_FALSE(FireButton()->interactable);
  RunFor(1.05f);
  EXPECT_TRUE(FireButton()->interactable);
  EXPECT_TRUE(fire->isShoot);
  EXPECT_FALSE(fire->isFill);

  ASSERT_TRUE(FireButton()->Press());
  EXPECT_EQ(fire->txtCount->text, "0");
  EXPECT_EQ(GlobalValues::CurrentFireAttackCount(), 0);
  EXPECT_TRUE(Debug::Contains("Current ability is zero"));
  EXPECT_EQ(empties, 1);
  // Longer than a whole refill, to show that none is started at zero charges. The image ends full
  // while the button stays off, which sets the empty state apart from recharging, where the fill
  // starts at 0.
  RunFor(3.f);
  EXPECT_EQ(empties, 1) << "in Boss mode an empty ability says so once";
  EXPECT_FALSE(FireButton()->interactable);
  EXPECT_EQ(float(image->fillAmount), 1.f);
  EXPECT_FALSE(fire->isShoot);
  EXPECT_FALSE(fire->isFill);
  fire->ShootFireball();  // a binding that bypasses the button fires nothing either
  EXPECT_EQ(fire->totalAttack, 0);
  EXPECT_EQ(GlobalValues::CurrentFireAttackCount(), 0);
}

TEST_F(BossTest, AFireballFliesAlongTheCharactersFacingAndIsGoneAfterItsLifetime) {
  Build();
  WatchVideo();
  Boss()->StartGame();
  Step();
  PlayerFireAbility* fire = Ability();
  GameObject* spawn = Obj("Muzzle", fire->transform());
  spawn->transform()->SetLocalPosition({0, 0.5f, 1});
  // The muzzle is turned away from the character on purpose: the shot must take its position from
  // the muzzle but its direction from the character. With both facing the same way the test could
  // not tell them apart.
  spawn->transform()->SetLocalRotation(Quaternion::Euler(-40, 30, 0));  // a crooked muzzle
  fire->fireballSpawnPoint = spawn->transform();
  fire->fireballSpeed = 10;
  Ref<GameObject> shot;
  size_t before = Engine::ObjectCount();
  fire->ShootFireball();
  for (GameObject* g : Engine::AllObjects())
    if (g->name == "FireBall(Clone)") shot = g;
  ASSERT_TRUE(shot);
  EXPECT_EQ(Engine::ObjectCount(), before + 1);
  Vector3 v = shot->GetComponent<Rigidbody>()->velocity;
  Vector3 facing = fire->transform()->forward() * 10.f;
  EXPECT_NEAR(Vector3::Distance(v, facing), 0.f, 1e-3f);
  // No frame has run since the launch, so the fireball still sits exactly at the muzzle.
  EXPECT_NEAR(Vector3::Distance(shot->transform()->position(), spawn->transform()->position()), 0.f, 1e-4f);
  RunFor(2.9f);
  // Present at 2.9 s and gone at 3.05 s, which brackets the lifetime of 3 s.
  EXPECT_TRUE(shot);
  RunFor(0.15f);
  EXPECT_FALSE(shot) << "removed fireballLifetime (3 s) after launch";
}

TEST_F(BossTest, RegainPowersRefillsToTwoAndKeepsTheBossCount) {
  Build();
  WatchVideo();
  Boss()->StartGame();
  Step();
  PlayerFireAbility* fire = Ability();
  int fulls = 0;
  fire->onFull.AddListener([&] { ++fulls; });
  ASSERT_TRUE(FireButton()->Press());
  ASSERT_EQ(fire->totalAttack, 1);
  // Called with one charge left and the button recharging. Setting gives 2 where adding two would
  // give 3, and the call must also break off the wait so that the button works at once.
  fire->RegainPowers();
  EXPECT_EQ(fire->totalAttack, 2) << "set, not added";
  EXPECT_EQ(fire->txtCount->text, "2");
  EXPECT_EQ(Settings::GetInt("A2", -1), 2);
  EXPECT_EQ(GlobalValues::CurrentFireAttackCount(), 1) << "the boss-mode count is left as it is";
  EXPECT_TRUE(FireButton()->interactable) << "pressable at once, mid-refill";
  EXPECT_TRUE(fire->isShoot);
  EXPECT_EQ(fulls, 1);
}

// Outside the boss arena: the story's characters keep their charges under their own keys.
class StoryFireTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Starts from a fresh store, as the first story test depends on A2 being absent.
    Save::OpenInMemory();
    SceneManager::SetSceneList({"Jungle"});
    SceneManager::RegisterBuilder("Jungle", [] {});
    ASSERT_TRUE(SceneManager::LoadNow("Jungle"));
  }
  void TearDown() override {
    WorldTest::TearDown();
    Save::OpenInMemory();
  }
  PlayerFireAbility* Spider() {
    // The scope stays open until the return, so the key, prefab, button and label are all assigned
    // inside it.
    ConstructionScope scope;
    GameObject* spider = GameObject::Create("Spider");
    auto* fire = spider->AddComponent<PlayerFireAbility>();
    fire->abilityKey = "A2";
    GameObject* shot = Engine::CreateTemplateRoot("FireBall");
    shot->AddComponent<Rigidbody>()->useGravity = false;
    fire->fireballPrefab = shot;
    GameObject* button = GameObject::Create("FireButton");
    button->AddComponent<Image>();
    fire->btnAbility = button->AddComponent<Button>();
    fire->txtCount = GameObject::Create("Count")->AddComponent<Text>();
    return fire;
  }
};

TEST_F(StoryFireTest, AnAbsentKeyGivesTwoChargesAndAnEmptyOneCallsForARefillEveryFrame) {
  PlayerFireAbility* fire = Spider();
  Step();
  EXPECT_EQ(fire->totalAttack, 2);
  EXPECT_EQ(fire->txtCount->text, "2");
  EXPECT_TRUE(fire->btnAbility->interactable);
  ASSERT_TRUE(fire->btnAbility->Press());
  EXPECT_EQ(Settings::GetInt("A2", -1), 1);
  EXPECT_EQ(GlobalValues::CurrentFireAttackCount(), 0) << "the boss count is the boss arena's";

  Settings::SetInt("A2", 0);
  // The ability must be replaced to read the stored zero, as the running one holds its own count.
  // The Step lets the removal take place before the new one is made.
  Object::Destroy(fire->gameObject());
  Step();
  fire = Spider();
  int empties = 0;
  // Added before the new ability's first frame, so ten frames give ten calls. In the arena the
  // same state calls once. After the refill one more frame must leave the number at 10.
  fire->onEmpty.AddListener([&] { ++empties; });
  Step(10);
  EXPECT_EQ(fire->totalAttack, 0);
  EXPECT_EQ(empties, 10);
  EXPECT_TRUE(Debug::Contains("Event Invoked of this ability having key == A2"));
  fire->ShootFireball();
  EXPECT_EQ(Settings::GetInt("A2", -1), 0) << "no shot without a charge";
  fire->RegainPowers();
  Step();
  EXPECT_EQ(fire->totalAttack, 2);
  EXPECT_EQ(Settings::GetInt("A2", -1), 2);
  EXPECT_EQ(empties, 10);
}

TEST_F(StoryFireTest, TheKeyboardLauncherFiresOnQWithoutCharges) {
  GameObject* character = GameObject::Create("Spider");
  auto* shooter = character->AddComponent<FireballShooter>();
  GameObject* shot = Engine::CreateTemplateRoot("FireBall");
  shot->AddComponent<Rigidbody>()->useGravity = false;
  shooter->fireballPrefab = shot;
  shooter->fireballLifetime = 1.f;
  // A quarter turn about the vertical axis points forward along x, so the launch speed of 10 shows
  // up in velocity.x below.
  character->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
  Step();
  auto count = [] {
    int n = 0;
    // Launched copies carry the "(Clone)" suffix; the template is named plain "FireBall" and stays
    // out of the count.
    for (GameObject* g : Engine::AllObjects()) n += g->name == "FireBall(Clone)";
    return n;
  };
  // The key is down for one frame and up for the next, so each pass is a new press and three
  // passes give three fireballs.
  for (int i = 0; i < 3; ++i) {
    Input::SetKey(KeyCode::Q, true);
    Step();
    Input::SetKey(KeyCode::Q, false);
    Step();
  }
  EXPECT_EQ(count(), 3);
  for (GameObject* g : Engine::AllObjects())
    if (g->name == "FireBall(Clone)") {
      EXPECT_NEAR(g->GetComponent<Rigidbody>()->velocity.x, 10.f, 1e-3f);
    }
  RunFor(1.1f);
  EXPECT_EQ(count(), 0);
  // Clears the simulated keys, which would otherwise carry over into later tests.
  Input::Reset();
}

}  // namespace

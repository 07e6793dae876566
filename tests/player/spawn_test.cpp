// Putting the player into a scene: the spawner with and without a player already there, the
// camera hook-up, the pet that replaces the old one, and the saved skin.

#include <gtest/gtest.h>

#include "support/story_fixture.h"
#include "platform/device/device.h"
#include "platform/kit/bullet_status.h"
#include "platform/kit/enemy_ai.h"
#include "platform/kit/orbit_camera.h"
#include "player/spawn_player.h"
#include "platform/render/model.h"

using namespace engine;

namespace {

class SpawnTest : public StoryTest {
 protected:
  // The hero sits under a separate root object, so a test can follow what happens to a character
  // that is not at the top of its hierarchy. The spawn point is only a name; "Nowhere" matches no
  // object in these tests and so leaves the hero where it is.
  static GameObject* ExistingPlayer(const std::string& spawnPoint) {
    GameObject* root = Obj("Rig");
    GameObject* p = Obj("Hero", true, root->transform());
    p->SetTag("Player");
    p->AddComponent<StatusC>()->spawnPointName = spawnPoint;
    p->AddComponent<AttackTriggerC>();
    return p;
  }
};

TEST_F(SpawnTest, AnExistingPlayerIsMovedToItsSpawnPointUnlessASaveIsBeingRestored) {
  for (bool loading : {false, true}) {
    // The fixture's own set-up does not run between passes of the loop, so the first pass's
    // player, gate and spawner are cleared by hand. Otherwise the second pass would find two
    // players.
    Engine::Reset();
    GameObject* p = ExistingPlayer("Gate");
    GameObject* gate = Obj("Gate");
    gate->transform()->SetPosition({5, 2, 7});
    gate->transform()->SetEulerAngles({0, 90, 0});
    // The static flag is set before the spawner gets its first frame, in which it is read and then
    // cleared. A flag left set would keep the next scene from moving its player.
    SpawnPlayerC::onLoadGame = loading;
    auto* spawner = With<SpawnPlayerC>("Spawner");
    spawner->player = Template("NewHero");
    Step(1);
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Player").size(), 1u) << "no second character";
    Vector3 at = p->transform()->position();
    const Vector3 want = loading ? Vector3{0, 0, 0} : Vector3{5, 2, 7};
    EXPECT_NEAR(Vector3::Distance(at, want), 0.f, 1e-4f) << (loading ? "restoring: it stays" : "the whole rig moves");
    // The default of -1 matches neither expected position (z is 7 or 0), so a position that was
    // never saved fails the check.
    EXPECT_FLOAT_EQ(Settings::GetFloat(SaveKeys::kPlayerZ, -1), at.z);
    EXPECT_FALSE(SpawnPlayerC::onLoadGame);
  }
}

TEST_F(SpawnTest, OnlyThePlayersOwnMainCameraIsKept) {
  GameObject* p = ExistingPlayer("Nowhere");
  GameObject* mine = Obj("CamA");
  mine->SetTag("MainCamera");
  GameObject* other = Obj("CamB");
  other->SetTag("MainCamera");
  // Both cameras carry the same tag, so this reference is all that tells the player's camera from
  // the stray one.
  p->GetComponent<AttackTriggerC>()->Maincam = mine->transform();
  With<SpawnPlayerC>("Spawner");
  // The second frame leaves time for the removal of the other camera to take effect before the
  // lookup by name.
  Step(2);
  EXPECT_NE(GameObject::Find("CamA"), nullptr);
  EXPECT_EQ(GameObject::Find("CamB"), nullptr);
}

TEST_F(SpawnTest, WithoutAPlayerTheTemplateIsCreatedAndTheOrbitCameraFollowsIt) {
  GameObject* cam = Obj("Main Camera");
  cam->SetTag("MainCamera");
  auto* orbit = cam->AddComponent<OrbitCameraC>();
  // The template carries the player tag too, yet it must not count as a player already in the
  // scene, or no copy would be made.
  GameObject* hero = Template("Hero");
  hero->SetTag("Player");
  auto* spawner = With<SpawnPlayerC>("Spawner");
  spawner->transform()->SetPosition({3, 1, -2});
  spawner->player = hero;
  Step(1);
  GameObject* made = GameObject::Find("Hero(Clone)");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(orbit->target.get(), made->transform());
  EXPECT_EQ(spawner->mainCam.get(), cam->transform());
  // The new character starts at the spawner's own position, so the saved x is 3; the default of 0
  // would reveal a missing save.
  EXPECT_FLOAT_EQ(Settings::GetFloat(SaveKeys::kPlayerX, 0), 3.f);
  EXPECT_EQ(Cursor::lockState, CursorLockMode::Locked);
  EXPECT_FALSE(Cursor::visible);
}

TEST_F(SpawnTest, ASecondSummonKillsTheOldPetAndTheNewOneFollowsTheCaster) {
  GameObject* caster = ExistingPlayer("Nowhere");
  caster->transform()->SetPosition({0, 0, 0});
  GameObject* petTemplate = Template("Wasp");
  petTemplate->AddComponent<StatusC>();
  petTemplate->AddComponent<CompanionAIC>();
  // The summoning object acts as a motionless bullet: Setup records the caster, and through it the
  // pet spawner finds whose pet to replace. Speed 0 keeps it at the place given here.
  auto summon = [&] {
    GameObject* s = Obj("Summon");
    s->transform()->SetPosition({1, 0, 1});
    s->AddComponent<BulletStatusC>()->Setup(caster);
    s->GetComponent<BulletStatusC>()->speed = 0;
    s->AddComponent<SpawnPetC>()->petPrefab = petTemplate;
    Step(1);
  };
  auto* attack = caster->GetComponent<AttackTriggerC>();
  summon();
  GameObject* first = attack->pet.get();
  ASSERT_NE(first, nullptr);
  // The summoning object stands at height 0, so the pet appears 0.3 above it.
  EXPECT_NEAR(first->transform()->position().y, 0.3f, 1e-5f);
  summon();
  GameObject* second = attack->pet.get();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // The old pet is killed through its status component, which is why the template needs a StatusC
  // as well as the companion AI.
  EXPECT_TRUE(first->GetComponent<StatusC>()->dead);
  EXPECT_EQ(second->GetComponent<CompanionAIC>()->master.get(), caster->transform());
  Step(1);
  EXPECT_EQ(GameObject::Find("Summon"), nullptr) << "the summoning object lasts one frame";
}

TEST_F(SpawnTest, TheSavedSkinPicksTheCharactersLook) {
  for (int k : {2, 7}) {
    Engine::Reset();
    Settings::SetInt(SaveKeys::kSetTexture, k);
    GameObject* c = Obj("Spider");
    auto* look = c->AddComponent<MeshModel>();
    auto* pc = c->AddComponent<PlayerController>();
    pc->rend = look;
    pc->newSkinMaterial = {10, 11, 12};
    Step(1);
    // The saved number is an index into newSkinMaterial: 2 picks the third entry, 12. With three
    // entries 7 is out of range, so the skin stays at its initial -1.
    EXPECT_EQ(look->skin, k == 2 ? 12 : -1) << "an unknown skin keeps the current look";
  }
}

}  // namespace

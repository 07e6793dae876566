// The menu scene's start point and the small components scenes carry, in scenes built in code.

#include <gtest/gtest.h>

#include "menus/start_point.h"
#include "menus/widgets.h"
#include "platform/anim/animator.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/ui/graphics.h"
#include "support/world.h"

using namespace engine;

// Builds two scenes in code, a menu with two panels and a game scene with a cursor lock and an
// animated model, then drives the engine through them. The fixture registers both builders before
// a test body runs, and the tests load by name, so a scene's objects exist once its load has
// happened. Tests step a frame before checking what components did, because cursor, animation and
// scene changes are checked as results of a running frame.
class StartPointTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    SceneManager::SetSceneList({"Menu", "Game"});
    SceneManager::RegisterBuilder("Menu", [] {
      GameObject* menu = GameObject::Create("MenuPanel");
      GameObject* shop = GameObject::Create("ShopPanel");
      GameObject* awake = GameObject::Create("KeepAwake");
      awake->AddComponent<DontSleep>();
      // The panels start the wrong way round, menu off and shop on, so the checks after loading
      // pass only if the start point switches both.
      menu->SetActive(false);
      auto* start = GameObject::Create("Start")->AddComponent<gameStartPoint>();
      start->MainMenu = menu;
      start->InApp = shop;
      start->DontSleep = awake;
    });
    SceneManager::RegisterBuilder("Game", [] {
      GameObject::Create("Lock")->AddComponent<LockMouseC>();
      auto* model = GameObject::Create("Rex");
      auto* anim = model->AddComponent<Animator>();
      anim->states = {AnimatorState{"Walk", 0, 1.f, true}, AnimatorState{"Rex|Stand1B1", 0, 2.f, true}};
      model->AddComponent<playAnimation>();
    });
  }
  static size_t Count(const std::string& name) {
    size_t n = 0;
    // Adds one for a matching name and zero otherwise. Walking the whole object list shows
    // duplicates, which a lookup by name would hide.
    for (GameObject* go : Engine::AllObjects()) n += go->name == name;
    return n;
  }
};

TEST_F(StartPointTest, TheMenuOpensOnItsMainPanelKeepsTheScreenAwakeAndKeepsItsObject) {
  Cursor::lockState = CursorLockMode::Locked;  // left by a game scene
  Cursor::visible = false;
  ASSERT_TRUE(SceneManager::LoadNow("Menu"));
  Step();
  EXPECT_TRUE(GameObject::Find("MenuPanel"));
  EXPECT_FALSE(GameObject::Find("ShopPanel"));
  EXPECT_EQ(Screen::sleepTimeout, SleepTimeout::NeverSleep);
  EXPECT_EQ(Cursor::lockState, CursorLockMode::None);
  EXPECT_TRUE(Cursor::visible);
  auto* start = FindObjectOfType<gameStartPoint>();
  // The panels swap inside the call, so no frame is stepped before the checks.
  start->gotoInApp();
  EXPECT_FALSE(GameObject::Find("MenuPanel"));
  EXPECT_TRUE(GameObject::Find("ShopPanel"));
  start->gotoMainMenu();
  EXPECT_TRUE(GameObject::Find("MenuPanel"));
  EXPECT_FALSE(GameObject::Find("ShopPanel"));

  SceneManager::LoadScene("Game");
  Step();
  EXPECT_EQ(Count("KeepAwake"), 1u) << "persistent";
  EXPECT_EQ(Count("MenuPanel"), 0u);
}

TEST_F(StartPointTest, TheCursorIsLockedWhileItsSceneLastsAndTheModelKeepsStanding) {
  ASSERT_TRUE(SceneManager::LoadNow("Game"));
  Step();
  EXPECT_EQ(Cursor::lockState, CursorLockMode::Locked);
  EXPECT_FALSE(Cursor::visible);
  auto* anim = GameObject::Find("Rex")->GetComponent<Animator>();
  anim->Play("Walk");
  // The frame after "Walk" was forced is enough for the component to return the model to its
  // standing state.
  Step();
  EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "Rex|Stand1B1");
  RunFor(3.f);
  // A component that replayed the state in each frame would hold this value near 0.
  EXPECT_GT(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.f) << "played on, not restarted";
  SceneManager::LoadScene("Menu");
  Step();
  EXPECT_EQ(Cursor::lockState, CursorLockMode::None);
  EXPECT_TRUE(Cursor::visible);
}

TEST_F(StartPointTest, ASceneButtonLoadsItsSceneAndANameNotInTheListLeavesTheSceneRunning) {
  ASSERT_TRUE(SceneManager::LoadNow("Menu"));
  auto* go = GameObject::Create("ToGame");
  go->AddComponent<Button>();
  auto* to = go->AddComponent<SceneButton>();
  to->sceneName = "Nowhere";
  Step();
  ASSERT_TRUE(go->GetComponent<Button>()->Press());
  Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Menu");
  EXPECT_TRUE(Debug::Contains("no scene named \"Nowhere\""));
  to->sceneName = "Game";
  go->SetActive(false);
  go->SetActive(true);  // still one listener
  ASSERT_TRUE(go->GetComponent<Button>()->Press());
  // Read before the step, because the scene load takes the menu's objects with it, this button
  // included.
  EXPECT_EQ(go->GetComponent<Button>()->onClick.listenerCount(), 1u);
  Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
}

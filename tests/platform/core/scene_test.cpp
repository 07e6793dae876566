// The scene list, loads at once and in the background, and persistent objects.

#include "platform/core/describe.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

// Drives scene loading over a list of four scenes, each built with one root object named after it,
// so finding that root tells which scene is present. Every test starts in "Start", loaded at once;
// LoadScene and LoadSceneAsync only ask for a switch, which Step() then carries out. The tests
// compare the active scene, surviving objects and load notices before and after those frames.
class SceneTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    SceneManager::SetSceneList({"Start", "MainMenu", "Loading", "GamePlay"});
    for (const char* name : {"Start", "MainMenu", "Loading", "GamePlay"}) {
      // The builder keeps its own copy of the name, since it runs long after this loop has ended.
      std::string n = name;
      SceneManager::RegisterBuilder(n, [n] { GameObject::Create(n + "Root"); });
    }
    ASSERT_TRUE(SceneManager::LoadNow("Start"));
  }
};

TEST_F(SceneTest, LoadByNameOrPositionTakesEffectAtTheNextFrame) {
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Start");
  EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), 0);
  SceneManager::LoadScene("MainMenu");
  // The request is only queued: the old scene and its objects stay usable for the rest of the
  // frame.
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Start");
  EXPECT_NE(GameObject::Find("StartRoot"), nullptr);
  Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "MainMenu");
  EXPECT_EQ(GameObject::Find("StartRoot"), nullptr);
  EXPECT_NE(GameObject::Find("MainMenuRoot"), nullptr);
  // Positions count from 0 in the scene list, so 3 is "GamePlay".
  SceneManager::LoadScene(3);
  Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "GamePlay");
  EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), 3);
}

TEST_F(SceneTest, UnknownScenesAreLoggedAndIgnored) {
  SceneManager::LoadScene("Nowhere");
  SceneManager::LoadScene(99);
  Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Start");
  EXPECT_TRUE(Debug::Contains("Nowhere"));
  EXPECT_TRUE(Debug::Contains("position 99"));
}

TEST_F(SceneTest, BackgroundLoadSwitchesOnlyOnceAllowedAndDone) {
  SceneManager::backgroundLoadFrames = 3;
  auto op = SceneManager::LoadSceneAsync("GamePlay");
  op->allowSceneActivation = false;
  // Far more than the three frames the load takes, so only the flag can be holding it. Progress
  // rests at 0.9 until activation.
  Step(10);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Start") << "activation is held back";
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->isDone());
  op->allowSceneActivation = true;
  Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "GamePlay");
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.f);

  // Allowed at once: it still waits for its load to finish.
  auto op2 = SceneManager::LoadSceneAsync("MainMenu");
  Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "GamePlay");
  // One of three frames has passed. Two more complete the load, and the switch comes with them.
  EXPECT_LT(op2->progress(), 0.9f);
  Step(2);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "MainMenu");
}

TEST_F(SceneTest, PersistentObjectsSurviveEveryLoad) {
  GameObject* keep = GameObject::Create("DontSleep");
  GameObject* child = GameObject::Create("Child", keep->transform());
  Object::DontDestroyOnLoad(child);  // keeps its root, with a log line
  // Handles, not pointers, because they can be asked after the loads whether their objects still
  // exist.
  Ref<GameObject> keepRef = keep, childRef = child;
  // The counterpart: an ordinary object of the first scene, which must not survive.
  Ref<GameObject> gone = GameObject::Find("StartRoot");
  SceneManager::LoadScene("MainMenu");
  Step();
  SceneManager::LoadScene("GamePlay");
  Step();
  EXPECT_TRUE(keepRef);
  EXPECT_TRUE(childRef);
  EXPECT_FALSE(gone);
  EXPECT_EQ(keep->scene()->name(), "DontDestroyOnLoad");
}

TEST_F(SceneTest, TimeScaleSurvivesALoad) {
  Time::timeScale = 0;
  SceneManager::LoadScene("MainMenu");
  Step();
  EXPECT_EQ(Time::timeScale, 0.f);
}

TEST_F(SceneTest, SystemsHearOfEveryLoadOnceTheSceneIsBuilt) {
  struct Listener : EngineSystem {
    std::vector<std::string> loads;
    void SceneLoaded() override {
      // The root is looked up inside the callback, so "+root" appears only if the scene was
      // already built when the notice came.
      loads.push_back(SceneManager::GetActiveScene().name() +
                      (GameObject::Find(SceneManager::GetActiveScene().name() + "Root") ? "+root" : ""));
    }
  } listener;
  Engine::AddSystem(&listener);
  SceneManager::LoadScene("MainMenu");
  Step();
  SceneManager::LoadScene("MainMenu");  // a reload counts too
  // The extra frame would reveal a notice sent twice for one load.
  Step(2);
  // The listener lives on this stack frame, so it has to be taken out before the test returns.
  Engine::RemoveSystem(&listener);
  EXPECT_EQ(listener.loads, (std::vector<std::string>{"MainMenu+root", "MainMenu+root"}));
}

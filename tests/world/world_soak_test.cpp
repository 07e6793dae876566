// The story scene as it ships. Ten minutes of it, headless, in the kill quest (both spawners on),
// with the spider standing still: the populations stay within their limits, the object count
// settles, and no routine or delayed call outlives its object (the sanitizer run catches a resume
// after free). Its companions, and its own touch controls.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/content/content.h"
#include "platform/core/engine.h"
#include "world/status_c.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"
#include "support/world.h"
#include "platform/input/input.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphics.h"
#include "world/ai_friend.h"
#include "world/spawn_enemy.h"
#include "world/spawn_system.h"

using namespace engine;

namespace {

// Loads the shipped story scene instead of building one and advances it in fixed frames of 0.05 s,
// so 20 frames are one second of play. Load writes the settings before it loads the scene, and
// FirstFrame then starts the scene and finds the spider. A test that has to change the scene
// before its objects start, for example to add companions, does so between these two calls. The
// checks read live objects, engine counters and input state.
class WorldSoakTest : public testing_support::WorldTest {
 protected:
  // The store in memory keeps the tests away from a real save. A failed assertion here makes the
  // test framework skip the test body, so no test runs without the content.
  void SetUp() override {
    WorldTest::SetUp();
    Save::OpenInMemory();
    std::string error;
    ASSERT_TRUE(Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) << error;
  }
  void TearDown() override {
    WorldTest::TearDown();
    Save::OpenInMemory();
  }
  // The story scene in `quest`, past the first-run tutorial, before its first frame.
  static bool Load(int quest) {
    // These must be written before the load, since the scene starts from the stored quest.
    Settings::SetInt(SaveKeys::kTutorial, 1);
    Settings::SetInt(SaveKeys::kCurrentQuest, quest);
    return SceneManager::LoadNow("GamePlay");
  }
  // Runs the first frame and gives the spider (null when there is none).
  static GameObject* FirstFrame() {
    Engine::Frame(0.05f);
    return GameObject::FindWithTag("Player");
  }
  // The ring's creatures carry the tag insect in this scene, so the tag Enemy would not count
  // them.
  static int Pooled() {
    int n = 0;
    for (GameObject* g : GameObject::FindGameObjectsWithTag("insect"))
      if (g->name.find("_Pooled") != std::string::npos) ++n;
    return n;
  }
};

TEST_F(WorldSoakTest, TenMinutesOfTheKillQuestStayWithinLimitsAndLeakNothing) {
  ASSERT_TRUE(Load(1));
  GameObject* spider = FirstFrame();
  ASSERT_NE(spider, nullptr);
  // The spider stands still for ten minutes among enemies; its death would fail the quest and
  // spoil the measurement.
  spider->GetComponent<StatusC>()->immortal = true;
  ASSERT_TRUE(SpawnSystem::ins);
  ASSERT_TRUE(spawnEnemy::ins);
  // Both limits are read from the loaded scene, so retuning the content does not break the test.
  const int ringLimit = SpawnSystem::ins->maxEnemies;
  const int creatureLimit = spawnEnemy::ins->SpawnLimit;

  size_t objectsAtFive = 0, routinesAtFive = 0, callsAtFive = 0;
  int maxRing = 0, maxCreatures = 0;
  // 12000 frames of 0.05 s are 600 s, and frame 6000 marks five minutes.
  for (int f = 1; f <= 12000; ++f) {
    Engine::Frame(0.05f);
    maxRing = std::max(maxRing, Pooled());
    int creatures = 0;
    // The spawner's creatures are its children; the tag check leaves out children of other kinds.
    for (Transform* c : spawnEnemy::ins->transform()->children()) creatures += c->CompareTag("Enemy");
    maxCreatures = std::max(maxCreatures, creatures);
    if (f == 6000) {
      // By now the populations have had time to fill up, so growth beyond the small margins in the
      // second half points to objects, routines or calls that are never released.
      objectsAtFive = Engine::ObjectCount();
      routinesAtFive = Engine::RoutineCount();
      callsAtFive = Engine::DelayedCallCount();
    }
  }
  EXPECT_LE(maxRing, ringLimit + 1) << "a run may spawn once past a full count";
  EXPECT_GE(maxRing, 1);
  EXPECT_LE(maxCreatures, creatureLimit);
  EXPECT_EQ(maxCreatures, creatureLimit);
  EXPECT_LE(Engine::ObjectCount(), objectsAtFive + 12) << "the object count settles";
  EXPECT_LE(Engine::RoutineCount(), routinesAtFive + 2);
  EXPECT_LE(Engine::DelayedCallCount(), callsAtFive + 2);
}

TEST_F(WorldSoakTest, TheStoryCompanionKeepsUpWithTheSpiderAndEachCompanionHasItsOwnPoint) {
  ASSERT_TRUE(Load(0));  // the eating quest: insects only, nothing to fight
  GameObject* companion = GameObject::Find("Companion");
  ASSERT_NE(companion, nullptr);
  // The copies stand 2 and 4 units beside the original and are made before the first frame, so all
  // three companions start together and have to share out the points.
  for (int i = 0; i < 2; ++i)
    Instantiate(companion, companion->transform()->position() + Vector3{float(i + 1) * 2.f, 0, 0},
                Quaternion::identity());
  GameObject* spider = FirstFrame();
  ASSERT_NE(spider, nullptr);
  spider->GetComponent<StatusC>()->immortal = true;
  std::vector<AIfriendC*> all = FindObjectsOfType<AIfriendC>();
  ASSERT_EQ(all.size(), 3u);
  std::vector<std::string> points;
  for (AIfriendC* f : all) {
    ASSERT_TRUE(f->master) << f->gameObject()->name;
    EXPECT_EQ(f->master->parent(), spider->transform());
    points.push_back(f->master->gameObject()->name);
  }
  // The search promises no order, so the names are sorted before the comparison.
  std::sort(points.begin(), points.end());
  EXPECT_EQ(points, (std::vector<std::string>{"MatePoint1", "MatePoint2", "MatePoint3"}));

  // Its own bar over its head follows its health.
  companion->GetComponent<StatusC>()->OnDamage(40, 0);
  // 7.5 s give the bar time to settle at the new health.
  for (int f = 0; f < 150; ++f) Engine::Frame(0.05f);
  GameObject* fill = GameObject::Find("Companion/HealthBar/Fill");
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->GetComponent<Image>()->type, ImageType::Filled);
  EXPECT_NEAR(float(fill->GetComponent<Image>()->fillAmount), 0.5f, 0.02f);

  // The jump of 25 units is twice the distance allowed below, so a companion that stays where it
  // was fails.
  spider->transform()->SetPosition(spider->transform()->position() + Vector3{0, 0, 25});
  for (int f = 0; f < 200; ++f) Engine::Frame(0.05f);
  for (AIfriendC* f : all)
    EXPECT_LE(Vector3::Distance(f->transform()->position(), f->master->position()), 12.5f) << f->gameObject()->name;
}

TEST_F(WorldSoakTest, InTheKillQuestTheCompanionFightsTheScorpionsAndSparesTheSpider) {
  ASSERT_TRUE(Load(1));
  GameObject* spider = FirstFrame();
  ASSERT_NE(spider, nullptr);
  StatusC* s = spider->GetComponent<StatusC>();
  // Plenty of health instead of immortality: the spider can still be hit, but survives the fight.
  s->maxHealth = s->health = 100000;
  AIfriendC* mate = FindObjectOfType<AIfriendC>();
  ASSERT_NE(mate, nullptr);
  GameObject* placed[] = {GameObject::Find("Quests/Quest1/Scorpion1"), GameObject::Find("Quests/Quest1/Scorpion2")};
  ASSERT_TRUE(placed[0] && placed[1]);
  // A Ref turns empty when its object is destroyed, while the raw pointers above would dangle.
  Ref<GameObject> first = placed[0], second = placed[1];
  // Waits 60 s at most and stops early once both scorpions are gone; only the first one's death is
  // required.
  for (int f = 0; f < 1200 && (first || second); ++f) Engine::Frame(0.05f);
  EXPECT_FALSE(first) << "the scorpion at the spider's side was killed";
  EXPECT_GE(mate->attacksLaunched(), 2);
}

TEST_F(WorldSoakTest, TheHudStickAndEatKeyDriveTheSpider) {
  // Set before the load so that the controls are laid out for this screen size.
  Input::screenSize = {1280, 720};
  ASSERT_TRUE(Load(0));
  GameObject* spider = FirstFrame();
  ASSERT_NE(spider, nullptr);
  GameObject* stick = GameObject::Find("HUD/Controls/Joystick");
  ASSERT_NE(stick, nullptr);
  const Rect r = stick->GetComponent<RectTransform>()->screenRect();
  const Vector3 from = spider->transform()->position();
  // Ten percent down from the upper edge, since y grows downwards on the screen.
  Input::SetPointer({r.x + r.width / 2, r.y + r.height * 0.1f});  // thumb near the top: forward
  Input::SetMouseButton(0, true);
  for (int f = 0; f < 40; ++f) Engine::Frame(0.05f);
  Input::SetMouseButton(0, false);
  // The release needs a few frames to pass through input and stick before the axis is read.
  for (int f = 0; f < 4; ++f) Engine::Frame(0.05f);
  EXPECT_GT(Vector3::Distance(from, spider->transform()->position()), 3.f);
  EXPECT_EQ(TouchInput::GetAxis("Vertical"), 0.f) << "letting go centres the stick";

  // The eat key on screen holds E for as long as the thumb stays on it.
  GameObject* eat = GameObject::Find("HUD/Controls/EatControl");
  ASSERT_NE(eat, nullptr);
  // Makes sure that the key is shown, whatever the scene has decided; the frame after it lets the
  // layout settle before the rectangle is read.
  eat->SetActive(true);
  Engine::Frame(0.05f);
  const Rect e = eat->GetComponent<RectTransform>()->screenRect();
  Input::SetPointer({e.x + e.width / 2, e.y + e.height / 2});
  Input::SetMouseButton(0, true);
  for (int f = 0; f < 3; ++f) Engine::Frame(0.05f);
  EXPECT_TRUE(Input::GetKey(KeyCode::E));
  Input::SetMouseButton(0, false);
  for (int f = 0; f < 3; ++f) Engine::Frame(0.05f);
  EXPECT_FALSE(Input::GetKey(KeyCode::E));
}

}  // namespace

// The fly spawner: one try every SpawnAfterTime seconds of game time, capped by the flies it has
// listed; a catch frees a place, a fly gone any other way does not.

#include <gtest/gtest.h>

#include <map>

#include "web/web_fixture.h"

using namespace engine;

namespace {

class FlySpawnerTest : public WebTest {
 protected:
  // Counts by object name, so a fly the test places itself is included, unlike in the spawner's
  // own flies() list.
  static size_t Flies() { return Named("Fly(Clone)").size(); }
};

TEST_F(FlySpawnerTest, WithRoomForThreeFliesComeAtTwoFourAndSixAndACatchMakesRoomForTheNextTry) {
  Build({.maxCount = 3});
  SpawnManager* spawner = SpawnManager::ins.get();
  ASSERT_NE(spawner, nullptr);
  struct Mark {
    // Times in seconds since the build, most of them 0.05 s (three frames) either side of a try,
    // so that frame rounding cannot move a try across a check.
    float at;
    size_t flies;
  } marks[] = {{1.95f, 0}, {2.05f, 1}, {3.95f, 1}, {4.05f, 2}, {6.05f, 3}, {6.95f, 3}};
  float now = kFrame;  // the scene's first frame
  for (const Mark& m : marks) {
    RunFor(m.at - now);
    now = m.at;
    EXPECT_EQ(Flies(), m.flies) << "at " << m.at << " s";
  }
  for (GameObject* f : Named("Fly(Clone)"))
    EXPECT_NEAR(Vector3::Distance(f->transform()->position(), {0, 1, 12}), 0.f, 1e-4f) << "at the spawner";
  RunFor(7.f - now);
  Named("Fly(Clone)")[0]->GetComponent<MyStatusC>()->Hit();  // caught at 7 s
  Step();
  EXPECT_EQ(spawner->flies().size(), 2u);
  // One frame is taken off for the Step after the catch, which lands this check at 7.95 s, just
  // before the next try.
  RunFor(7.95f - 7.f - kFrame);
  EXPECT_EQ(Flies(), 2u);
  RunFor(0.1f);
  EXPECT_EQ(Flies(), 3u) << "the try at 8 s";
  // Runs past the tries at 10 and 12 s, which find the list full again.
  RunFor(4.f);
  EXPECT_EQ(Flies(), 3u);
}

TEST_F(FlySpawnerTest, NoRoomMeansNoFliesAndAFlyGoneOtherwiseKeepsItsPlace) {
  Build({.maxCount = 0});
  RunFor(10.f);
  EXPECT_EQ(Flies(), 0u);

  Build({.maxCount = 2});
  RunFor(4.1f);
  ASSERT_EQ(Flies(), 2u);
  // Destroyed without a Hit, so its entry stays in the list and still fills one of the two places.
  Object::Destroy(Named("Fly(Clone)")[0]);
  Ref<GameObject> stranger = PlaceFly({5, 2, 8});  // not the spawner's
  SpawnManager::ins->RemoveFromList(stranger.get());
  SpawnManager::ins->RemoveFromList(nullptr);
  // Long enough for several tries; had either RemoveFromList call freed a place, a new fly would
  // show in the count.
  RunFor(6.f);
  EXPECT_EQ(SpawnManager::ins->flies().size(), 2u) << "the gone one still counts";
  EXPECT_EQ(Flies(), 2u) << "the spawner's survivor and the stranger";
}

TEST_F(FlySpawnerTest, TheSpawnerPicksItsTemplatesAtRandomAndStandsStillWhileFrozen) {
  // A try each 0.1 s makes about 60 in 6 s, below the cap of 100, so about 30 of each template are
  // expected and more than 10 is a loose bound.
  Build({.maxCount = 100, .spawnAfter = 0.1f});
  GameObject* other = Engine::CreateTemplateRoot("Gnat");
  other->SetTag("WebEnemy");
  SpawnManager::ins->Enemies.push_back(other);
  RunFor(6.f);
  std::map<std::string, int> made;
  for (GameObject* g : Engine::AllObjects()) made[g->name] += 1;
  EXPECT_GT(made["Fly(Clone)"], 10);
  EXPECT_GT(made["Gnat(Clone)"], 10);
  EXPECT_EQ(made["Fly(Clone)"] + made["Gnat(Clone)"], int(SpawnManager::ins->flies().size()));

  Web()->Ui_PanelButtons("pause");
  const size_t before = SpawnManager::ins->flies().size();
  // Unfrozen, these 2 s would add about 20 flies, and the cap still leaves room for them.
  RunFor(2.f);
  EXPECT_EQ(SpawnManager::ins->flies().size(), before);
}

}  // namespace

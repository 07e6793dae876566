// The shipped fly gallery played headless, entered from the start scene as the game enters it (its
// analytics service ready). A player taps at the flies where they are drawn, a little ahead of
// where they fly, catches them, and sees the level complete when the time is up; the catch is paid
// as coins, and "next" saves the following level, which the scene then plays.

#include <gtest/gtest.h>

#include "platform/analytics/analytics.h"
#include "platform/camera/camera.h"
#include "platform/content/content.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/kit/bullet_status.h"
#include "platform/physics/collider.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui.h"
#include "services/analytics_manager.h"
#include "state/save_keys.h"
#include "support/world.h"
#include "web/fly_flight.h"
#include "web/spawn_manager.h"
#include "web/web_throw.h"
#include "web/web_thrower_manager.h"

using namespace engine;

namespace {

class WebRunTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Save::OpenInMemory();
    std::string error;
    ASSERT_TRUE(Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) << error;
    // Scenes built in code outrank the content, and other tests leave theirs registered.
    for (const char* name : {"StartUp", "WebThrow", "Loading"}) {
      auto build = Content::source()->Prepare(name, error);
      ASSERT_TRUE(build) << error;
      SceneManager::RegisterBuilder(name, build);
    }
    ASSERT_TRUE(SceneManager::LoadNow(SceneManager::sceneList().front()));
    RunFor(0.5f);
    ASSERT_TRUE(FindObjectOfType<AnalyticsManager>()->isInitialized);
    ASSERT_TRUE(SceneManager::LoadNow("WebThrow"));
  }
  void TearDown() override {
    Input::Reset();
    WorldTest::TearDown();
    Save::OpenInMemory();
  }

  // The fly a player would go for now, and where to tap for it: the catchable fly nearest the
  // middle of the view, led by the time the web needs to reach it. False when none is in view.
  static bool Aim(Vector2& at) {
    Camera* cam = Camera::main();
    const Vector3 from = WebThrow::ins->spawnPosition->position();
    const float webSpeed = WebThrow::ins->projectiles->GetComponent<BulletStatusC>()->speed;
    float best = 1e9f;
    for (GameObject* fly : GameObject::FindGameObjectsWithTag("WebEnemy")) {
      if (!fly->GetComponent<Collider>()->enabled()) continue;
      Vector3 p = fly->transform()->position();
      if (auto* flight = fly->GetComponent<FlyFlight>()) p += flight->velocity() * (Vector3::Distance(from, p) / webSpeed);
      Vector3 s = cam->WorldToScreenPoint(p);
      // Where it is drawn: in front of the camera, on the screen, and not behind the top bar.
      if (s.z <= 0 || s.x < 20 || s.x > 1260 || s.y < 110 || s.y > 700) continue;
      float off = Vector2::Distance({s.x, s.y}, {640, 360});
      if (off < best) {
        best = off;
        at = {s.x, s.y};
      }
    }
    return best < 1e9f;
  }

  // Plays `seconds` of frames, tapping every `every` seconds at the fly in view (down for a frame,
  // then up), as the headless runner's `tap` does. Returns the number of taps.
  static int Play(float seconds, float every = 0.5f) {
    int taps = 0;
    bool down = false;
    float sinceTap = every;
    for (int f = 0; f < int(seconds / kFrame + 0.5f); ++f) {
      Vector2 at;
      if (down) {
        Input::SetMouseButton(0, false);
        down = false;
      } else if (sinceTap >= every && Aim(at)) {
        Input::SetPointer(at);
        Input::SetMouseButton(0, true);
        down = true;
        sinceTap = 0;
        ++taps;
      }
      sinceTap += kFrame;
      Engine::Frame(kFrame);
    }
    return taps;
  }
  static int Count(const std::string& event) {
    int n = 0;
    for (const auto& e : Analytics::Events()) n += e.name == event;
    return n;
  }
  static bool Shown(const std::string& path) {
    GameObject* g = UI::FindByPath(path);
    return g && g->activeInHierarchy();
  }
};

TEST_F(WebRunTest, ThePlayerCatchesFliesUntilTheTimeIsUpIsPaidAndGoesOnToTheNextLevel) {
  Step();
  WebThrowerManager* web = WebThrowerManager::ins.get();
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->Levelindex, 0);
  EXPECT_EQ(Count("level_start_WebScene0"), 1);
  EXPECT_EQ(UI::FindByPath("HUD/TimerPanel/TimeText")->GetComponent<Text>()->text, "01:00");
  EXPECT_EQ(UI::FindByPath("Levels/Level0/Banner/LevelName")->GetComponent<Text>()->text, "LEVEL 1");

  const int taps = Play(59.f);
  ASSERT_FALSE(web->isComplete());
  const int caught = web->counter / 100;
  EXPECT_GE(caught, 6) << taps << " taps";
  EXPECT_LE(caught, taps);
  EXPECT_EQ(UI::FindByPath("HUD/ScorePanel/ScoreCounter")->GetComponent<Text>()->text, std::to_string(web->counter));
  int cocoons = 0;
  for (GameObject* g : Engine::AllObjects()) cocoons += g->name.find("Webbed(Clone)") != std::string::npos;
  EXPECT_EQ(cocoons, caught) << "each catch hangs where it was made";
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), 0);

  Play(1.1f);
  ASSERT_TRUE(web->isComplete());
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_TRUE(Shown("Panels/CompletePanel"));
  EXPECT_EQ(UI::FindByPath("Panels/CompletePanel/Card/Score")->GetComponent<Text>()->text, std::to_string(web->counter));
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), web->counter);
  EXPECT_EQ(Count("level_complete_WebScene0"), 1);
  EXPECT_EQ(Debug::Count("Time has run out!"), 1u);
  const int paid = web->counter;
  Play(1.f);
  EXPECT_EQ(web->counter, paid) << "nothing is caught once the time is up";

  std::string why;
  ASSERT_TRUE(UI::Click("Panels/CompletePanel/Card/Next", &why)) << why;
  EXPECT_EQ(Settings::GetInt(SaveKeys::kWebLevel), 1);
  EXPECT_EQ(Time::timeScale, 1.f);
  EXPECT_EQ(Count("WebSceneNext0"), 1);
  Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Loading");

  // Where the loading screen leads back to: the next level, with its own nest and flies.
  ASSERT_TRUE(SceneManager::LoadNow("WebThrow"));
  Step();
  web = WebThrowerManager::ins.get();
  EXPECT_EQ(web->Levelindex, 1);
  EXPECT_EQ(web->counter, 0);
  EXPECT_TRUE(Shown("Levels/Level1"));
  EXPECT_FALSE(Shown("Levels/Level0"));
  EXPECT_EQ(UI::FindByPath("HUD/TimerPanel/TimeText")->GetComponent<Text>()->text, "00:55");
  EXPECT_EQ(Count("level_start_WebScene1"), 1);
  Play(8.3f);
  const int alive = int(SpawnManager::ins->flies().size());
  EXPECT_LE(alive, 3) << "level 1 keeps at most three flies";
  EXPECT_GE(alive + web->counter / 100, 3) << "tries at 2, 4, 6 and 8 s";
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), paid);
}

}  // namespace

// The shipped fly gallery played headless. A player taps at the flies where they are drawn, a
// little ahead of where they fly, catches them, and sees the level complete when the time is up.
// The taps are written down as an input script, which the program then plays from the same seed:
// the catch is paid as coins, "next" saves the following level, and the analytics events are in
// the save. The following level is then played from where the loading screen leads back.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/analytics/analytics.h"
#include "platform/camera/camera.h"
#include "platform/content/content.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/kit/bullet_status.h"
#include "platform/physics/collider.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui.h"
#include "state/save_keys.h"
#include "support/process.h"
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
    auto build = Content::source()->Prepare("WebThrow", error);
    ASSERT_TRUE(build) << error;
    SceneManager::RegisterBuilder("WebThrow", build);
  }
  void TearDown() override {
    Input::Reset();
    WorldTest::TearDown();
    Save::Close();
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
      if (auto* flight = fly->GetComponent<FlyFlight>())
        p += flight->velocity() * (Vector3::Distance(from, p) / webSpeed);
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

  // Plays `seconds` of frames as the headless runner plays a script of taps (the button down for
  // a frame, then up), tapping at the fly in view every `every` seconds, and writes each tap down
  // as a script line. Returns the number of taps.
  int Play(float seconds, float every = 0.5f) {
    int taps = 0;
    for (int f = 0; f < int(seconds / kFrame + 0.5f); ++f) {
      if (release_) Input::SetMouseButton(0, false);
      Vector2 at;
      if (!release_ && sinceTap_ >= every && Aim(at)) {
        char line[96];
        std::snprintf(line, sizeof line, "at %.6f tap %.3f %.3f\n", elapsed_, double(at.x), double(at.y));
        script += line;
        Input::SetPointer(at);
        Input::SetMouseButton(0, true);
        release_ = true;
        sinceTap_ = 0;
        ++taps;
      } else {
        release_ = false;
      }
      sinceTap_ += kFrame;
      Engine::Frame(kFrame);
      elapsed_ += double(kFrame);
    }
    return taps;
  }
  static bool Shown(const std::string& path) {
    GameObject* g = UI::FindByPath(path);
    return g && g->activeInHierarchy();
  }
  static std::string TextAt(const std::string& path) { return UI::FindByPath(path)->GetComponent<Text>()->text; }

  std::string script = "# a player at the fly gallery\n";

 private:
  double elapsed_ = 0;
  float sinceTap_ = 1e9f;
  bool release_ = false;
};

TEST_F(WebRunTest, APlayerTapsAtTheFliesIsPaidWhenTheTimeIsUpAndGoesOnToTheNextLevel) {
  // As the program starts a scene: a new run with its seed, straight into the gallery.
  Engine::Reset();
  Random::InitState(5);
  Analytics::Configure({});
  ASSERT_TRUE(SceneManager::LoadNow("WebThrow"));
  WebThrowerManager* web = WebThrowerManager::ins.get();
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->Levelindex, 0);
  EXPECT_EQ(TextAt("Levels/Level0/Banner/LevelName"), "LEVEL 1");

  const int taps = Play(59.f);
  ASSERT_FALSE(web->isComplete());
  const int caught = web->counter / 100;
  EXPECT_GE(caught, 6) << taps << " taps";
  EXPECT_LE(caught, taps);
  EXPECT_EQ(TextAt("HUD/ScorePanel/ScoreCounter"), std::to_string(web->counter));
  int cocoons = 0;
  for (GameObject* g : Engine::AllObjects()) cocoons += g->name.find("Webbed(Clone)") != std::string::npos;
  EXPECT_EQ(cocoons, caught) << "each catch hangs where it was made";
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), 0);

  Play(1.2f);
  ASSERT_TRUE(web->isComplete());
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_TRUE(Shown("Panels/CompletePanel"));
  EXPECT_EQ(TextAt("Panels/CompletePanel/Card/Score"), std::to_string(web->counter));
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), web->counter);
  EXPECT_EQ(Debug::Count("Time has run out!"), 1u);
  const int paid = web->counter;
  Play(0.8f);
  EXPECT_EQ(web->counter, paid) << "nothing is caught once the time is up";
  std::string why;
  ASSERT_TRUE(UI::Click("Panels/CompletePanel/Card/Next", &why)) << why;
  script += "at 61.5 click Panels/CompletePanel/Card/Next\n";
  EXPECT_EQ(Settings::GetInt(SaveKeys::kWebLevel), 1);
  EXPECT_EQ(Time::timeScale, 1.f);
  Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Loading");

  // The same taps, as a script for the program itself.
  const std::string dir = testing_support::TempDir();
  std::ofstream(dir + "/taps.txt") << script;
  auto r =
      testing_support::RunProgram({"--headless", "--save-dir", dir + "/save", "--scene", "WebThrow", "--seed", "5",
                                   "--seconds", "61.7", "--input", dir + "/taps.txt", "--dump", dir + "/dump.json"},
                                  dir);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(testing_support::ReadFile(dir + "/save/silkfang.log").find("Time has run out!"), std::string::npos);
  Save::Close();
  ASSERT_TRUE(Save::Open(dir + "/save").ok);
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), paid) << "the same run, tap for tap";
  EXPECT_EQ(Settings::GetInt(SaveKeys::kWebLevel), 1) << "saved by NEXT LEVEL";
  std::vector<std::string> events;
  std::istringstream lines(testing_support::ReadFile(dir + "/save/analytics.jsonl"));
  for (std::string line, error; std::getline(lines, line);) {
    AnalyticsEvent e;
    if (AnalyticsEvent::FromJsonLine(line, e, error)) events.push_back(e.name);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"level_complete_WebScene0", "WebSceneNext0"}))
      << "the level's start was reported before the service was ready, and dropped";
  auto dump = nlohmann::json::parse(testing_support::ReadFile(dir + "/dump.json"));
  EXPECT_EQ(dump["scene"]["name"], "Loading");
  Save::Close();
  Save::OpenInMemory();

  // Where the loading screen leads back to: the saved next level, with its own nest and flies.
  Settings::SetInt(SaveKeys::kWebLevel, 1);
  ASSERT_TRUE(SceneManager::LoadNow("WebThrow"));
  Step();
  web = WebThrowerManager::ins.get();
  EXPECT_EQ(web->Levelindex, 1);
  EXPECT_EQ(web->counter, 0);
  EXPECT_TRUE(Shown("Levels/Level1"));
  EXPECT_FALSE(Shown("Levels/Level0"));
  EXPECT_EQ(TextAt("HUD/TimerPanel/TimeText"), "00:55");
  Play(8.3f);
  const int alive = int(SpawnManager::ins->flies().size());
  EXPECT_LE(alive, 3) << "level 1 keeps at most three flies";
  EXPECT_GE(alive + web->counter / 100, 3) << "tries at 2, 4, 6 and 8 s";
}

}  // namespace

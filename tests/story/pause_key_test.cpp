// Escape (a gamepad's start button arrives as Escape) pauses every scene that is played, and a
// paused world stands still: two state dumps a second apart under the pause panel show every
// object where it was. A second Escape resumes.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "cli/dump.h"
#include "platform/core/time.h"
#include "support/story_scene_fixture.h"

using namespace engine;

namespace {

std::map<std::string, Json> Positions() {
  std::map<std::string, Json> out;
  const Json dump = DumpState();
  for (const Json& o : dump["objects"])
    out[o["path"].get<std::string>() + "#" + o["name"].get<std::string>()] = o["worldPosition"];
  return out;
}

// How many objects moved between two dumps.
int Moved(const std::map<std::string, Json>& a, const std::map<std::string, Json>& b) {
  int n = 0;
  for (const auto& [path, at] : a) {
    auto it = b.find(path);
    n += it == b.end() || it->second != at;
  }
  return n;
}

void PressEscape() {
  Input::SetKey(KeyCode::Escape, true);
  Engine::Frame(1.f / 60.f);
  Input::SetKey(KeyCode::Escape, false);
  Engine::Frame(1.f / 60.f);
}

TEST_F(StorySceneTest, EscapePausesEveryPlayedSceneAndNothingMovesUnderThePausePanel) {
  std::string error;
  for (const char* name : {"Boss Mode", "WebThrow"}) {
    auto build = Content::source()->Prepare(name, error);
    ASSERT_TRUE(build) << error;
    SceneManager::RegisterBuilder(name, build);
  }
  struct Case {
    const char* scene;
    std::function<void()> enter;  // into play, with something on the move
    const char* panel;
  };
  const Case cases[] = {
      {"GamePlay",
       [] {
         OpenQuest(2);
         Play("at 0 axis Vertical 1\n", 2.f);
       },
       "Panels/PausePanel"},
      {"Boss Mode",
       [] {
         ASSERT_TRUE(SceneManager::LoadNow("Boss Mode"));
         Play(
             "at 0.5 click Panels/FireAbilityPanel/NoThanks\n"
             "at 1.0 click Panels/InstructionPanel/StartButton\n"
             "at 1.2 axis Vertical 1\n",
             2.f);
       },
       "Panels/PausePanel"},
      {"WebThrow",
       [] {
         ASSERT_TRUE(SceneManager::LoadNow("WebThrow"));
         Play("", 2.f);
       },
       "Panels/PausePanel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    c.enter();
    ASSERT_EQ(SceneManager::GetActiveScene().name(), c.scene);
    ASSERT_EQ(Time::timeScale, 1.f);
    const auto before = Positions();
    Play("", 1.f);
    ASSERT_GT(Moved(before, Positions()), 0) << "things move while the game is on";

    PressEscape();
    EXPECT_TRUE(Shown(c.panel));
    EXPECT_EQ(Time::timeScale, 0.f);
    const auto paused = Positions();
    Play("", 1.f);
    EXPECT_EQ(Moved(paused, Positions()), 0) << "a second under the pause panel";

    PressEscape();
    EXPECT_FALSE(Shown(c.panel));
    EXPECT_EQ(Time::timeScale, 1.f);
    TouchInput::SetAxis("Vertical", 0.f);
  }
}

}  // namespace

// The menus in the desktop window: a player's mouse clicks, as synthetic events under a virtual
// display, lead from the menu through the skin shop and the loading screen into the story.

#ifdef SILKFANG_HAS_FRONTEND

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/content/content.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/save/save_store.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui.h"
#include "support/process.h"
#include "support/world.h"

using namespace engine;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::RunProgram;
using testing_support::TempDir;

class MenuWindowTest : public testing_support::WorldTest {
 protected:
  void TearDown() override {
    Input::screenSize = {1280, 720};
    WorldTest::TearDown();
  }
  // Where the buttons at `paths` are drawn in a window of w x h: laid out from the menu scene's
  // file, so the taps follow the layout.
  static std::vector<Vector2> Centres(const std::vector<std::string>& paths, int w, int h) {
    Save::OpenInMemory();
    std::string error;
    EXPECT_TRUE(Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) << error;
    auto build = Content::source()->Prepare("MainMenu", error);
    EXPECT_TRUE(build) << error;
    SceneManager::RegisterBuilder("MainMenu", build);
    Input::screenSize = {float(w), float(h)};
    EXPECT_TRUE(SceneManager::LoadNow("MainMenu"));
    std::vector<Vector2> out;
    for (const std::string& p : paths) {
      GameObject* go = UI::FindByPath(p);
      EXPECT_NE(go, nullptr) << p;
      Rect r = go ? go->GetComponent<RectTransform>()->screenRect() : Rect{};
      out.push_back({r.x + r.width / 2, r.y + r.height / 2});
    }
    return out;
  }
  std::string dir = TempDir();
};

TEST_F(MenuWindowTest, MouseClicksLeadThroughTheMenuAndTheShopIntoTheStory) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const int w = 960, h = 540;
  auto at = Centres({"MenuCanvas/MainPanel/PlayButton", "MenuCanvas/ChoosePlayerPnl/Card2",
                     "MenuCanvas/chooseGame/StoryCard", "ShopCanvas/PlayGroup/PlayButton"},
                    w, h);
  std::ofstream script(dir + "/clicks.txt");
  const double times[] = {1.0, 2.0, 3.0, 4.0};
  for (size_t i = 0; i < at.size(); ++i)
    script << "at " << times[i] << " tap " << int(at[i].x) << " " << int(at[i].y) << "\n";
  script.close();
  auto r = RunProgram({"save", "set", "Tutorial", "1", "--save-dir", dir + "/save"}, dir);
  ASSERT_EQ(r.code, 0) << r.err;
  r = RunCommand("xvfb-run",
                 {"-a", "-s", "-screen 0 1280x800x24", SILKFANG_BINARY, "--window",
                  std::to_string(w) + "x" + std::to_string(h), "--scene", "MainMenu", "--seconds", "15.5", "--save-dir",
                  dir + "/save", "--input", dir + "/clicks.txt", "--dump", dir + "/dump.json"},
                 dir, {"ASAN_OPTIONS=detect_leaks=0", "LIBGL_ALWAYS_SOFTWARE=1", "SILKFANG_NO_BROWSER=1"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto dump = nlohmann::json::parse(ReadFile(dir + "/dump.json"));
  EXPECT_EQ(dump["scene"]["name"], "GamePlay") << r.err;
  EXPECT_EQ(dump["settings"]["Player"], 1);
  EXPECT_EQ(dump["settings"]["Mode"], "Story");
}

#endif  // SILKFANG_HAS_FRONTEND

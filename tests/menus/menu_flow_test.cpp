// The whole road through the menus, played by the program itself from a fresh save, pressing the
// buttons by their paths: the start-up screen, the menu, character 2, a mode, coins for a video, a
// skin bought with them, play, the loading screen and the mode's scene.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/process.h"

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;

namespace {

// Walks the dumped objects and returns the first one whose path matches, or a JSON null if there
// is none. Callers therefore test is_object() before reading fields. The dump must have an
// "objects" key, as operator[] on a const json does not add missing ones.
nlohmann::json Find(const nlohmann::json& dump, const std::string& path) {
  for (const auto& o : dump["objects"])
    if (o["path"] == path) return o;
  return nullptr;
}

// Builds the input script, in which only the mode card varies. The start-up screen takes ten
// seconds, so the first click waits until 10.5. The coins go from 0 to 500 with the video and to
// 100 after the 400-coin skin, so the video has to finish before the buy button is pressed.
std::string Script(const std::string& modeCard) {
  return "at 10.5 click MenuCanvas/MainPanel/PlayButton\n"
         "at 11 click MenuCanvas/ChoosePlayerPnl/Card2\n"
         "at 11.5 click MenuCanvas/chooseGame/" +
         modeCard +
         "\n"
         "at 12 click ShopCanvas/NextButton\n"  // Tarantula Frost, 400 coins
         "at 12.5 click ShopCanvas/BuyGroup/CoinsButton\n"
         "at 13 click ShopCanvas/WatchVideoPanel/Box/WatchButton\n"
         "at 13.2 ad finish\n"  // +500 when it closes
         "at 14 click ShopCanvas/BuyGroup/BuyButton\n"
         "at 14.5 click ShopCanvas/BuyPnl/Box/ConfirmButton\n"
         "at 15 click ShopCanvas/PlayGroup/PlayButton\n";
}

}  // namespace

class MenuFlowTest : public ::testing::Test {
 protected:
  // The test framework makes a new fixture for each test, so TempDir runs again and the tests do
  // not share a save.
  std::string dir = TempDir();
  void SetUp() override {
    // Without a finished tutorial, Play would go straight to the loading screen and the later
    // clicks would find no cards. A separate run of the program writes the flag into the save
    // folder that Play uses.
    auto r = RunProgram({"save", "set", "Tutorial", "1", "--save-dir", dir + "/save"}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  // Runs one script without a window for the given seconds and returns the state dumped at the
  // end. The name keeps the script and the dump of one run apart from those of another.
  nlohmann::json Play(const std::string& script, double seconds, const std::string& name) {
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the program reads it.
    std::ofstream(dir + "/" + name + ".txt") << script;
    auto r = RunProgram({"--headless", "--save-dir", dir + "/save", "--seconds", std::to_string(seconds), "--input",
                         dir + "/" + name + ".txt", "--dump", dir + "/" + name + ".json"},
                        dir);
    EXPECT_EQ(r.code, 0) << r.err;
    // An exit code of 0 does not prove that the clicks hit anything, so the error output is
    // searched for the message about an input that did nothing.
    EXPECT_EQ(r.err.find("did nothing"), std::string::npos) << "every click pressed its button:\n" << r.err;
    // With exceptions turned off, a missing or broken dump gives a discarded value, and the
    // caller's is_object() check fails instead of the parser throwing.
    return nlohmann::json::parse(ReadFile(dir + "/" + name + ".json"), nullptr, false);
  }
};

TEST_F(MenuFlowTest, FromTheStartUpScreenThroughTheMenuAndTheShopIntoEachMode) {
  const struct {
    const char* card;
    const char* mode;
    const char* scene;
  } cases[] = {{"StoryCard", "Story", "GamePlay"},
               {"FreeCard", "Free", "GamePlay"},
               {"BossCard", "Boss", "Boss Mode"},
               {"WebCard", "Web", "WebThrow"}};
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    std::filesystem::remove_all(dir + "/save");  // a fresh save for each road
    // Removing the folder also removed the flag stored by SetUp, so it has to be written again.
    auto r = RunProgram({"save", "set", "Tutorial", "1", "--save-dir", dir + "/save"}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    // Past the first quest, which the story plays as its tutorial in any mode.
    r = RunProgram({"save", "set", "currentQuest", "2", "--save-dir", dir + "/save"}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    // Play is pressed at 15 and the loading screen takes about ten seconds, so 26 seconds end
    // shortly after the mode's scene has opened.
    nlohmann::json dump = Play(Script(c.card), 26, "run" + std::to_string(++run));
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(dump["scene"]["name"], c.scene);
    const auto& settings = dump["settings"];
    EXPECT_EQ(settings["Mode"], c.mode);
    // Counted from 0: Card2 is player 1, and one press of NextButton moves from skin 0 to skin 1.
    EXPECT_EQ(settings["Player"], 1);
    EXPECT_EQ(settings["setTexture"], 1);
    EXPECT_EQ(settings["Tarantula Frost"], 1);
    EXPECT_EQ(dump["currency"]["coins"], 100);
    EXPECT_TRUE(Find(dump, "AdsManager").is_object()) << "the start scene's services are kept";
    nlohmann::json analytics = Find(dump, "AnalyticsManager");
    ASSERT_TRUE(analytics.is_object());
    EXPECT_EQ(analytics["components"][0]["isInitialized"], true) << analytics.dump();
    if (std::string(c.scene) == "GamePlay") {
      // The story dresses the chosen character in the bought skin; free mode shows its content.
      nlohmann::json spider = Find(dump, "Characters/Tarantula");
      ASSERT_TRUE(spider.is_object());
      EXPECT_EQ(spider["activeSelf"], true);
      for (const auto& comp : spider["components"])
        if (comp["type"] == "MeshModel") {
          EXPECT_EQ(comp["skin"], 1);
        }
      // Both sides are booleans, so this also requires the content to be off in story mode.
      EXPECT_EQ(Find(dump, "FreeModeContent")["activeSelf"], std::string(c.mode) == "Free");
    }
    // The log lies in the save folder, which is emptied for each case, so the events found here
    // come from this run.
    const std::string events = ReadFile(dir + "/save/analytics.jsonl");
    EXPECT_NE(events.find("\"Player2\""), std::string::npos);
    EXPECT_NE(events.find("\"ShopWatchVideo\""), std::string::npos);
    if (std::string(c.scene) == "GamePlay") {
      EXPECT_NE(events.find("level_start_Jungle2"), std::string::npos) << "the story records its events too";
    }
  }
}

TEST_F(MenuFlowTest, TheSpiderShopAndItsShowroomLeadBackToTheMenu) {
  // One video does not cover the price: the second press of BuyButton brings up the NotEnough box
  // again, and only the third leads to the confirmation. The last click is at 15, and the run to
  // 16 leaves time for the menu to open.
  nlohmann::json dump = Play(
      "at 10.5 click MenuCanvas/MainPanel/ShopButton\n"
      "at 11 click ShopCanvas/NextButton\n"
      "at 11.5 click ShopCanvas/BuyButton\n"
      "at 12 click ShopCanvas/NotEnough/Box/WatchButton\n"
      "at 12.5 click ShopCanvas/BuyButton\n"
      "at 13 click ShopCanvas/NotEnough/Box/WatchButton\n"
      "at 13.5 click ShopCanvas/BuyButton\n"
      "at 14 click ShopCanvas/BuyCanvas/Box/YesButton\n"
      "at 14.5 click ShopCanvas/PlayButton\n"
      "at 15 click ShowroomCanvas/HomeButton\n",
      16, "shop");
  ASSERT_TRUE(dump.is_object());
  EXPECT_EQ(dump["scene"]["name"], "MainMenu");
  EXPECT_EQ(dump["settings"]["Great Tarantula"], 1);
  EXPECT_EQ(dump["settings"]["PlayerIndex"], 1);
  EXPECT_EQ(dump["settings"]["TotalScore"], 0);
  // value() supplies 0 when the save has no coins entry, so an absent entry and an empty balance
  // both pass.
  EXPECT_EQ(dump["currency"].value("coins", 0), 0);
  EXPECT_TRUE(Find(dump, "MenuCanvas/MainPanel").is_object());
}

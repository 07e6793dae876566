// `silkfang analytics`: a save folder's events as a person reads them, and the run options that
// configure the ad network and the analytics check.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/analytics_command.h"
#include "cli/options.h"
#include "support/process.h"

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;

namespace {

struct Result {
  int code;
  std::string out, err;
};
// Calls the command in this process with string streams, so a test can check the exit code, the
// normal output and the error output apart from each other.
Result RunCommand(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = RunAnalyticsCommand(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(AnalyticsCommandTest, PrintsEventsBySessionAndNamesTheLinesItCannotRead) {
  std::string dir = TempDir();
  Result none = RunCommand({"--save-dir", dir});
  EXPECT_EQ(none.code, 0);
  EXPECT_NE(none.out.find("No analytics events recorded"), std::string::npos) << none.out;

  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it. The fourth record stops inside a key and has no newline.
  std::ofstream(dir + "/analytics.jsonl") << R"({"time":1.5,"session":"a","name":"level_start_Jungle4","params":{}})"
                                             "\n"
                                          << R"({"time":2,"session":"a","name":"ShopWatchVideo","params":{"skin":"2"}})"
                                             "\n"
                                          << R"({"time":0.25,"session":"b","name":"Player1","params":{}})"
                                             "\n"
                                          << R"({"time":0.5,"session":"b","na)";  // cut short when the game was killed
  Result r = RunCommand({"--save-dir", dir});
  // One skipped line is enough for exit 1, yet the three good events are still printed and
  // counted.
  EXPECT_EQ(r.code, 1);
  // The whole text is compared, so this pins the layout: one heading for each session, times with
  // three decimals, and parameters as key=value.
  EXPECT_EQ(r.out,
            "session a\n"
            "     1.500  level_start_Jungle4\n"
            "     2.000  ShopWatchVideo  skin=2\n"
            "session b\n"
            "     0.250  Player1\n"
            "3 events in " +
                dir + "/analytics.jsonl\n");
  // Lines are counted from 1, so the cut record is number 4.
  EXPECT_NE(r.err.find("analytics.jsonl:4: skipped: not a JSON object"), std::string::npos) << r.err;

  // Mistakes in the arguments give 2, which keeps them apart from the 1 for a damaged event file.
  Result bad = RunCommand({"--save-dir"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("--save-dir needs a folder"), std::string::npos);
  EXPECT_EQ(RunCommand({"list"}).code, 2);
}

TEST(AnalyticsCommandTest, RunOptionsAreCheckedWhenTheyAreRead) {
  std::string error;
  auto o = ParseOptions(
      {"--headless", "--ads", "autoplay=1", "--ads", "rewarded.fill=0.5", "--analytics", "status=unavailable"}, error);
  ASSERT_TRUE(o) << error;
  // A repeated option adds to the list in the order given; the second --ads does not replace the
  // first.
  EXPECT_EQ(o->adsOverrides, (std::vector<std::string>{"autoplay=1", "rewarded.fill=0.5"}));
  EXPECT_EQ(o->analyticsOverrides, (std::vector<std::string>{"status=unavailable"}));
  auto a = ParseOptions({"analytics", "--save-dir", "/x"}, error);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->mode, RunOptions::Mode::Analytics);

  struct Case {
    std::vector<std::string> args;
    const char* fragment;
  } bad[] = {
      {{"--headless", "--ads"}, "--ads needs a value"},
      {{"--headless", "--ads", "fill=3"}, "--ads fill=3: fill takes a chance from 0 to 1"},
      {{"--headless", "--analytics", "status=sleepy"}, "--analytics status=sleepy: status takes"},
  };
  // The error string is shared by the cases, but each expected fragment is different, so a message
  // left from the case before cannot satisfy the next one.
  for (const Case& c : bad) {
    EXPECT_FALSE(ParseOptions(c.args, error));
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
}

TEST(AnalyticsCommandTest, TheProgramRefusesABadAdsFileAndReportsScriptedAdCommandsWithNothingShown) {
  std::string dir = TempDir();
  std::string content = dir + "/content";
  // The smallest content the program is given here: a scene list with one scene, and that scene
  // without objects.
  std::filesystem::create_directories(content + "/scenes");
  std::ofstream(content + "/scenes.json") << R"({"scenes": ["Empty"]})";
  std::ofstream(content + "/scenes/Empty.json") << R"({"objects": []})";
  std::ofstream(content + "/ads.json") << R"({"fill": 7})";
  auto refused = RunProgram({"--headless", "--content", content, "--save-dir", dir + "/save", "--seconds", "0.1"}, dir);
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("ads.json: fill takes a chance from 0 to 1"), std::string::npos) << refused.err;
  // The bad ads file must stop the program before a save file is created, so a refused start
  // leaves no save.db behind.
  EXPECT_FALSE(std::filesystem::exists(dir + "/save/save.db")) << "refused before the save is touched";

  // Opening the file again truncates it, so the valid setting replaces the refused one and the
  // same folder serves for the second run.
  std::ofstream(content + "/ads.json") << R"({"autoplay": true})";
  // The command is due at 0.1 seconds and the run lasts 0.5, so it is reached. With no ad up it is
  // reported by its script line, and the run still ends with 0.
  std::ofstream(dir + "/ads.txt") << "at 0.1 ad finish\n";
  auto ran = RunProgram({"--headless", "--content", content, "--save-dir", dir + "/save", "--seconds", "0.5", "--input",
                         dir + "/ads.txt", "--analytics", "status=missing"},
                        dir);
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_NE(ran.err.find("input script line 1: ad finish: no ad is shown"), std::string::npos) << ran.err;

  // A second process reads the folder that the run used; finding no events there is a normal
  // answer with exit 0.
  auto listed = RunProgram({"analytics", "--save-dir", dir + "/save"}, dir);
  EXPECT_EQ(listed.code, 0);
  EXPECT_NE(listed.out.find("No analytics events recorded"), std::string::npos) << listed.out;
}

}  // namespace

// The program's command line, input scripts and headless runs, driven as a tester would.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cli/input_script.h"
#include "cli/options.h"
#include "support/process.h"

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;

namespace {
// True for a file or a folder alike. A stat that fails for another reason, such as a parent that
// cannot be entered, also reads as false.
bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}
// The temporary stream is closed at the end of its statement, so the text is on disk before a
// program started on a later line reads it. The write itself is not checked.
std::string WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  return path;
}
}  // namespace

TEST(OptionsTest, BadOptionsSayWhatIsWrong) {
  // Each row pairs a command line with a piece of the message it must cause, so the rest of the
  // wording can change freely. The late screenshots cover three ways to know the end of a run: 9 s
  // against a given 0.5 s, 11 s against the default 10 s, and 3 s against 2 s in a run with a
  // window.
  struct Case {
    std::vector<std::string> args;
    const char* fragment;
  } cases[] = {
      {{"--headless", "--seconds"}, "--seconds needs a value"},
      {{"--headless", "--seconds", "-1"}, "--seconds takes"},
      {{"--headless", "--dt", "0"}, "--dt takes"},
      {{"--headless", "--seed", "x"}, "--seed takes"},
      {{"--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"--headless", "--check-content"}, "separate runs"},
      {{"--render"}, "use it with --headless"},
      {{"--headless", "--screenshot", "1:a.png"}, "add --render"},
      {{"--screenshot", "1:a.jpg"}, "ending in .png"},
      {{"--window", "10x10"}, "--window takes"},
      {{"--headless", "--render", "--seconds", "0.5", "--screenshot", "9:late.png"},
       "--screenshot at 9 s comes after the run ends at 0.5 s"},
      {{"--headless", "--render", "--screenshot", "11:late.png"}, "ends at 10 s (the default --seconds)"},
      {{"--seconds", "2", "--screenshot", "3:late.png"}, "comes after the run ends at 2 s"},
      {{"--check-content", "--no-save"}, "--no-save applies to a run of the game"},
  };
  for (const Case& c : cases) {
    // A fresh string per row, so a message left by the row before cannot satisfy this one.
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, error)) << c.args.back();
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
  std::string error;
  auto o = ParseOptions({"--headless", "--scene", "2", "--seconds", "3", "--dt", "0.05", "--seed", "7"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->mode, RunOptions::Mode::Headless);
  // The scene stays text after parsing, because the option takes either a name or a position in
  // the scene list.
  EXPECT_EQ(o->scene, "2");
  EXPECT_DOUBLE_EQ(o->seconds, 3);
  EXPECT_EQ(o->seed, 7u);
}

TEST(InputScriptTest, ParsesCommandsInTimeOrderAndNamesTheBadLine) {
  std::string error;
  // The comment line and the blank line give no command, which leaves four. Sorted by time they
  // are axis (0), key (1.5), click (1.5) and quit (2), so the axis line moves ahead of the key
  // line written before it.
  auto s = InputScript::Parse(
      "# walk, then eat\n"
      "at 1.5 key down E\n"
      "at 0 axis Horizontal -0.5   # left\n"
      "\n"
      "at 1.5 click HUD/Eat Button\n"
      "at 2 quit\n",
      "walk.txt", error);
  ASSERT_TRUE(s) << error;
  ASSERT_EQ(s->commands.size(), 4u);
  EXPECT_EQ(s->commands[0].words[0], "axis");
  EXPECT_EQ(s->commands[1].words[0], "key") << "same time: file order";
  // The words start at the command, without "at" and the time. An object path may hold spaces, so
  // everything after "click" has to stay one word.
  EXPECT_EQ(s->commands[2].words[1], "HUD/Eat Button");

  struct Case {
    const char* text;
    const char* fragment;
  } bad[] = {
      {"at 1 key down\n", "walk.txt:1: expected \"key down|up KEY\""},
      {"\nat 1 key down Banana\n", "walk.txt:2: unknown key \"Banana\""},
      {"at -1 quit\n", "the time is a number"},
      {"at 1 axis Vertical 3\n", "from -1 to 1"},
      {"at 1 mouse down 7\n", "N 0, 1 or 2"},
      {"at 1 dance\n", "unknown command \"dance\""},
      {"key down E\n", "expected \"at SECONDS COMMAND\""},
  };
  for (const Case& c : bad) {
    EXPECT_FALSE(InputScript::Parse(c.text, "walk.txt", error));
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
}

class ProgramTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each one asks for its own folder and
  // starts without a save.
  std::string dir = TempDir();
};

TEST_F(ProgramTest, HeadlessRunFollowsTheScriptAndDumpsTheState) {
  // The axis is held from 0 to 1 s at speed 4, so the spider should stand at x = 4. The run goes
  // on to 2 s, so a walker that missed the release would be near 8. The one press of E, from 0.5
  // to 0.6 s, accounts for the single snack.
  WriteText(dir + "/walk.txt", "at 0 axis Horizontal 1\nat 0.5 key down E\nat 0.6 key up E\nat 1 axis Horizontal 0\n");
  auto r = RunProgram({"--headless", "--scene", "Sandbox", "--save-dir", dir + "/save", "--seconds", "2", "--input",
                       dir + "/walk.txt", "--dump", dir + "/dump.json"},
                      dir);
  ASSERT_EQ(r.code, 0) << r.err;
  auto dump = nlohmann::json::parse(ReadFile(dir + "/dump.json"));
  EXPECT_EQ(dump["scene"]["name"], "Sandbox");
  EXPECT_EQ(dump["scene"]["position"], 7);
  EXPECT_NEAR(dump["time"].get<double>(), 2.0, 1e-3);
  EXPECT_EQ(dump["timeScale"], 1.0);
  // The checks on the spider sit inside the loop and would pass unseen if no object had that name;
  // this flag makes its absence a failure.
  bool found = false;
  for (auto& o : dump["objects"]) {
    if (o["name"] != "Spider") continue;
    found = true;
    EXPECT_EQ(o["tag"], "Player");
    EXPECT_NEAR(o["worldPosition"][0].get<double>(), 4.0, 0.1) << "one second at 4 units a second";
    EXPECT_EQ(o["path"], "Spider");
    EXPECT_EQ(o["components"][0]["type"], "SandboxWalker");
    EXPECT_EQ(o["components"][0]["snacks"], 1) << "fields by the names the scene files use";
    EXPECT_EQ(o["components"][0]["speed"], 4) << "a field at its default is written too";
    EXPECT_EQ(o["layer"], 0);
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(dump["settings"].is_object());
  EXPECT_TRUE(dump["currency"].is_object());
}

TEST_F(ProgramTest, SameSeedAndScriptGiveTheSameRun) {
  WriteText(dir + "/in.txt", "at 0.2 axis Vertical 1\nat 0.7 axis Vertical 0\n");
  // Both runs use one save folder, so the second starts with whatever the first left there and
  // must still write the same dump, byte for byte.
  for (const char* name : {"a.json", "b.json"})
    ASSERT_EQ(RunProgram({"--headless", "--scene", "Sandbox", "--save-dir", dir + "/save", "--seconds", "1", "--seed",
                          "42", "--input", dir + "/in.txt", "--dump", dir + "/" + name},
                         dir)
                  .code,
              0);
  EXPECT_EQ(ReadFile(dir + "/a.json"), ReadFile(dir + "/b.json"));
}

TEST_F(ProgramTest, RefusedRunsExitWithTwoAndWriteNoSave) {
  WriteText(dir + "/bad.txt", "at 0 key down E\nat 1 jump\n");
  WriteText(dir + "/file", "not a folder");
  struct Case {
    std::vector<std::string> args;
    const char* fragment;
  } cases[] = {
      {{"--headless", "--seconds", "x"}, "--seconds takes"},
      {{"--headless", "--input", dir + "/bad.txt"}, "bad.txt:2: unknown command \"jump\""},
      {{"--headless", "--input", dir + "/missing.txt"}, "cannot read the input script"},
      {{"--headless", "--scene", "Nowhere"}, "no scene named \"Nowhere\""},
      {{"--headless", "--scene", "99"}, "no scene at position 99"},
      {{"--headless", "--content", dir + "/nowhere"}, "cannot be used"},
  };
  for (const Case& c : cases) {
    auto args = c.args;
    // All rows share one save folder that does not exist yet. A refused run that created it would
    // fail its own row and the rows after it.
    args.insert(args.end(), {"--save-dir", dir + "/save"});
    auto r = RunProgram(args, dir);
    EXPECT_EQ(r.code, 2) << c.fragment;
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir + "/save")) << "nothing is written to the save";
  }
  // The save path runs through a regular file, so the folder cannot be made. Only the status and
  // some message are asked for, not the wording.
  auto r = RunProgram({"--headless", "--save-dir", dir + "/file/save"}, dir);
  EXPECT_EQ(r.code, 2);
  EXPECT_FALSE(r.err.empty());
}

TEST_F(ProgramTest, HelpAndVersion) {
  auto help = RunProgram({"--help"}, dir);
  EXPECT_EQ(help.code, 0);
  // Each usage line lists every option its run takes.
  const size_t headless = help.out.find("silkfang --headless");
  const size_t end = help.out.find("silkfang --check-content");
  // Both positions must be found before the text is cut, since substr throws when it starts at
  // npos. The cut also relies on the headless usage coming before the content check: otherwise the
  // unsigned difference wraps and the second piece runs on to the end of the help.
  ASSERT_NE(headless, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string window = help.out.substr(0, headless), offscreen = help.out.substr(headless, end - headless);
  for (const char* option : {"--save-dir", "--no-save", "--content", "--scene", "--seconds", "--seed", "--input",
                             "--dump", "--log", "--verbose", "--screenshot", "--ads", "--analytics", "--window"}) {
    EXPECT_NE(window.find(option), std::string::npos) << option;
    EXPECT_NE(offscreen.find(option), std::string::npos) << option;
  }
  EXPECT_NE(window.find("--fullscreen"), std::string::npos);
  EXPECT_NE(offscreen.find("--dt"), std::string::npos);
  EXPECT_NE(offscreen.find("--render"), std::string::npos);
  auto version = RunProgram({"--version"}, dir);
  EXPECT_EQ(version.code, 0);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(version.out.rfind("silkfang ", 0), 0u);
}

// stderr is for warnings and errors; the whole log is in the save folder, and --verbose echoes it.
TEST_F(ProgramTest, TheDebugLogGoesToTheSaveFolder) {
  auto quiet = RunProgram({"--headless", "--scene", "GamePlay", "--seconds", "1", "--save-dir", dir + "/save"}, dir);
  ASSERT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_NE(ReadFile(dir + "/save/silkfang.log").find("Scene \"GamePlay\" loaded."), std::string::npos);
  // The same save folder is used again on purpose: this run's log takes the place of the first
  // one, which must then be found under the previous name.
  auto verbose =
      RunProgram({"--headless", "--scene", "Sandbox", "--seconds", "1", "--save-dir", dir + "/save", "--verbose"}, dir);
  ASSERT_EQ(verbose.code, 0) << verbose.err;
  EXPECT_NE(verbose.err.find("Scene \"Sandbox\" loaded."), std::string::npos);
  EXPECT_NE(ReadFile(dir + "/save/silkfang.log").find("Scene \"Sandbox\" loaded."), std::string::npos);
  EXPECT_NE(ReadFile(dir + "/save/silkfang.previous.log").find("GamePlay"), std::string::npos)
      << "the run before is kept";
}

#ifdef SILKFANG_HAS_FRONTEND
// Without a display the window does not open invisibly: it says so, touches no save, and fails;
// --headless still runs.
TEST_F(ProgramTest, WithoutADisplayTheWindowSaysSoAndFails) {
  // The driver variable is emptied along with the two display variables, so a driver chosen in the
  // tester's own environment, such as offscreen, does not decide the outcome.
  const std::vector<std::string> noDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="};
  auto r = RunProgram({"--scene", "Sandbox", "--seconds", "0.5", "--save-dir", dir + "/save"}, dir, noDisplay);
  // Status 1, not the 2 that refused options, scripts and scenes give.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot open a window: there is no display"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // This has to come before the headless run below, which is given the same save folder and may
  // create it.
  EXPECT_FALSE(Exists(dir + "/save"));
  EXPECT_EQ(
      RunProgram({"--headless", "--scene", "Sandbox", "--seconds", "0.5", "--save-dir", dir + "/save"}, dir, noDisplay)
          .code,
      0);
}
#endif

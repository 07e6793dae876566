#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <sstream>

#include "support/temp_dir.h"
#include "cli/save_command.h"
#include "platform/save/save_store.h"

namespace fs = std::filesystem;
using engine::Save;
using engine::Settings;

namespace {

struct TempDir : testing_support::ScopedTempDir {
  TempDir() : ScopedTempDir("silkfang-tool") {}
};


struct Result {
  int code;
  std::string out, err;
};

// Runs the tool against FOLDER, unless the arguments name a save folder themselves.
Result Tool(std::vector<std::string> args, const fs::path& folder) {
  if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--save-dir", 0) == 0; })) {
    args.push_back("--save-dir");
    args.push_back(folder.string());
  }
  std::ostringstream out, err;
  const int code = RunSaveCommand(args, out, err);
  return {code, out.str(), err.str()};
}

std::string Joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// One session against one folder, in order. `out` and `err` are regular expressions searched for
// in the output.
TEST(SaveTool, Session) {
  TempDir temp;
  const fs::path folder = temp.path / "saves";
  const std::string dir = folder.string();
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string out, err = "";
  };
  const Step readsWithoutSave[] = {
      {{"list"}, 0, "(^|\n)Music +int +\\(default 1\\)\n", "no save in .*values a new game starts from"},
      {{"list"}, 0, "(^|\n)Mode +string +\\(default \"\"\\)\n"},
      {{"get", "Music"}, 1, "^$", "no save in .*\n.*its default, 1"},
      {{"coins"}, 0, "^$", "no save in"},
      {{"ledger", "coins"}, 0, "^$", "no save in"},
      {{"delete", "Music"}, 0, "^$", "no save in"},
      {{"--help"}, 0, "usage: silkfang save"},
  };
  const Step session[] = {
      {{"set", "Music", "0"}, 0, "^Music = 0 \\(int\\)\n$", "^$"},
      {{"get", "Music"}, 0, "^0\n$"},
      {{"set", "PlayerX", "1.5"}, 0, "\\(float\\)"},
      {{"set", "odd", "1e3"}, 0, "= 1000 \\(float\\)"},
      {{"set", "Mode", "Story"}, 0, "= \"Story\" \\(string\\)"},
      {{"set", "padded", " 5"}, 0, "\\(string\\)"},
      {{"set", "Player", "2", "--type", "string"}, 0, "= \"2\" \\(string\\)", "reads \"Player\" as int"},
      {{"set", "Boss Level Index", "-3"}, 0, "\\(int\\)"},
      {{"get", "Player"}, 0, "^2\n$"},
      {{"get", "nope"}, 1, "^$", "\"nope\" is not stored\n$"},
      {{"get", "AttackCount"}, 1, "^$", "its default, 2"},
      {{"list"}, 0, "(^|\n)Music +int +0\n"},
      {{"list"}, 0, "(^|\n)Mode +string +\"Story\"\n"},
      {{"list"}, 0, "(^|\n)Boss Level Index +int +-3\n"},
      {{"list"}, 0, "(^|\n)AttackCount +int +\\(default 2\\)\n"},
      {{"list"}, 0, "(^|\n)PlayerY +float +\\(default 0\\)\n"},
      {{"add", "coins", "50", "--reason", "item eaten"}, 0, "^coins 50\n$"},
      {{"add", "coins", "-500"}, 0, "^coins -450\n$"},
      {{"add", "gems", "+5"}, 0, "^gems 5\n$"},
      {{"coins"}, 0, "^coins -450\ngems 5\n$"},
      {{"coins", "coins"}, 0, "^-450\n$"},
      {{"coins", "rubies"}, 0, "^0\n$"},
      {{"list"}, 0, "(^|\n)coins +balance +-450\ngems +balance +5\n$"},
      {{"ledger", "coins"},
       0,
       "^#1 \\S+Z coins \\+50 -> 50 t=0\\.000 \"item eaten\"\n#2 \\S+Z coins -500 -> -450 t=0\\.000\n$"},
      {{"ledger"}, 0, "\n#3 .* gems \\+5 -> 5"},
      {{"delete", "Music"}, 0, "deleted Music"},
      {{"get", "Music"}, 1, "^$", "its default, 1"},
      {{"delete", "Music"}, 0, "was not stored"},
      {{"--save-dir=" + dir, "get", "Mode"}, 0, "^Story\n$"},
      {{"--save-dir", dir, "get", "--", "Mode"}, 0, "^Story\n$"},
  };
  auto run = [&](const Step& step) {
    SCOPED_TRACE(Joined(step.args));
    const Result r = Tool(step.args, folder);
    EXPECT_EQ(r.code, step.code) << r.err;
    EXPECT_THAT(r.out, ::testing::ContainsRegex(step.out));
    EXPECT_THAT(r.err, ::testing::ContainsRegex(step.err));
  };
  for (const Step& step : readsWithoutSave) run(step);
  EXPECT_FALSE(fs::exists(folder)) << "reading made a save folder";
  for (const Step& step : session) run(step);

  ASSERT_TRUE(Save::Open(dir).ok);
  EXPECT_EQ(Settings::GetFloat("PlayerX"), 1.5f);
  EXPECT_EQ(Settings::GetString("Player"), "2");
  EXPECT_EQ(Settings::GetString("padded"), " 5");
  EXPECT_EQ(Settings::GetInt("Boss Level Index"), -3);
  EXPECT_FALSE(Settings::HasKey("Music"));
  Save::Close();
}

// Each mistake: exit 2, one line saying what is wrong, and no save (not even a folder) made.
TEST(SaveTool, MistakesWriteNothing) {
  TempDir temp;
  const fs::path folder = temp.path / "saves";
  const fs::path file = temp.path / "file";
  std::ofstream(file) << "not a folder";
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "no command"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
      {{"get"}, "missing arguments; expected: get KEY"},
      {{"get", "a", "b"}, "too many arguments"},
      {{"list", "extra"}, "too many arguments"},
      {{"set", "k"}, "missing arguments"},
      {{"set", "", "1"}, "must not be empty"},
      {{"set", "k", "x", "--type", "int"}, "bad number \"x\""},
      {{"set", "k", "1.5", "--type", "int"}, "bad number"},
      {{"set", "k", "99999999999", "--type", "int"}, "bad number"},
      {{"set", "k", "inf", "--type", "float"}, "bad number"},
      {{"set", "k", "1", "--type", "bool"}, "bad --type \"bool\""},
      {{"set", "k", "1", "--reason", "x"}, "--reason applies only to add"},
      {{"add", "coins"}, "missing arguments"},
      {{"add", "coins", "ten"}, "bad amount \"ten\""},
      {{"add", "coins", "99999999999"}, "bad amount"},
      {{"add", "coins", "+-5"}, "bad amount"},
      {{"set", "k", "99999999999"}, "\"99999999999\" is a whole number outside the int range"},
      {{"set", "k", "-2147483649"}, "outside the int range"},
      {{"set", "k", "1e39"}, "\"1e39\" is outside the float range"},
      {{"add", "coins", "5", "--type", "int"}, "--type applies only to set"},
      {{"coins", "--bogus"}, "unknown option --bogus"},
      {{"get", "k", "--save-dir"}, "--save-dir needs a value"},
      {{"set", "k", "1", "--save-dir", (file / "saves").string()}, "cannot create the save folder"},
      {{"add", "coins", "1", "--save-dir", file.string()}, "is not a folder"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(Joined(args));
    const Result r = Tool(args, folder);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(folder));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path), fs::directory_iterator()), 1);
}

TEST(SaveTool, ReportsAnUnreadableSaveItMovedAside) {
  TempDir temp;
  std::ofstream(temp.path / "save.db") << "garbage, not a database";
  const Result r = Tool({"set", "Music", "0"}, temp.path);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("moved aside to " + (temp.path / "save.db.broken-").string()), std::string::npos) << r.err;
  EXPECT_EQ(Tool({"get", "Music"}, temp.path).out, "0\n");
}

}  // namespace

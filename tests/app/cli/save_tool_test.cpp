/*
 * Runs the save command inside the test process against temporary folders and checks its exit
 * code, both outputs and what is left on disk. Most saves are made through the tool itself; damage
 * and unreadable values are put in with direct SQLite calls or raw bytes. The expected codes are 0
 * for success, 1 when get finds no stored value, 2 for a refused command, and 3 when a read meets
 * damaged or unreadable data. Steps that share a folder depend on the ones before them, so their
 * order matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <sstream>

#include <sqlite3.h>

#include "cli/analytics_command.h"
#include "cli/save_command.h"
#include "platform/save/save_store.h"
#include "support/isolated_fs.h"
#include "support/temp_dir.h"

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
  // Finding the text at position 0 is a prefix test, so it matches both "--save-dir" and
  // "--save-dir=PATH". Such arguments are passed on untouched, which also lets a case end in a
  // bare --save-dir to test the missing value.
  if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--save-dir", 0) == 0; })) {
    args.push_back("--save-dir");
    args.push_back(folder.string());
  }
  std::ostringstream out, err;
  const int code = RunSaveCommand(args, out, err);
  return {code, out.str(), err.str()};
}

std::string ReadFile(const fs::path& p) {
  // Binary mode keeps the bytes as they are on disk, which the before and after comparisons of the
  // database need.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
  // Directory iteration has no fixed order, so two listings can be compared only after sorting.
  std::sort(names.begin(), names.end());
  return names;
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
  // This subfolder is named but not created, so the test can tell whether a command made it.
  const fs::path folder = temp.path / "saves";
  const std::string dir = folder.string();
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string out, err = "";
  };
  // These run before anything is stored. A get without a save exits 1, prints nothing on the
  // normal output and names the default in the error output, while the other reads and the delete
  // exit 0.
  const Step readsWithoutSave[] = {
      {{"list"}, 0, "(^|\n)Music +int +\\(default 1\\)\n", "no save in .*values a new game starts from"},
      {{"list"}, 0, "(^|\n)Mode +string +\\(default \"\"\\)\n"},
      {{"get", "Music"}, 1, "^$", "no save in .*\n.*its default, 1"},
      {{"coins"}, 0, "^$", "no save in"},
      {{"ledger", "coins"}, 0, "^$", "no save in"},
      {{"delete", "Music"}, 0, "^$", "no save in"},
      {{"--help"}, 0, "usage: silkfang save"},
  };
  // Later steps read what earlier ones stored. Without --type the text decides the type: 0 is an
  // int, 1.5 and 1e3 are floats, and " 5" stays a string because of its space. Balances may go
  // below zero: 50 less 500 gives -450. Ledger rows are numbered across currencies, so the first
  // gems row is #3 after two for coins. The pattern (^|\n) ties a row to the start of a line,
  // since ^ alone matches only the start of the whole text.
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
  // EXPECT checks let the session go on after a failed step, and the trace names the arguments of
  // the step that failed.
  auto run = [&](const Step& step) {
    SCOPED_TRACE(Joined(step.args));
    const Result r = Tool(step.args, folder);
    EXPECT_EQ(r.code, step.code) << r.err;
    EXPECT_THAT(r.out, ::testing::ContainsRegex(step.out));
    EXPECT_THAT(r.err, ::testing::ContainsRegex(step.err));
  };
  for (const Step& step : readsWithoutSave) run(step);
  // This has to be checked between the two lists, because the first set of the session creates the
  // folder.
  EXPECT_FALSE(fs::exists(folder)) << "reading made a save folder";
  for (const Step& step : session) run(step);

  // Reads the values back through the game's own save interface, which shows that the tool stored
  // them with the types the game asks for.
  ASSERT_TRUE(Save::Open(dir).ok);
  EXPECT_EQ(Settings::GetFloat("PlayerX"), 1.5f);
  EXPECT_EQ(Settings::GetString("Player"), "2");
  EXPECT_EQ(Settings::GetString("padded"), " 5");
  EXPECT_EQ(Settings::GetInt("Boss Level Index"), -3);
  EXPECT_FALSE(Settings::HasKey("Music"));
  // The open save belongs to the class, not to an object of this test, so it is closed here and
  // not carried into the next one.
  Save::Close();
}

// Each mistake: exit 2, one line saying what is wrong, and no save (not even a folder) made.
TEST(SaveTool, MistakesWriteNothing) {
  TempDir temp;
  const fs::path folder = temp.path / "saves";
  const fs::path file = temp.path / "file";
  // A plain file stands where a folder is expected: one case tries to create a folder beneath it,
  // another names it as the save folder itself.
  std::ofstream(file) << "not a folder";
  // The number cases sit past the limits: -2147483649 is one below the lowest int, and 1e39 is
  // above the largest float, about 3.4e38. A whole number too big for an int is refused even
  // without --type; it does not turn into a float or a string. Two signs, as in "+-5", are no
  // amount.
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
    // Counting newlines holds the message to a single line, so a usage text printed after it would
    // fail the case.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(folder));
  }
  // The one entry left is the plain file made above, so no case created anything beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path), fs::directory_iterator()), 1);
}

// A damaged save does not block a write: the old file is moved aside, the set succeeds with 0, and
// the get that follows reads the value from the new save. Only the start of the new name is
// checked, up to the dash.
TEST(SaveTool, ReportsAnUnreadableSaveItMovedAside) {
  TempDir temp;
  std::ofstream(temp.path / "save.db") << "garbage, not a database";
  const Result r = Tool({"set", "Music", "0"}, temp.path);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("moved aside to " + (temp.path / "save.db.broken-").string()), std::string::npos) << r.err;
  EXPECT_EQ(Tool({"get", "Music"}, temp.path).out, "0\n");
}

// The reading commands on read-only media: they answer, a damaged save included (with what a game
// would keep of it), and nothing in the folder changes. A write is refused in words.
TEST(SaveTool, ReadingCommandsWorkOnReadOnlyMediaAndChangeNothing) {
  TempDir temp;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"set", "Tutorial", "1"}, {"add", "coins", "3000", "--reason", "story"}, {"set", "Mode", "Story"}})
    ASSERT_EQ(Tool(args, temp.path).code, 0);
  // Gives the analytics command an empty event file to read on the read-only mount; it is also
  // part of the listing compared later.
  std::ofstream(temp.path / "analytics.jsonl") << "";

  // The sound pass must come first, because the damage is written into the same save and stays
  // there.
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "sound");
    if (damaged) {
      // Junk over the balances' page: the coins come back from the last row of the ledger.
      sqlite3* db = nullptr;
      sqlite3_open((temp.path / "save.db").c_str(), &db);
      sqlite3_stmt* st = nullptr;
      // SQLite numbers its pages from 1, so the page found here starts at (page - 1) * 4096 in a
      // file with 4096-byte pages; page 3 would start at byte 8192.
      sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'balances'", -1, &st, nullptr);
      ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
      const int64_t page = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
      // The connection is closed before the file is rewritten, so SQLite does not hold it open
      // while its bytes change underneath.
      sqlite3_close(db);
      std::string bytes = ReadFile(temp.path / "save.db");
      // As many bytes go in as come out, 512, so the file keeps its length and the other pages
      // stay where they are.
      bytes.replace(size_t(page - 1) * 4096, 512, std::string(512, '\x5a'));
      std::ofstream(temp.path / "save.db", std::ios::binary) << bytes;
    }
    // Both snapshots are taken after the damage and before the commands run, so a difference later
    // can come only from the commands.
    const std::vector<std::string> listing = Listing(temp.path);
    const std::string bytes = ReadFile(temp.path / "save.db");
    // A failed EXPECT in a child process would not reach the parent's test result, so problems are
    // collected as text and returned. An empty report means that the steps passed.
    const std::string report = testing_support::InChild([&]() -> std::string {
      if (!testing_support::MountReadOnly(temp.str())) return "skip";
      std::string wrong;
      struct Step {
        std::vector<std::string> args;
        int code;
        std::string out;
      };
      // The expected answers are the same in both passes; damage changes only the exit code, from
      // 0 to 3.
      const int damageCode = damaged ? 3 : 0;
      const Step steps[] = {
          {{"list"}, damageCode, "Tutorial              int      1\n"},
          {{"get", "Mode"}, damageCode, "Story\n"},
          {{"coins"}, damageCode, "coins 3000\n"},
          {{"ledger", "coins"}, damageCode, "coins +3000 -> 3000"},
      };
      for (const Step& step : steps) {
        const Result r = Tool(step.args, temp.path);
        if (r.code != step.code || r.out.find(step.out) == std::string::npos)
          wrong += Joined(step.args) + ": exit " + std::to_string(r.code) + "\n" + r.out + r.err;
        if (damaged && r.err.find("what a game keeps of it when it starts") == std::string::npos)
          wrong += Joined(step.args) + " does not say the save is damaged: " + r.err;
      }
      std::ostringstream out, err;
      // Events are kept in a file of their own, so this command must give 0 even when the database
      // is damaged.
      if (RunAnalyticsCommand({"--save-dir", temp.str()}, out, err) != 0) wrong += "analytics: " + err.str();
      const Result write = Tool({"set", "Music", "0"}, temp.path);
      if (write.code != 2 || write.err.find("not writable") == std::string::npos)
        wrong += "a write on read-only media: exit " + std::to_string(write.code) + " " + write.err;
      return wrong;
    });
    // The mount can be refused by the system, which says nothing about the tool, so the test is
    // skipped and not failed.
    if (report == "skip") GTEST_SKIP() << "this machine does not allow a read-only mount in a mount namespace";
    EXPECT_EQ(report, "");
    // Comparing names finds files that were added or removed, such as a journal or a copy moved
    // aside; comparing bytes finds a change within the save.
    EXPECT_EQ(Listing(temp.path), listing);
    EXPECT_EQ(ReadFile(temp.path / "save.db"), bytes);
  }
}

// Values another program left that the game cannot read: shown as stored and named, with status 3
// for the reading commands, and coins are not added to a balance like that.
TEST(SaveTool, ValuesThatCannotBeReadAreShownAndNamed) {
  TempDir temp;
  // Adding coins first creates the save with its tables, which the SQL below relies on, and gives
  // it a balance to overwrite.
  ASSERT_EQ(Tool({"add", "coins", "10"}, temp.path).code, 0);
  sqlite3* db = nullptr;
  sqlite3_open((temp.path / "save.db").c_str(), &db);
  // Two kinds of unreadable value: text where the game reads a number, and a balance of the
  // largest 64-bit integer, far above the int limit of 2147483647.
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO settings VALUES('Tutorial', 0, 'lots'); "
                         "UPDATE balances SET balance = 9223372036854775807",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const Result list = Tool({"list"}, temp.path);
  EXPECT_EQ(list.code, 3);
  EXPECT_THAT(list.out,
              ::testing::ContainsRegex(
                  "(^|\n)Tutorial +int +\\(unreadable: \"lots\" is not a number; the game reads its default, 0\\)\n"));
  EXPECT_THAT(list.out,
              ::testing::ContainsRegex("(^|\n)coins +balance +\\(unreadable: 9223372036854775807 is outside"));
  // The two are the Tutorial setting and the coins balance, so settings and balances are counted
  // together.
  EXPECT_THAT(list.err, ::testing::HasSubstr("2 stored values cannot be read"));
  EXPECT_EQ(Tool({"get", "Tutorial"}, temp.path).code, 3);
  EXPECT_EQ(Tool({"coins", "coins"}, temp.path).code, 3);
  const Result add = Tool({"add", "coins", "1"}, temp.path);
  EXPECT_EQ(add.code, 2);
  EXPECT_THAT(add.err, ::testing::HasSubstr("cannot be read"));
  // The refused add must leave no ledger row. The first row cannot match by accident, since in
  // "+10 ->" a 0 follows the 1.
  EXPECT_EQ(Tool({"ledger"}, temp.path).out.find("+1 ->"), std::string::npos);
}

// A sum past the int range: refused with the numbers, nothing written.
TEST(SaveTool, AnAddPastTheRangeIsRefused) {
  TempDir temp;
  // The largest int is itself accepted, so the balance starts exactly at the limit.
  ASSERT_EQ(Tool({"add", "coins", "2147483647"}, temp.path).code, 0);
  const Result r = Tool({"add", "coins", "2147483647"}, temp.path);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  // The message gives the true sum, 2147483647 twice, and not a value wrapped round to a negative
  // int.
  EXPECT_THAT(r.err, ::testing::HasSubstr("the balance would be 4294967294, past what the save holds"));
  EXPECT_EQ(Tool({"coins", "coins"}, temp.path).out, "2147483647\n");
  // Each ledger row ends in one newline, so a count of 1 means that only the first add was
  // recorded.
  const std::string ledger = Tool({"ledger"}, temp.path).out;
  EXPECT_EQ(std::count(ledger.begin(), ledger.end(), '\n'), 1) << ledger;
}

}  // namespace

/*
 * Exercises the save store from plain reads and writes to full disks, damaged files, killed
 * processes and several writers at once. Settings hold one typed value per key, while currencies
 * keep a balance plus a ledger row per accepted change, so many tests compare the ledger's sum
 * with the balance. The store is global to the process: opening a folder replaces the store open
 * before, and a failed open leaves that one in place. Tests that need a second process fork and
 * talk over pipes. Damage is made by writing bytes or SQL into the file while the store is closed
 * or held by another process.
 */
#include "platform/save/save_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

#include "platform/core/debug.h"
#include "platform/core/time.h"
#include "support/isolated_fs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Can be built without arguments, so a loop over cases can give each one a folder of its own.
struct TempDir : testing_support::ScopedTempDir {
  TempDir() : ScopedTempDir("silkfang-save") {}
};

// Binary mode keeps the bytes exact for comparing whole files. A file that cannot be opened reads
// as an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the content of an existing file in place. The temporary stream closes at the end of the
// statement, so the bytes are out before the next line runs.
void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Sorted because directory order is unspecified; two listings can then be compared directly to
// show that nothing was added, moved or removed.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// SQL straight into a save file, as another program or a broken disk would leave it.
void Sql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // EXPECT rather than ASSERT, so that the message is freed and the connection closed even when
  // the SQL fails.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << "\n" << sql;
  sqlite3_free(error);
  sqlite3_close(db);
}

// Adds up in 64 bits, so that a ledger whose sum leaves the int range shows as a mismatch instead
// of wrapping round.
int64_t LedgerSum(const std::string& currency) {
  int64_t sum = 0;
  for (const LedgerEntry& e : Currency::Ledger(currency)) sum += e.amount;
  return sum;
}

// The same seed gives the same bytes on each run, so a failure over damaged data can be repeated.
// Only the low eight bits of each random number are used.
std::string Junk(size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(bytes, '\0');
  for (char& c : out) c = char(rng());
  return out;
}

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Debug::SetEchoToStderr(false);
    Debug::ClearLines();
    Time::Reset();
    // Starts on an empty store in memory, so a test that needs no file can write at once. Time is
    // reset as well because ledger rows record the game time.
    Save::OpenInMemory();
  }
  void TearDown() override {
    Save::Close();
    Debug::SetEchoToStderr(true);
  }
  // The second Open runs only when the first has failed: the message after an assertion is not
  // evaluated on success. It is there to fetch the error text.
  void Open() { ASSERT_TRUE(Save::Open(dir.str()).ok) << Save::Open(dir.str()).error; }
  // Closing and opening the same folder stands in for ending the game and starting it again: what
  // is read afterwards has to come from the file.
  void Restart() {
    Save::Close();
    Open();
  }
  // Outlives TearDown, so the store is closed before the folder object is destroyed.
  TempDir dir;
};

// The tutorial: open a save folder, write, read back with and without a default, and find it all
// again after a restart.
TEST_F(SaveTest, HelloSaveFolder) {
  Open();
  EXPECT_TRUE(Save::IsOpen());
  EXPECT_EQ(Save::Path(), (dir.path / "save.db").string());

  Settings::SetInt("currentQuest", 3);
  Settings::SetString("Mode", "Story");
  Currency::Add("coins", 200, "quest completed");
  EXPECT_EQ(Settings::GetInt("Music", 1), 1);  // absent: the reader's default

  Restart();
  EXPECT_EQ(Settings::GetInt("currentQuest"), 3);
  EXPECT_EQ(Settings::GetString("Mode"), "Story");
  EXPECT_EQ(Currency::Balance("coins"), 200);

  Save::Close();
  EXPECT_FALSE(Save::IsOpen());
  EXPECT_EQ(Save::Path(), "");
  EXPECT_EQ(Settings::GetInt("currentQuest"), 0);  // closed: an empty store in memory
}

// The stored type decides, not whether the value could be converted: the int 2 does not read as
// 2.0, nor the float 3.25 as 3.
TEST_F(SaveTest, ReadOfAnotherTypeYieldsTheReadersDefault) {
  Settings::SetInt("Player", 2);
  Settings::SetFloat("PlayerX", 3.25f);
  Settings::SetString("Mode", "Boss");
  EXPECT_EQ(Settings::GetString("Player", "none"), "none");
  EXPECT_EQ(Settings::GetFloat("Player", 1.5f), 1.5f);
  EXPECT_EQ(Settings::GetInt("PlayerX", 9), 9);
  EXPECT_EQ(Settings::GetString("PlayerX", "none"), "none");
  EXPECT_EQ(Settings::GetInt("Mode", 7), 7);
  EXPECT_EQ(Settings::GetFloat("Mode", 2.f), 2.f);

  Settings::SetInt("Mode", 1);  // a write replaces the type too
  EXPECT_EQ(Settings::GetString("Mode", "none"), "none");
  EXPECT_EQ(Settings::GetInt("Mode"), 1);
}

// Keys and values are outside input: quotes, SQL, NULs and odd bytes must go through unchanged.
TEST_F(SaveTest, EveryValueSurvivesARestartExactly) {
  Open();
  // The length is given because a plain literal would end at the NUL and leave only "a".
  const std::string nul("a\0b", 3);
  Settings::SetInt("min", INT_MIN);
  Settings::SetInt("max", INT_MAX);
  Settings::SetFloat("tenth", 0.1f);
  // Below the smallest normal float, so it also shows that subnormal values are not flushed to
  // zero.
  Settings::SetFloat("tiny", 1e-38f);
  Settings::SetString("empty", "");
  Settings::SetString("'); DROP TABLE settings; --", "it's \"quoted\"");
  Settings::SetString(nul, nul);
  Settings::SetString("Boss Level Index", "\xF0\x9F\x95\xB7 \xE2\x80\x94 spider");
  // The second write must replace the first, type included, and not leave two entries under one
  // key.
  Settings::SetString("retyped", "was a string");
  Settings::SetInt("retyped", 5);
  // Taken before the restart, so the loop below compares what the game saw with what the file gave
  // back, entry by entry. That relies on All returning a stable order, which is checked to be by
  // key.
  const std::vector<Settings::Entry> before = Settings::All();

  Restart();
  const std::vector<Settings::Entry> after = Settings::All();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].key, before[i].key);
    EXPECT_EQ(after[i].type, before[i].type) << after[i].key;
    EXPECT_EQ(after[i].value, before[i].value) << after[i].key;
  }
  EXPECT_TRUE(std::is_sorted(after.begin(), after.end(), [](auto& a, auto& b) { return a.key < b.key; }));
  EXPECT_EQ(Settings::GetInt("min"), INT_MIN);
  EXPECT_EQ(Settings::GetFloat("tenth"), 0.1f);
  EXPECT_EQ(Settings::GetFloat("tiny"), 1e-38f);
  EXPECT_EQ(Settings::GetString(nul), nul);
  EXPECT_EQ(Settings::GetString("'); DROP TABLE settings; --"), "it's \"quoted\"");
  EXPECT_EQ(Settings::GetInt("retyped"), 5);
  // A key that holds an empty string is still present; it must not be taken for a missing one.
  EXPECT_TRUE(Settings::HasKey("empty"));
}

TEST_F(SaveTest, DeletesPersistAndLeaveBalancesAlone) {
  Open();
  Settings::SetInt("a", 1);
  Settings::SetInt("b", 2);
  Settings::SetInt("c", 3);
  Currency::Add("coins", 50);
  Settings::DeleteKey("b");
  // Deleting a key that does not exist has to do nothing, without disturbing the keys around it.
  Settings::DeleteKey("never stored");
  EXPECT_FALSE(Settings::HasKey("b"));
  Restart();
  EXPECT_TRUE(Settings::HasKey("a"));
  EXPECT_FALSE(Settings::HasKey("b"));
  // Clears the settings only; the 50 coins must still be there after the next restart.
  Settings::DeleteAll();
  Restart();
  EXPECT_TRUE(Settings::All().empty());
  EXPECT_EQ(Currency::Balance("coins"), 50);
}

TEST_F(SaveTest, LedgerRecordsEveryChange) {
  Open();
  // Set by hand so that the rows carry known game times. Both values are exact in binary, so they
  // can be compared for equality after going through the file.
  Time::time = 12.5;
  EXPECT_EQ(Currency::Add("coins", 50, "item eaten"), 50);
  Time::time = 20.25;
  EXPECT_EQ(Currency::Add("coins", -500, "revive"), -450);  // negative balances are the caller's business
  EXPECT_EQ(Currency::Add("gems", 5), 5);
  Restart();

  const std::vector<LedgerEntry> coins = Currency::Ledger("coins");
  ASSERT_EQ(coins.size(), 2u);
  EXPECT_EQ(coins[0].currency, "coins");
  EXPECT_EQ(coins[0].amount, 50);
  EXPECT_EQ(coins[0].balanceAfter, 50);
  EXPECT_EQ(coins[0].gameTime, 12.5);
  EXPECT_EQ(coins[0].reason, "item eaten");
  EXPECT_EQ(coins[1].amount, -500);
  EXPECT_EQ(coins[1].balanceAfter, -450);
  EXPECT_EQ(coins[1].gameTime, 20.25);
  EXPECT_EQ(coins[1].reason, "revive");
  // The time of day is in UTC with milliseconds and a fixed width. The digits themselves depend on
  // the clock, so only the shape is checked.
  EXPECT_THAT(coins[0].wallTime,
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}Z"));

  const std::vector<LedgerEntry> all = Currency::Ledger();
  ASSERT_EQ(all.size(), 3u);
  // Ids grow in the order of the changes across all currencies, so they can order the whole ledger
  // and not just one currency's part.
  EXPECT_LT(all[0].id, all[1].id);
  EXPECT_LT(all[1].id, all[2].id);
  EXPECT_EQ(all[2].currency, "gems");

  const std::vector<LedgerEntry> last = Currency::Ledger("", 2);  // the most recent two, oldest first
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].id, all[1].id);
  EXPECT_EQ(last[1].id, all[2].id);

  EXPECT_EQ(Currency::Balances(), (std::vector<std::pair<std::string, int>>{{"coins", -450}, {"gems", 5}}));
  EXPECT_EQ(Currency::Balance("never touched"), 0);
}

// A sum past what the save holds is refused as a whole: no balance is cut down to fit, and no
// ledger row is written for it.
TEST_F(SaveTest, AddPastTheIntRangeIsRefused) {
  // Start is the balance before the add and expected the one after it; a refused add leaves
  // expected equal to start.
  struct Case {
    int start, amount, expected;
    bool refused;
  };
  const Case cases[] = {
      {INT_MAX - 1, 5, INT_MAX - 1, true},
      {INT_MIN + 1, -5, INT_MIN + 1, true},
      {INT_MAX, INT_MIN, -1, false},
      {INT_MIN, INT_MAX, -1, false},
      {-2000000000, -2000000000, -2000000000, true},
      {INT_MAX - 5, 5, INT_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.amount));
    // A new store for each case, so the ledger holds just the row for the starting balance plus,
    // if accepted, the one for the change: one row or two. Adding INT_MIN to INT_MAX is accepted,
    // since 2147483647 - 2147483648 = -1 fits.
    Save::OpenInMemory();
    Debug::ClearLines();
    Currency::Add("coins", c.start);
    const CurrencyChange change = Currency::Change("coins", c.amount);
    EXPECT_EQ(change.outcome, c.refused ? CurrencyChange::Outcome::Refused : CurrencyChange::Outcome::Saved);
    EXPECT_EQ(change.balance, c.expected);
    EXPECT_EQ(Currency::Balance("coins"), c.expected);
    EXPECT_EQ(Currency::Ledger("coins").size(), c.refused ? 1u : 2u);
    EXPECT_EQ(LedgerSum("coins"), c.expected);
    EXPECT_EQ(Debug::Contains("past what the save holds"), c.refused);
  }
}

// Values another program wrote that are not what their type says: each is reported when the save
// opens, reads as the reader's default, and a balance like that takes no adds.
TEST_F(SaveTest, StoredValuesThatCannotBeReadAreReportedAndReadAsDefaults) {
  // Each row plants one bad value with SQL and gives the exact words the store must use for it.
  struct Case {
    const char* name;
    const char* sql;
    const char* key;  // a setting, or empty for the "coins" balance
    const char* problem;
  };
  const Case cases[] = {
      {"an int past the int range", "INSERT INTO settings VALUES('currentQuest', 0, 9223372036854775807)",
       "currentQuest", "9223372036854775807 is outside the int range"},
      {"an int stored as a huge real", "INSERT INTO settings VALUES('currentQuest', 0, 1e300)", "currentQuest",
       "1e+300 is outside the int range"},
      {"an int stored as text", "INSERT INTO settings VALUES('Tutorial', 0, 'lots')", "Tutorial",
       "\"lots\" is not a number"},
      {"a float past the float range", "INSERT INTO settings VALUES('PlayerX', 1, 1e300)", "PlayerX",
       "1e+300 is outside the float range"},
      {"a balance past the int range", "INSERT INTO balances VALUES('coins', 9223372036854775807)", "",
       "9223372036854775807 is outside the int range"},
      {"a balance stored as text", "INSERT INTO balances VALUES('coins', 'lots')", "", "\"lots\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    // Opened and closed once so that the store makes its own tables; the SQL can then insert into
    // them.
    ASSERT_TRUE(Save::Open(folder.str()).ok);
    Save::Close();
    Sql(folder.path / "save.db", c.sql);
    Debug::ClearLines();

    const SaveOpenResult opened = Save::Open(folder.str());
    ASSERT_TRUE(opened.ok) << opened.error;
    ASSERT_EQ(opened.problems.size(), 1u);
    EXPECT_THAT(opened.problems[0], ::testing::HasSubstr(c.problem));
    EXPECT_TRUE(Debug::Contains(c.problem)) << "the log names it";
    // A case with a key is about a setting, one without is about the coins balance.
    if (*c.key) {
      EXPECT_THAT(opened.problems[0], ::testing::HasSubstr(c.key));
      EXPECT_EQ(Settings::GetInt(c.key, 42), 42);
      EXPECT_EQ(Settings::GetFloat(c.key, 4.5f), 4.5f);
      ASSERT_EQ(Settings::All().size(), 1u);
      // The entry carries the bare problem, while the message from opening also names the key,
      // hence the substring checks above and the equality here.
      EXPECT_EQ(Settings::All()[0].problem, c.problem);
    } else {
      EXPECT_EQ(Currency::Balance("coins"), 0);
      // The real balance is unknown, so an add has nothing to build on. It is refused and must
      // leave no ledger row, although the balance reads as 0.
      EXPECT_EQ(Currency::Change("coins", 50).outcome, CurrencyChange::Outcome::Refused);
      EXPECT_TRUE(Currency::Ledger("coins").empty());
      ASSERT_EQ(Currency::All().size(), 1u);
      EXPECT_EQ(Currency::All()[0].problem, c.problem);
    }
    Save::Close();
  }
}

// Files with nothing of this game's in them, and no backup beside them.
TEST_F(SaveTest, UnreadableSaveIsMovedAsideAndTheGameStartsFresh) {
  // Builds a database in a scratch folder and returns its bytes. It is closed before the read so
  // that SQLite has written everything out; the scratch folder ends with the lambda.
  auto sqliteFile = [](const char* sql) {
    TempDir scratch;
    const std::string path = (scratch.path / "other.db").string();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ReadFile(path);
  };
  std::mt19937 rng(7);
  std::string noise(8192, '\0');
  for (char& c : noise) c = char(rng());

  const std::pair<const char*, std::function<std::string()>> cases[] = {
      {"random bytes", [&] { return noise; }},
      {"text file", [] { return std::string("coins = 1000000\n"); }},
      {"one byte", [] { return std::string("S"); }},
      {"another program's database", [&] { return sqliteFile("CREATE TABLE notes(x); INSERT INTO notes VALUES(1);"); }},
      {"this game's tables, unknown version",
       [&] {
         // The table names match this game's, but the version does not, so the names alone must
         // not be enough for the store to accept the file.
         return sqliteFile(
             "CREATE TABLE settings(key, type, value); CREATE TABLE balances(currency, balance);"
             "CREATE TABLE ledger(id); PRAGMA user_version = 9;");
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    TempDir folder;
    const fs::path file = folder.path / "save.db";
    // Kept in memory so that the moved file can be compared byte for byte: moving aside must not
    // alter the player's data.
    const std::string original = make();
    WriteFile(file, original);
    Debug::ClearLines();

    const SaveOpenResult opened = Save::Open(folder.str());
    ASSERT_TRUE(opened.ok) << opened.error;
    ASSERT_FALSE(opened.movedAsideTo.empty());
    EXPECT_EQ(fs::path(opened.movedAsideTo).parent_path(), folder.path);
    // The name ends in a group of eight digits and one of six. The dots are in brackets because a
    // bare dot would match any character.
    EXPECT_THAT(fs::path(opened.movedAsideTo).filename().string(),
                ::testing::MatchesRegex("save[.]db[.]broken-[0-9]{8}-[0-9]{6}"))
        << opened.movedAsideTo;
    EXPECT_EQ(ReadFile(opened.movedAsideTo), original);
    // Both paths must be in the same line; two separate lines with one path each do not count.
    bool named = false;
    for (const LogLine& line : Debug::Lines())
      named = named || (line.text.find(file.string()) != std::string::npos &&
                        line.text.find(opened.movedAsideTo) != std::string::npos);
    EXPECT_TRUE(named) << "one log line names the save and where it went";

    EXPECT_TRUE(Settings::All().empty());
    EXPECT_TRUE(Currency::Balances().empty());
    // A write followed by a reopen shows that the replacement is a working save, which is not
    // moved aside in its turn.
    Settings::SetInt("Music", 0);
    Save::Close();
    const SaveOpenResult reopened = Save::Open(folder.str());
    EXPECT_TRUE(reopened.ok && reopened.movedAsideTo.empty()) << "the fresh save is a good one";
    EXPECT_EQ(Settings::GetInt("Music", 1), 0);
    Save::Close();
  }
}

TEST_F(SaveTest, UnusableFolderCreatesNothing) {
  // A regular file where a folder is expected: nothing can be created below it, and it must keep
  // its content.
  WriteFile(dir.path / "file", "not a folder");
  const std::pair<const char*, fs::path> cases[] = {
      {"a folder inside a regular file", dir.path / "file" / "saves"},
      {"a regular file", dir.path / "file"},
      {"no folder at all", fs::path()},
  };
  // Goes into the store in memory from SetUp. Each failed open has to leave that store in use, so
  // the value must still be readable after every case.
  Settings::SetInt("kept", 1);
  const std::vector<std::string> before = Listing(dir.path);
  for (const auto& [name, folder] : cases) {
    SCOPED_TRACE(name);
    const SaveOpenResult opened = Save::Open(folder.string());
    EXPECT_FALSE(opened.ok);
    EXPECT_FALSE(opened.error.empty());
    EXPECT_EQ(Listing(dir.path), before);
    EXPECT_EQ(ReadFile(dir.path / "file"), "not a folder");
    EXPECT_EQ(Settings::GetInt("kept"), 1) << "the store open before stays in place";
  }
}

// The file vanishing under a running game: the game carries on with what it wrote, and the log
// says so once, not once per write.
TEST_F(SaveTest, RemovedSaveFileKeepsValuesInMemory) {
  Open();
  Settings::SetInt("Music", 0);
  // On POSIX a removed file lives on for a process that has it open, so writes to it can still
  // succeed. The store has to notice that the path is gone. The -wal and -shm files belong to
  // SQLite's write-ahead log.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(Save::Path() + suffix);
  // Cleared after the removal, so the count below covers just the five changes that follow: they
  // share one error line between them.
  Debug::ClearLines();

  Settings::SetInt("Music", 1);
  Settings::SetString("Mode", "Web");
  EXPECT_EQ(Currency::Add("coins", 100), 100);
  Settings::DeleteKey("Music");
  Settings::SetInt("Music", 1);

  EXPECT_EQ(Settings::GetInt("Music"), 1);
  EXPECT_EQ(Settings::GetString("Mode"), "Web");
  EXPECT_EQ(Currency::Balance("coins"), 100);
  size_t errors = 0;
  for (const LogLine& line : Debug::Lines()) errors += line.level == LogLevel::Error;
  EXPECT_EQ(errors, 1u);
  EXPECT_TRUE(Debug::Contains(Save::Path()));
}

// A full disk (a small tmpfs where the machine allows one, else a file size limit): every write
// fails inside SQLite, the game keeps going on what it holds in memory, the log has one error for
// the whole run of failures, and once there is room again the next write saves all of it.
TEST_F(SaveTest, FullDiskKeepsProgressInMemoryAndSavesItOnceThereIsRoom) {
  const std::string disk = (dir.path / "disk").string();
  fs::create_directory(disk);
  // Signal handling and file size limits apply to a whole process, so they are changed inside
  // InChild. The body gathers its failures as text and returns them; an empty report means
  // success.
  const std::string report = testing_support::InChild([&]() -> std::string {
    // By default this signal ends the process that writes past the size limit. Ignored, the write
    // fails with an error instead, which SQLite can report.
    signal(SIGXFSZ, SIG_IGN);
    const bool tmpfs = testing_support::MountSmallDisk(disk, 256 * 1024);
    const std::string save = disk + "/save";
    if (!Save::Open(save).ok) return "cannot open the save";
    Settings::SetInt("before", 1);
    Currency::Add("coins", 10, "before");
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The limit as it was, kept for putting it back. Only the soft limit is lowered, since a
    // process without privileges cannot raise its hard limit again.
    const rlimit unlimited = limit;
    if (tmpfs) {
      testing_support::FillUp(disk + "/filler");
    } else {
      // Nothing may grow past its current end: the next write-ahead frame cannot be appended.
      limit.rlim_cur = rlim_t(fs::file_size(save + "/save.db-wal"));
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "cannot set a file size limit";
    }
    Debug::ClearLines();
    std::string wrong;
    // Each round overwrites one setting and adds one coin. Only the last value of Mode needs
    // saving, but all 20 adds need their ledger rows, so 1 + 20 = 21 changes are unsaved, and the
    // balance is 10 + 20 = 30.
    for (int i = 0; i < 20; ++i) {
      Settings::SetString("Mode", "Web" + std::to_string(i));
      if (Currency::Change("coins", 1, "while full").outcome != CurrencyChange::Outcome::Unsaved)
        wrong += "an add on a full disk was not reported as unsaved\n";
    }
    size_t errors = 0;
    for (const LogLine& line : Debug::Lines()) errors += line.level == LogLevel::Error;
    const SaveStatus full = Save::Status();
    if (errors != 1) wrong += std::to_string(errors) + " error lines, not 1\n";
    if (full.saving || full.unsaved != 21)
      wrong += "status: saving " + std::to_string(full.saving) + ", unsaved " + std::to_string(full.unsaved) + "\n";
    if (full.reason != "the disk is full" && full.reason != "the save file is at the size limit")
      wrong += "reason: " + full.reason + "\n";
    if (Settings::GetString("Mode") != "Web19" || Currency::Balance("coins") != 30) wrong += "values lost in memory\n";
    // Flush must report failure while there is no room, so that a caller is not told that the
    // progress is on disk.
    if (Save::Flush()) wrong += "a flush on a full disk said it saved\n";

    if (tmpfs) fs::remove(disk + "/filler");
    else setrlimit(RLIMIT_FSIZE, &unlimited);
    // This single write has to carry the whole backlog with it, which is why nothing may be
    // unsaved right after it.
    Settings::SetInt("after", 1);
    if (!Save::Status().saving || Save::Status().unsaved != 0) wrong += "the write after the disk had room failed\n";
    if (!Debug::Contains("works again")) wrong += "the log does not say writing works again\n";
    Save::Close();
    // Reads from the disk again, so the checks below cannot be met by values still in memory. The
    // ledger needs 21 rows: the one from before and the 20 made while full.
    if (!Save::Open(save).ok) return wrong + "cannot open the save again";
    if (Settings::GetInt("before") != 1 || Settings::GetInt("after") != 1 || Settings::GetString("Mode") != "Web19")
      wrong += "settings were not saved\n";
    if (Currency::Balance("coins") != 30 || LedgerSum("coins") != 30 || Currency::Ledger("coins").size() != 21)
      wrong += "coins: balance " + std::to_string(Currency::Balance("coins")) + ", ledger sum " +
               std::to_string(LedgerSum("coins")) + "\n";
    if (Currency::Ledger("coins").back().reason != "while full") wrong += "the ledger lost the reasons\n";
    Save::Close();
    return wrong;
  });
  EXPECT_EQ(report, "");
}

// A save of some size: 22 settings with the finished tutorial, and 3000 coins earned in 1500 adds
// (about 100 KB, most of it ledger pages).
void MakeLivedInSave(const std::string& folder) {
  // The save is left open on return. A caller that wants to touch the file must close it first.
  ASSERT_TRUE(Save::Open(folder).ok);
  Settings::SetInt("Tutorial", 1);
  Settings::SetInt("currentQuest", 7);
  // Each value is 40 copies of one letter, from a to t, so the length alone tells whether a
  // setting came back.
  for (int i = 0; i < 20; ++i) Settings::SetString("skin " + std::to_string(i), std::string(40, 'a' + char(i)));
  for (int i = 0; i < 1500; ++i) Currency::Add("coins", 2, "story");
}

// The pages that hold TABLE's rows, from SQLite's own page map.
std::vector<int64_t> LeafPages(const fs::path& file, const char* table) {
  // Stays empty when SQLite was built without the dbstat table, as the query then cannot be
  // prepared; the caller decides what to do about that.
  std::vector<int64_t> pages;
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY pageno", -1, &st,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) pages.push_back(sqlite3_column_int64(st, 0));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return pages;
}

// 1 KB of junk over one page of one table: the file fails its check, and the game keeps everything
// the damage spared, says what it kept, and the ledger sums to the balance again.
TEST_F(SaveTest, DamagedSaveKeepsWhatTheDamageSpared) {
  // Each case names the table to damage and what must survive. In the last one the settings come
  // from the backup while the newer ledger still comes from the damaged file.
  struct Case {
    const char* table;
    bool backup;  // a backup from before the last 100 adds is beside the save
    bool settingsKept;
    bool ledgerComplete;
    const char* reported;
  };
  const Case cases[] = {
      {"ledger", false, true, false, "the ledger up to #"},
      {"balances", false, true, true, "the balances came from the last rows of their ledger"},
      {"settings", false, false, true, "lost every setting"},
      {"settings", true, true, true, "the settings came from the backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("junk in a page of ") + c.table + (c.backup ? ", with a backup" : ""));
    TempDir folder;
    MakeLivedInSave(folder.str());
    if (c.backup) {
      // The backup is made before the 100 extra adds, so a store that took everything from it
      // would show a balance 100 too low.
      ASSERT_TRUE(Save::Backup().ok);
      for (int i = 0; i < 100; ++i) Currency::Add("coins", 1, "after the backup");
    }
    const int balance = Currency::Balance("coins");
    Save::Close();
    const fs::path file = folder.path / "save.db";
    std::vector<int64_t> pages = LeafPages(file, c.table);
    if (pages.empty()) GTEST_SKIP() << "this SQLite has no dbstat table to find pages with";
    std::string bytes = ReadFile(file);
    // SQLite numbers pages from 1, so with 4096-byte pages page 12 starts at 11 * 4096 = 45056.
    // The middle leaf is hit, and replacing 1024 bytes by as many keeps the file's size and all
    // later pages in place.
    bytes.replace(size_t(pages[pages.size() / 2] - 1) * 4096, 1024, Junk(1024, 3));
    WriteFile(file, bytes);
    Debug::ClearLines();

    const SaveOpenResult opened = Save::Open(folder.str());
    ASSERT_TRUE(opened.ok) << opened.error;
    ASSERT_FALSE(opened.movedAsideTo.empty());
    EXPECT_EQ(ReadFile(opened.movedAsideTo), bytes) << "the damaged file is kept as it was";
    EXPECT_THAT(opened.recovered, ::testing::HasSubstr(c.reported));
    EXPECT_TRUE(Debug::Contains(opened.recovered)) << "the log says what was kept and lost";
    EXPECT_EQ(Settings::GetInt("Tutorial"), c.settingsKept ? 1 : 0);
    EXPECT_EQ(Settings::GetInt("currentQuest"), c.settingsKept ? 7 : 0);
    EXPECT_EQ(Settings::GetString("skin 19").size(), c.settingsKept ? 40u : 0u);
    // The balance must hold in all cases, also when ledger rows are gone; a closing row then makes
    // up the difference, so that the sum still agrees.
    EXPECT_EQ(Currency::Balance("coins"), balance);
    EXPECT_EQ(LedgerSum("coins"), balance);
    const std::vector<LedgerEntry> ledger = Currency::Ledger("coins");
    // The closing row is last exactly when history was lost. It also counts as a row, yet the
    // damaged ledger must still be shorter than 1500.
    EXPECT_EQ(ledger.back().reason == "history lost in a damaged save", !c.ledgerComplete);
    if (c.ledgerComplete) {
      // 1500 adds from the story, plus the 100 made after the backup where there is one.
      EXPECT_EQ(ledger.size(), c.backup ? 1600u : 1500u);
    } else {
      EXPECT_LT(ledger.size(), 1500u);
    }

    // The repaired save has to take a write and open again without another repair.
    Currency::Add("coins", 5);
    Save::Close();
    const SaveOpenResult again = Save::Open(folder.str());
    EXPECT_TRUE(again.ok && again.movedAsideTo.empty()) << "the new save is a sound one";
    EXPECT_EQ(Currency::Balance("coins"), balance + 5);
    Save::Close();
  }
}

// Nothing of the file can be read: the backup of the last scene load comes back, and only what was
// written after it is lost.
TEST_F(SaveTest, SaveThatCannotBeReadComesBackFromTheBackup) {
  Open();
  Settings::SetInt("Tutorial", 1);
  Currency::Add("coins", 3000, "story");
  const SaveBackupResult first = Save::Backup();
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_FALSE(first.skipped);
  EXPECT_GT(first.bytes, 0u);
  EXPECT_EQ(first.path, (dir.path / "save.db.backup").string());
  // With no change since the first backup a second call does no work, which keeps repeated calls
  // cheap.
  EXPECT_TRUE(Save::Backup().skipped) << "nothing changed since";
  // These two changes exist only in the save itself, so they mark what must be missing once the
  // backup is used.
  Settings::SetInt("currentQuest", 9);
  Currency::Add("coins", 50, "after the backup");
  Save::Close();
  // The whole file is replaced with junk, so no table can be salvaged from it and the backup is
  // the only source.
  WriteFile(dir.path / "save.db", Junk(8192, 11));
  Debug::ClearLines();

  const SaveOpenResult opened = Save::Open(dir.str());
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_FALSE(opened.movedAsideTo.empty());
  EXPECT_THAT(opened.recovered, ::testing::HasSubstr("came from the backup of"));
  EXPECT_EQ(Settings::GetInt("Tutorial"), 1);
  // The lost quest must be absent, not present with a value of 0, and the coins go back to the
  // 3000 of the backup.
  EXPECT_FALSE(Settings::HasKey("currentQuest"));
  EXPECT_EQ(Currency::Balance("coins"), 3000);
  EXPECT_EQ(LedgerSum("coins"), 3000);
}

// Writers in three processes add to one balance at once; none works on a copy of it, so every
// acknowledged add is in the balance and the ledger, and the long-running one sees the others'.
TEST_F(SaveTest, ProcessesAddingAtOnceLoseNoCoins) {
  constexpr int kAdds = 2000;
  // The go pipe holds the children back until the parent is ready; the done pipe brings back their
  // counts.
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  std::vector<pid_t> children;
  for (int k = 0; k < 2; ++k) {
    // Forked before the parent opens the save, because an SQLite connection must not be carried
    // across a fork.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      char c;
      // Blocks until a byte arrives. Each child takes one, so the two bytes the parent writes
      // release both.
      if (read(go[0], &c, 1) != 1 || !Save::Open(dir.str()).ok) _exit(1);
      int acked = 0;
      for (int i = 0; i < kAdds; ++i)
        acked += Currency::Change("coins", 1, "child").outcome == CurrencyChange::Outcome::Saved;
      Save::Close();
      // A write this small to a pipe is atomic, so the counts of the two children cannot be mixed
      // up.
      if (write(done[1], &acked, sizeof acked) != sizeof acked) _exit(2);
      // Leaves without running destructors or the test framework's shutdown, which belong to the
      // parent; the folder is still in use there.
      _exit(0);
    }
    children.push_back(pid);
  }
  Open();
  // An add of 0 still writes a ledger row, which is the 1 in the row count below. It also has the
  // save in place before the children are released.
  Currency::Add("coins", 0, "start");
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  int mine = 0;
  for (int i = 0; i < kAdds / 4; ++i)
    mine += Currency::Change("coins", 3, "parent").outcome == CurrencyChange::Outcome::Saved;
  int acked = 0;
  // The counts may arrive in either order, as only their sum matters.
  for (size_t k = 0; k < children.size(); ++k) {
    int n = 0;
    ASSERT_EQ(read(done[0], &n, sizeof n), ssize_t(sizeof n));
    acked += n;
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  EXPECT_EQ(acked, 2 * kAdds);
  EXPECT_EQ(mine, kAdds / 4);
  // Two children with 2000 adds of 1 and the parent with 500 adds of 3 give 4000 + 1500 = 5500
  // coins, in 1 + 4000 + 500 = 4501 ledger rows.
  const int expected = acked + 3 * mine;
  EXPECT_EQ(Currency::Balance("coins"), expected) << "the running writer reads the stored balance again";
  EXPECT_EQ(LedgerSum("coins"), expected);
  EXPECT_EQ(Currency::Ledger("coins").size(), size_t(1 + 2 * kAdds + kAdds / 4));
  Restart();
  EXPECT_EQ(Currency::Balance("coins"), expected);
}

// One game at a time: a second one is told which process has the save, while the save tool (no
// lock) and a read-only copy may still open it.
TEST_F(SaveTest, ASecondGameOnTheSaveIsRefused) {
  int ready[2], quit[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(quit), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child plays the first game: it takes the lock, reports how that went, and then waits
    // with the save open until told to quit.
    const bool ok = Save::Open(dir.str(), {.lock = true}).ok;
    Settings::SetInt("first game", 1);
    char c = ok ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1 || read(quit[0], &c, 1) != 1) _exit(1);
    _exit(0);
  }
  char c = 0;
  // Waiting for the answer makes sure that the lock is held before the parent tries for it.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  // Written to the parent's store in memory, to show that the refused open does not replace it.
  Settings::SetInt("kept", 1);
  const SaveOpenResult second = Save::Open(dir.str(), {.lock = true});
  EXPECT_FALSE(second.ok);
  EXPECT_TRUE(second.busy);
  EXPECT_THAT(second.error, ::testing::HasSubstr("another game (process " + std::to_string(pid) + ")"));
  EXPECT_EQ(Settings::GetInt("kept"), 1) << "the store open before stays in place";
  ASSERT_TRUE(Save::Open(dir.str()).ok) << "the save tool may write beside a game";
  Currency::Add("coins", 5, "tool");
  // The child's setting is visible here although the child has neither closed the save nor ended.
  ASSERT_TRUE(Save::OpenReadOnly(dir.str()).ok);
  EXPECT_EQ(Settings::GetInt("first game"), 1);

  // Nor may the tool salvage a save a game has open: the file stays where the game has it.
  Save::Close();
  const fs::path wal = dir.path / "save.db-wal";
  // Both files are kept because the child still has the save open; the good bytes go back once the
  // check is done.
  const std::string sound = ReadFile(dir.path / "save.db"), soundWal = ReadFile(wal);
  WriteFile(dir.path / "save.db", Junk(8192, 17));
  // The log is spoiled too, as SQLite prefers a page found there to the one in the main file and
  // could otherwise still read sound data.
  WriteFile(wal, Junk(soundWal.size(), 19));
  const SaveOpenResult salvage = Save::Open(dir.str());
  EXPECT_FALSE(salvage.ok);
  EXPECT_THAT(salvage.error, ::testing::HasSubstr("cannot be read"));
  EXPECT_THAT(salvage.error, ::testing::HasSubstr("another game (process " + std::to_string(pid) + ")"));
  EXPECT_EQ(Listing(dir.path).size(), 4u) << "save.db, -wal, -shm and the lock, nothing moved";
  // Written back into the same files, not into new ones, so the child's open handles see the good
  // content again.
  WriteFile(dir.path / "save.db", sound);
  WriteFile(wal, soundWal);

  ASSERT_EQ(write(quit[1], "q", 1), 1);
  // Waits until the child has really ended. It leaves without closing the store, so the next open
  // shows that the end of the process alone releases the lock.
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(Save::Open(dir.str(), {.lock = true}).ok) << "the lock goes with the process that held it";
  EXPECT_TRUE(Save::Open(dir.str(), {.lock = true}).ok) << "opening again in the same game keeps the lock";
  // The tool's coins have come through the junk, the restore and the reopens.
  EXPECT_EQ(Currency::Balance("coins"), 5);
}

// A read-only copy reads everything and writes nothing: not the file, not the folder, not even for
// a damaged save, which it reads as far as it can and leaves where it is.
TEST_F(SaveTest, ReadOnlyCopyChangesNothing) {
  MakeLivedInSave(dir.str());
  Save::Close();
  const fs::path file = dir.path / "save.db";
  std::string bytes = ReadFile(file);
  // The sound pass comes first because the second pass damages the same file, and bytes always
  // holds what the file should contain at the end of the pass.
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "sound");
    if (damaged) {
      // Overwrites the start of the fourth ledger leaf, counting pages from 1 as before; the other
      // tables stay intact, so the settings and the balance must still read.
      bytes.replace(size_t(LeafPages(file, "ledger").at(3) - 1) * 4096, 1024, Junk(1024, 5));
      WriteFile(file, bytes);
    }
    const std::vector<std::string> listing = Listing(dir.path);
    const SaveOpenResult opened = Save::OpenReadOnly(dir.str());
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_TRUE(opened.movedAsideTo.empty());
    // A recovery report is expected exactly when the file was damaged.
    EXPECT_EQ(opened.recovered.empty(), !damaged);
    EXPECT_TRUE(Save::IsReadOnly());
    EXPECT_TRUE(Save::Status().readOnly);
    EXPECT_FALSE(Save::Status().saving);
    EXPECT_EQ(Settings::GetInt("Tutorial"), 1);
    EXPECT_EQ(Currency::Balance("coins"), 3000);
    EXPECT_EQ(Currency::Ledger("coins").size() == 1500, !damaged);
    // A read-only store still accepts writes in memory, so 3000 + 7 = 3007 is visible until it
    // closes, while the file keeps its bytes.
    Settings::SetInt("Tutorial", 0);
    Currency::Add("coins", 7);
    EXPECT_EQ(Settings::GetInt("Tutorial"), 0) << "writes change the copy";
    EXPECT_EQ(Currency::Balance("coins"), 3007);
    Save::Close();
    // Also shows that no lock, log or moved-aside file was left in the folder.
    EXPECT_EQ(Listing(dir.path), listing);
    EXPECT_EQ(ReadFile(file), bytes);
  }
}

// A child writes a stream of settings and coin adds and reports each one after the call returns;
// it is killed mid-stream. Every reported write must be in the file.
TEST_F(SaveTest, KillKeepsEveryAcknowledgedWrite) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipeFds[0]);
    if (!Save::Open(dir.str()).ok) _exit(1);
    for (int i = 0;; ++i) {
      Settings::SetInt("key" + std::to_string(i), i);
      Currency::Add("coins", i % 7 + 1, "kill test");
      // Sent only after both calls have returned, so a number in the pipe stands for a setting and
      // an add that the store has acknowledged.
      if (write(pipeFds[1], &i, sizeof i) != sizeof i) _exit(2);
    }
  }
  // The parent must drop its own copy of the write end. Otherwise the pipe would not reach its end
  // when the child dies, and the loop that drains it would wait for ever.
  close(pipeFds[1]);
  int last = -1, acked = 0, got = 0;
  while (acked < 300 && read(pipeFds[0], &got, sizeof got) == sizeof got) last = got, ++acked;
  kill(pid, SIGKILL);
  while (read(pipeFds[0], &got, sizeof got) == sizeof got) last = got;  // acks already in the pipe
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The child's loop has no normal end, so an ordinary exit means that it failed to open the save
  // or to report.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own before the kill";
  // Numbers start at 0, so 300 reports make the last one at least 299.
  ASSERT_GE(last, 299);

  Open();
  // The default of -1 cannot be a stored value, so a missing key is told apart from the key that
  // holds 0.
  for (int i = 0; i <= last; ++i) ASSERT_EQ(Settings::GetInt("key" + std::to_string(i), -1), i) << i;
  int64_t acknowledged = 0;
  for (int i = 0; i <= last; ++i) acknowledged += i % 7 + 1;
  const int balance = Currency::Balance("coins");
  // The child may have committed one more add without living to report it, so two balances are
  // right. With last = 299 the reported adds come to 42 * 28 + 21 = 1197, and the next one, 300 %
  // 7 + 1 = 7, would make it 1204.
  EXPECT_TRUE(balance == acknowledged || balance == acknowledged + (last + 1) % 7 + 1) << balance;
  int64_t ledgerSum = 0;
  for (const LedgerEntry& e : Currency::Ledger("coins")) ledgerSum += e.amount;
  EXPECT_EQ(ledgerSum, balance) << "balance and ledger rows commit together";
}

TEST(SaveDefaultDir, FollowsTheEnvironment) {
  // Copies the value, because the pointer from getenv may stop being valid once setenv changes the
  // variable. No value means that the variable was not set.
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const std::optional<std::string> xdg = saved("XDG_DATA_HOME"), home = saved("HOME");
  struct Case {
    // A null pointer stands for a variable that is unset.
    const char* xdg;
    const char* expected;
  };
  const Case cases[] = {
      {"/data", "/data/silkfang"},
      {nullptr, "/home/spider/.local/share/silkfang"},
      {"", "/home/spider/.local/share/silkfang"},
      {"relative/dir", "/home/spider/.local/share/silkfang"},  // must be absolute to count
  };
  // A fixed home folder keeps the expected paths the same on any machine.
  setenv("HOME", "/home/spider", 1);
  for (const Case& c : cases) {
    if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1);
    else unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Save::DefaultDir(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
  // Puts the environment back for whatever runs later in this process. A variable that was unset
  // is removed again, not set to an empty text.
  auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else unsetenv(name);
  };
  restore("XDG_DATA_HOME", xdg);
  restore("HOME", home);
}

}  // namespace

#include "support/temp_dir.h"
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
#include <optional>
#include <random>
#include <gmock/gmock.h>
#include <sstream>

#include "platform/core/debug.h"
#include "platform/core/time.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

struct TempDir : testing_support::ScopedTempDir {
  TempDir() : ScopedTempDir("silkfang-save") {}
};


std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Debug::SetEchoToStderr(false);
    Debug::ClearLines();
    Time::Reset();
    Save::OpenInMemory();
  }
  void TearDown() override {
    Save::Close();
    Debug::SetEchoToStderr(true);
  }
  void Open() { ASSERT_TRUE(Save::Open(dir.str()).ok) << Save::Open(dir.str()).error; }
  void Restart() {
    Save::Close();
    Open();
  }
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
  const std::string nul("a\0b", 3);
  Settings::SetInt("min", INT_MIN);
  Settings::SetInt("max", INT_MAX);
  Settings::SetFloat("tenth", 0.1f);
  Settings::SetFloat("tiny", 1e-38f);
  Settings::SetString("empty", "");
  Settings::SetString("'); DROP TABLE settings; --", "it's \"quoted\"");
  Settings::SetString(nul, nul);
  Settings::SetString("Boss Level Index", "\xF0\x9F\x95\xB7 \xE2\x80\x94 spider");
  Settings::SetString("retyped", "was a string");
  Settings::SetInt("retyped", 5);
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
  EXPECT_TRUE(Settings::HasKey("empty"));
}

TEST_F(SaveTest, DeletesPersistAndLeaveBalancesAlone) {
  Open();
  Settings::SetInt("a", 1);
  Settings::SetInt("b", 2);
  Settings::SetInt("c", 3);
  Currency::Add("coins", 50);
  Settings::DeleteKey("b");
  Settings::DeleteKey("never stored");
  EXPECT_FALSE(Settings::HasKey("b"));
  Restart();
  EXPECT_TRUE(Settings::HasKey("a"));
  EXPECT_FALSE(Settings::HasKey("b"));
  Settings::DeleteAll();
  Restart();
  EXPECT_TRUE(Settings::All().empty());
  EXPECT_EQ(Currency::Balance("coins"), 50);
}

TEST_F(SaveTest, LedgerRecordsEveryChange) {
  Open();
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
  EXPECT_THAT(coins[0].wallTime,
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}Z"));

  const std::vector<LedgerEntry> all = Currency::Ledger();
  ASSERT_EQ(all.size(), 3u);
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

TEST_F(SaveTest, AddClampsAtTheIntRange) {
  struct Case {
    int start, amount, expected;
    bool clamped;
  };
  const Case cases[] = {
      {INT_MAX - 1, 5, INT_MAX, true}, {INT_MIN + 1, -5, INT_MIN, true},          {INT_MAX, INT_MIN, -1, false},
      {INT_MIN, INT_MAX, -1, false},   {-2000000000, -2000000000, INT_MIN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.amount));
    Save::OpenInMemory();
    Debug::ClearLines();
    Currency::Add("coins", c.start);
    EXPECT_EQ(Currency::Add("coins", c.amount), c.expected);
    EXPECT_EQ(Currency::Ledger("coins").back().amount, int(int64_t(c.expected) - c.start));
    EXPECT_EQ(Debug::Contains("int range"), c.clamped);
  }
}

TEST_F(SaveTest, UnreadableSaveIsMovedAsideAndTheGameStartsFresh) {
  auto truncatedSave = [] {
    TempDir scratch;
    EXPECT_TRUE(Save::Open(scratch.str()).ok);
    for (int i = 0; i < 300; ++i) Settings::SetString("key" + std::to_string(i), std::string(100, 'x'));
    Currency::Add("coins", 1000);
    Save::Close();
    std::string bytes = ReadFile(scratch.path / "save.db");
    return bytes.substr(0, bytes.size() / 2);
  };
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
      {"truncated save", truncatedSave},
      {"another program's database", [&] { return sqliteFile("CREATE TABLE notes(x); INSERT INTO notes VALUES(1);"); }},
      {"this game's tables, unknown version",
       [&] {
         return sqliteFile(
             "CREATE TABLE settings(key, type, value); CREATE TABLE balances(currency, balance);"
             "CREATE TABLE ledger(id); PRAGMA user_version = 9;");
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    TempDir folder;
    const fs::path file = folder.path / "save.db";
    const std::string original = make();
    WriteFile(file, original);
    Debug::ClearLines();

    const SaveOpenResult opened = Save::Open(folder.str());
    ASSERT_TRUE(opened.ok) << opened.error;
    ASSERT_FALSE(opened.movedAsideTo.empty());
    EXPECT_EQ(fs::path(opened.movedAsideTo).parent_path(), folder.path);
    EXPECT_THAT(fs::path(opened.movedAsideTo).filename().string(),
                ::testing::MatchesRegex("save[.]db[.]broken-[0-9]{8}-[0-9]{6}"))
        << opened.movedAsideTo;
    EXPECT_EQ(ReadFile(opened.movedAsideTo), original);
    bool named = false;
    for (const LogLine& line : Debug::Lines())
      named = named || (line.text.find(file.string()) != std::string::npos &&
                        line.text.find(opened.movedAsideTo) != std::string::npos);
    EXPECT_TRUE(named) << "one log line names the save and where it went";

    EXPECT_TRUE(Settings::All().empty());
    EXPECT_TRUE(Currency::Balances().empty());
    Settings::SetInt("Music", 0);
    Save::Close();
    const SaveOpenResult reopened = Save::Open(folder.str());
    EXPECT_TRUE(reopened.ok && reopened.movedAsideTo.empty()) << "the fresh save is a good one";
    EXPECT_EQ(Settings::GetInt("Music", 1), 0);
    Save::Close();
  }
}

TEST_F(SaveTest, UnusableFolderCreatesNothing) {
  WriteFile(dir.path / "file", "not a folder");
  const std::pair<const char*, fs::path> cases[] = {
      {"a folder inside a regular file", dir.path / "file" / "saves"},
      {"a regular file", dir.path / "file"},
      {"no folder at all", fs::path()},
  };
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
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(Save::Path() + suffix);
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

// A full disk, made by a file size limit in a child process: the write fails inside SQLite, the
// value stays in memory, and the log has one error line for the whole run of failures.
TEST_F(SaveTest, FullDiskKeepsValuesInMemory) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    if (!Save::Open(dir.str()).ok) _exit(10);
    Settings::SetInt("before", 1);
    // Nothing may grow past its current end: the next write-ahead frame cannot be appended.
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(fs::file_size(Save::Path() + "-wal"));
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(11);
    Debug::ClearLines();
    for (int i = 0; i < 20; ++i) {
      Settings::SetString("Mode", "Web" + std::to_string(i));
      Currency::Add("coins", 1);
    }
    size_t errors = 0;
    for (const LogLine& line : Debug::Lines()) errors += line.level == LogLevel::Error;
    const bool kept = Settings::GetString("Mode") == "Web19" && Currency::Balance("coins") == 20;
    const bool notWritten = Currency::Ledger("coins").empty();
    _exit(errors == 1 && kept && notWritten ? 0 : 20 + int(std::min<size_t>(errors, 9)));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child crashed";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10/11: set-up failed; 2N: N error lines, or a value lost";
  Open();
  EXPECT_EQ(Settings::GetInt("before"), 1);
  EXPECT_FALSE(Settings::HasKey("Mode"));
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
      if (write(pipeFds[1], &i, sizeof i) != sizeof i) _exit(2);
    }
  }
  close(pipeFds[1]);
  int last = -1, acked = 0, got = 0;
  while (acked < 300 && read(pipeFds[0], &got, sizeof got) == sizeof got) last = got, ++acked;
  kill(pid, SIGKILL);
  while (read(pipeFds[0], &got, sizeof got) == sizeof got) last = got;  // acks already in the pipe
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own before the kill";
  ASSERT_GE(last, 299);

  Open();
  for (int i = 0; i <= last; ++i) ASSERT_EQ(Settings::GetInt("key" + std::to_string(i), -1), i) << i;
  int64_t acknowledged = 0;
  for (int i = 0; i <= last; ++i) acknowledged += i % 7 + 1;
  const int balance = Currency::Balance("coins");
  EXPECT_TRUE(balance == acknowledged || balance == acknowledged + (last + 1) % 7 + 1) << balance;
  int64_t ledgerSum = 0;
  for (const LedgerEntry& e : Currency::Ledger("coins")) ledgerSum += e.amount;
  EXPECT_EQ(ledgerSum, balance) << "balance and ledger rows commit together";
}

TEST(SaveDefaultDir, FollowsTheEnvironment) {
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const std::optional<std::string> xdg = saved("XDG_DATA_HOME"), home = saved("HOME");
  struct Case {
    const char* xdg;
    const char* expected;
  };
  const Case cases[] = {
      {"/data", "/data/silkfang"},
      {nullptr, "/home/spider/.local/share/silkfang"},
      {"", "/home/spider/.local/share/silkfang"},
      {"relative/dir", "/home/spider/.local/share/silkfang"},  // must be absolute to count
  };
  setenv("HOME", "/home/spider", 1);
  for (const Case& c : cases) {
    if (c.xdg)
      setenv("XDG_DATA_HOME", c.xdg, 1);
    else
      unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Save::DefaultDir(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
  auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v)
      setenv(name, v->c_str(), 1);
    else
      unsetenv(name);
  };
  restore("XDG_DATA_HOME", xdg);
  restore("HOME", home);
}

}  // namespace

// The save under the real program: games and the save tool as separate processes on one save,
// the way a player (or an impatient one, with kill -9) meets them.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#ifdef SILKFANG_HAS_FRONTEND
#include <stb_image.h>
#endif

#include "platform/core/debug.h"
#include "platform/save/save_store.h"
#include "support/isolated_fs.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using engine::Currency;
using engine::Save;
using testing_support::RunProgram;

namespace {

struct TempDir : testing_support::ScopedTempDir {
  TempDir() : ScopedTempDir("silkfang-saves") {}
};

// Quest 0 of the story: walk through its three insects eating (+150), then its pay (+200) after
// the celebration.
constexpr const char* kQuestScript =
    "at 0.2 axis Vertical 1\n"
    "at 0.2 key down E\n"
    "at 3.4 axis Vertical 0\n"
    "at 3.4 key up E\n";

// The built program, started in the background.
class Background {
 public:
  Background(const std::vector<std::string>& args, const std::string& logDir) {
    std::vector<std::string> all{SILKFANG_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    const std::string err = logDir + "/background-stderr.txt";
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, SILKFANG_BINARY, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Background() { Kill(SIGKILL); }
  pid_t pid() const { return pid_; }
  // Waits for it to end; its exit status, or 128 + the signal that ended it.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int Kill(int signal) {
    if (pid_ > 0) kill(pid_, signal);
    return Wait();
  }

 private:
  pid_t pid_ = -1;
};

// True once some process holds the save's game lock (or false after `seconds`).
bool WaitForLock(const std::string& saveDir, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    const int fd = ::open((saveDir + "/save.lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
      close(fd);
      if (!free) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class SaveProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(work + "/quest.txt") << kQuestScript;
    ASSERT_EQ(Tool({"set", "Tutorial", "1"}).code, 0);
  }
  testing_support::ProgramResult Tool(std::vector<std::string> args, const std::string& dir = "") {
    args.insert(args.begin(), "save");
    args.insert(args.end(), {"--save-dir", dir.empty() ? save : dir});
    return RunProgram(args, work);
  }
  std::vector<std::string> Quest(const std::string& dir = "") const {
    return {"--headless",        "--scene",    "GamePlay",
            "--seconds",         "9",          "--input",
            work + "/quest.txt", "--save-dir", dir.empty() ? save : dir};
  }
  TempDir temp;
  std::string work = temp.str();
  std::string save = work + "/save";
};

// One game per save. The second is refused and says how to go on; with --no-save it plays from
// the save and writes nothing; the save tool still writes beside the running game.
TEST_F(SaveProgramTest, ASecondGameIsRefusedButTheToolMayWrite) {
  Background first({"--headless", "--scene", "Sandbox", "--seconds", "100000", "--save-dir", save}, work);
  ASSERT_TRUE(WaitForLock(save, 20)) << "the first game never took the save";

  const auto second = RunProgram({"--headless", "--scene", "Sandbox", "--seconds", "0.5", "--save-dir", save}, work);
  EXPECT_EQ(second.code, 2);
  EXPECT_THAT(second.err, ::testing::HasSubstr("another game (process " + std::to_string(first.pid()) +
                                               ") is using the save in " + save));
  EXPECT_THAT(second.err, ::testing::HasSubstr("--no-save"));

  const auto add = Tool({"add", "coins", "5", "--reason", "beside a game"});
  EXPECT_EQ(add.code, 0) << add.err;
  EXPECT_EQ(add.out, "coins 5\n");

  const auto unsaved = RunProgram({"--headless", "--scene", "GamePlay", "--seconds", "9", "--input",
                                   work + "/quest.txt", "--save-dir", save, "--no-save", "--dump", work + "/dump.json"},
                                  work);
  EXPECT_EQ(unsaved.code, 0) << unsaved.err;
  EXPECT_THAT(testing_support::ReadFile(work + "/dump.json"), ::testing::HasSubstr("\"coins\": 355"))
      << "it played from the save";
  EXPECT_EQ(Tool({"coins", "coins"}).out, "5\n") << "and wrote nothing to it";

  EXPECT_EQ(first.Kill(SIGTERM), 128 + SIGTERM);
  const auto after = RunProgram(Quest(), work);
  EXPECT_EQ(after.code, 0) << after.err;
  EXPECT_EQ(Tool({"coins", "coins"}).out, "355\n");
}

// A full disk, on a small tmpfs: the tool's writes fail with status 3 and say why, the game plays
// on, tells the player, and ends with status 1, and nothing saved before is lost. Once there is
// room, the next run saves as usual.
TEST_F(SaveProgramTest, AFullDiskIsReportedAndLosesNothingAlreadySaved) {
  const std::string disk = work + "/disk";
  fs::create_directory(disk);
  const std::string shot = work + "/notice.png";
  const std::string report = testing_support::InChild([&]() -> std::string {
    if (!testing_support::MountSmallDisk(disk, 256 * 1024)) return "skip";
    const std::string s = disk + "/save";
    std::string wrong;
    auto expect = [&](bool ok, const std::string& what, const testing_support::ProgramResult& r) {
      if (!ok) wrong += what + ": exit " + std::to_string(r.code) + "\nout: " + r.out + "\nerr: " + r.err + "\n";
    };
    auto r = Tool({"set", "Tutorial", "1"}, s);
    expect(r.code == 0, "set before", r);
    r = Tool({"add", "coins", "10"}, s);
    expect(r.code == 0, "add before", r);
    testing_support::FillUp(disk + "/filler");

    r = Tool({"add", "coins", "20"}, s);
    expect(r.code == 3 && r.out.empty() && r.err.find("the disk is full") != std::string::npos, "add on a full disk",
           r);
    r = Tool({"set", "Music", "0"}, s);
    expect(r.code == 3 && r.err.find("the disk is full") != std::string::npos, "set on a full disk", r);
    r = RunProgram(Quest(s), work);
    expect(r.code == 1 && r.err.find("progress is not being saved: the disk is full") != std::string::npos,
           "a quest on a full disk", r);
    std::vector<std::string> render = Quest(s);
    render.insert(render.end(), {"--render", "--window", "640x360", "--screenshot", "8:" + shot});
    r = RunProgram(render, work, {"ASAN_OPTIONS=detect_leaks=0", "SDL_VIDEODRIVER=offscreen"});
    expect(r.code == 1, "a drawn quest on a full disk", r);

    r = Tool({"coins"}, s);
    expect(r.code == 0 && r.out == "coins 10\n", "coins after", r);
    r = Tool({"get", "Tutorial"}, s);
    expect(r.code == 0 && r.out == "1\n", "settings after", r);
    fs::remove(disk + "/filler");
    r = RunProgram(Quest(s), work);
    expect(r.code == 0, "a quest with room", r);
    r = Tool({"coins"}, s);
    expect(r.out == "coins 360\n", "coins after the quest with room", r);
    return wrong;
  });
  if (report == "skip") GTEST_SKIP() << "this machine does not allow a tmpfs in a mount namespace";
  EXPECT_EQ(report, "");
#ifdef SILKFANG_HAS_FRONTEND
  // The player's notice: a red bar across the top middle of the picture.
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(px) << "no screenshot";
  const unsigned char* p = px + (size_t(12) * size_t(w) + size_t(w / 2)) * 3;
  EXPECT_TRUE(p[0] > 130 && p[1] < 70 && p[2] < 70) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
  stbi_image_free(px);
#endif
}

// kill -9 at random moments while a game plays and the save tool adds beside it, 50 times: the
// save always opens as it is, the ledger sums to the balance, and every add the tool acknowledged
// is in it.
TEST_F(SaveProgramTest, KilledGamesLoseNoAcknowledgedAdd) {
  using Clock = std::chrono::steady_clock;
  // How long an uninterrupted run takes here, so the kills land anywhere in one.
  const auto start = Clock::now();
  ASSERT_EQ(RunProgram(Quest(), work).code, 0);
  const double runSeconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::mt19937 rng(13);
  std::set<std::string> acknowledged;
  std::mutex mutex;
  int kills = 0;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::atomic<bool> stop{false};
    auto adder = [&](int id) {
      for (int i = 0; !stop; ++i) {
        const std::string reason = "tool " + std::to_string(round) + "." + std::to_string(id) + "." + std::to_string(i);
        const std::string dir = save;
        std::vector<std::string> args{"save", "add", "coins", "1", "--reason", reason, "--save-dir", dir};
        const auto r = RunProgram(args, work + "/" + std::to_string(id));
        if (r.code == 0) {
          std::lock_guard lock(mutex);
          acknowledged.insert(reason);
        }
      }
    };
    fs::create_directories(work + "/0");
    fs::create_directories(work + "/1");
    std::thread a(adder, 0), b(adder, 1);
    Background game(Quest(), work);
    std::this_thread::sleep_for(
        std::chrono::duration<double>(std::uniform_real_distribution<double>(0.0, runSeconds * 1.2)(rng)));
    kills += game.Kill(SIGKILL) == 128 + SIGKILL;
    stop = true;
    a.join();
    b.join();

    // Read as the save tool reads it right after a crash: without repairing anything.
    const engine::SaveOpenResult opened = Save::OpenReadOnly(save);
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_EQ(opened.recovered, "");
    EXPECT_TRUE(opened.problems.empty());
    int64_t sum = 0;
    std::set<std::string> reasons;
    for (const engine::LedgerEntry& e : Currency::Ledger("coins")) {
      sum += e.amount;
      reasons.insert(e.reason);
    }
    EXPECT_EQ(sum, Currency::Balance("coins"));
    for (const std::string& r : acknowledged) EXPECT_TRUE(reasons.count(r)) << r << " was acknowledged but is lost";
    Save::Close();
    if (HasFailure()) break;
  }
  RecordProperty("kills", kills);
  RecordProperty("acknowledged", int(acknowledged.size()));
  EXPECT_GT(kills, 10) << "most rounds should end in a kill, not a finished run";
  const engine::SaveOpenResult opened = Save::Open(save, {.lock = true});
  EXPECT_TRUE(opened.ok && opened.movedAsideTo.empty()) << opened.error;
  Save::Close();
  EXPECT_GT(acknowledged.size(), 50u);
  for (const auto& e : fs::directory_iterator(save))
    EXPECT_EQ(e.path().filename().string().find(".broken-"), std::string::npos) << "a save was found damaged";
}

}  // namespace

#pragma once
// The save file under the store: its tables, the checks a file must pass, opening it for writing
// or as a copy in memory, the lock a game holds, and what is done with a file that fails. Internal
// to the save area; only its .cpp files include it.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/save/save_salvage.h"
#include "platform/save/save_store.h"
#include "platform/save/sqlite_util.h"

namespace engine::savefile {

namespace fs = std::filesystem;
using sqlite::Db;
using sqlite::Stmt;

inline constexpr int kSchemaVersion = 1;
inline constexpr int kBusyTimeoutMs = 2000;
inline constexpr const char* kFileName = "save.db";
inline constexpr const char* kBackupName = "save.db.backup";
inline constexpr const char* kLockName = "save.lock";

// Keep the CHECK a range: an IN list would make SQLite build a temporary table on every write,
// doubling its cost.
inline constexpr const char* kSchema = R"sql(
  CREATE TABLE settings(
    key TEXT PRIMARY KEY NOT NULL,
    type INTEGER NOT NULL CHECK(type BETWEEN 0 AND 2),
    value NOT NULL
  ) WITHOUT ROWID;
  CREATE TABLE balances(
    currency TEXT PRIMARY KEY NOT NULL,
    balance INTEGER NOT NULL
  ) WITHOUT ROWID;
  CREATE TABLE ledger(
    id INTEGER PRIMARY KEY,
    currency TEXT NOT NULL,
    amount INTEGER NOT NULL,
    balance_after INTEGER NOT NULL,
    game_time REAL NOT NULL,
    reason TEXT NOT NULL,
    wall_time TEXT NOT NULL
  );
  PRAGMA user_version = 1;
)sql";

// A stored setting that is not what its type says (an int holding 'lots' or 1e300). Reads yield
// the reader's default; the save tool shows it as stored.
struct Unreadable {
  Settings::Type type;
  std::string stored;
  std::string problem;
};
// Settings rows store the type as 0, 1, 2 in the order of Settings::Type; the first three
// alternatives keep the same order, so variant::index() is the type of a readable value.
using Value = std::variant<int, float, std::string, Unreadable>;

struct StoredBalance {
  int value = 0;
  std::string stored;
  std::string problem;  // set: unreadable, reads as 0, and adds to it are refused
};

// Statements are declared after the handle so that they are finalized before it closes.
struct Connection {
  Db db;
  std::string path;  // empty in memory
  Stmt putSetting, deleteSetting, deleteAllSettings, addBalance, readBalance, appendLedger;
  Stmt begin, commit, rollback, ledger, dataVersion;
};

struct Mirror {
  std::unordered_map<std::string, Value> settings;
  std::map<std::string, StoredBalance, std::less<>> balances;
};

// A stored value as the save tool shows it, and as the game reads it.
std::string Quoted(std::string_view key);
std::string ValueText(const Value& v);
Settings::Type TypeOf(const Value& v);
std::string StoredText(sqlite3_stmt* st, int col);
std::optional<int> ReadInt(sqlite3_stmt* st, int col, std::string* problem);
std::string WallTimeUtc();  // "YYYY-MM-DDTHH:MM:SS.mmmZ"

int LoadMirror(sqlite3* db, Mirror* m);
// The unreadable values of a mirror, one sentence each.
std::vector<std::string> Problems(const Mirror& m);

// DIR/save.lock, held with flock for as long as a game has the save open. The kernel lets go of
// it when the process ends, however it ends.
class LockFile {
 public:
  LockFile() = default;
  LockFile(LockFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  LockFile& operator=(LockFile&& o) noexcept {
    if (this != &o) {
      Release();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~LockFile() { Release(); }
  bool held() const { return fd_ >= 0; }

  static LockFile Take(const std::string& dir, std::string* error, bool* busy) {
    LockFile lock;
    const std::string path = (fs::path(dir) / kLockName).string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      *error = "cannot make the lock file " + path + " (" + std::strerror(errno) + ")";
      return lock;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int why = errno;
      char buf[32] = {};
      const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
      ::close(fd);
      std::string holder(buf, n > 0 ? size_t(n) : 0);
      while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
      if (why == EWOULDBLOCK) {
        *busy = true;
        *error = "another game" + (holder.empty() ? std::string() : " (process " + holder + ")") +
                 " is using the save in " + dir;
      } else {
        *error = "cannot lock " + path + " (" + std::strerror(why) + ")";
      }
      return lock;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
      // The process id is only for the message a second game shows.
    }
    lock.fd_ = fd;
    return lock;
  }

 private:
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

struct Refusal {
  enum class Kind {
    Unusable,  // cannot be opened at all (permissions, busy, the file system): leave it alone
    Foreign,   // not a save of this game, or not a database: nothing in it to keep
    Damaged,   // a save of this game that fails its check: salvage what can be read
  };
  Kind kind = Kind::Unusable;
  std::string reason;
  int code = SQLITE_ERROR;
  Db db;             // kept when damaged, to read what can be read
  int sysErrno = 0;  // the operating system's error behind `code`
};

// A failure of the disk rather than of the file: full, or failing to write.
inline bool IsDiskFailure(int code) {
  return sqlite::Primary(code) == SQLITE_FULL || sqlite::Primary(code) == SQLITE_IOERR;
}

struct Connected {
  Connection conn;
  Mirror mirror;
};

// A save file to write: checked, in write-ahead-log mode, with its tables.
std::variant<Connected, Refusal> ConnectFile(const std::string& path);
// Prepares the statements and loads the mirror of a checked database; an empty path is memory.
std::variant<Connected, Refusal> Attach(Db db, const std::string& path);
// An empty save in memory, with its tables.
Db NewMemoryDb(std::string* error);
int ReadDataVersion(Connection& c, int64_t* out);

// What a save that failed to open still holds: its own readable rows, and for each table it lost
// entirely, the backup's (in DIR).
salvage::Plan Rescue(Refusal& r, const std::string& dir);
// Renames PATH and its -wal/-shm to PATH.broken-STAMP[-N]; returns the new main name, or empty with
// *error set.
std::string MoveAside(const std::string& path, std::string* error);
// PATH read into memory without writing anything beside it. A damaged save is read as far as it
// can be (*recovered says what a game would keep of it); a missing one gives an empty copy.
std::variant<Connected, std::string> ReadCopy(const std::string& path, const std::string& dir, std::string* recovered);

}  // namespace engine::savefile

#include "platform/save/save_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "platform/core/debug.h"
#include "platform/core/time.h"
#include "platform/save/save_salvage.h"
#include "platform/save/sqlite_util.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using sqlite::BindText;
using sqlite::ColumnText;
using sqlite::Db;
using sqlite::ErrorText;
using sqlite::IsDamage;
using sqlite::Primary;
using sqlite::QueryInt;
using sqlite::QueryText;
using sqlite::StepDone;
using sqlite::Stmt;

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 2000;
constexpr const char* kFileName = "save.db";
constexpr const char* kBackupName = "save.db.backup";
constexpr const char* kLockName = "save.lock";

// Keep the CHECK a range: an IN list would make SQLite build a temporary table on every write,
// doubling its cost.
constexpr const char* kSchema = R"sql(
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

struct PendingAdd {
  std::string currency;
  int amount;
  double gameTime;
  std::string reason, wallTime;
};

// Changes made while writes failed, in the order they must reach the disk.
struct Pending {
  bool clearSettings = false;
  std::map<std::string, std::optional<Value>> settings;  // nullopt: deleted
  std::vector<PendingAdd> adds;
  size_t Count() const { return size_t(clearSettings) + settings.size() + adds.size(); }
  bool Empty() const { return Count() == 0; }
  void Clear() { *this = Pending{}; }
};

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

struct Store {
  std::optional<Connection> conn;  // empty only if even an in-memory database could not be made
  Mirror mirror;
  Pending pending;
  std::string dir;        // the save folder; empty for a store made in memory
  bool readOnly = false;  // a copy of a save, read into memory
  bool failing = false;   // the last write failed; `pending` holds what waits
  // Set when the save file could not be opened for writing (a full disk): the store is a copy in
  // memory, and each write tries to open the file again.
  std::string reopenPath;
  std::string reason, error;
  int64_t dataVersion = 0;
  bool changedSinceBackup = true;
  LockFile lock;
  std::set<std::string> reported;  // unreadable values already in the log
  // Balances committed by the transaction under way, applied to the mirror once it commits.
  std::map<std::string, StoredBalance, std::less<>> committed;
};

// --- Small things ---

std::tm UtcNow(int* millis) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  std::time_t secs = std::time_t(ms / 1000);
  if (millis) *millis = int(ms % 1000);
  std::tm t{};
  gmtime_r(&secs, &t);
  return t;
}

std::string WallTimeUtc() {
  int ms = 0;
  std::tm t = UtcNow(&ms);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, ms);
  return buf;
}

std::string StampUtc() {
  std::tm t = UtcNow(nullptr);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return buf;
}

std::string FileTimeUtc(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "unknown time";
  std::tm t{};
  gmtime_r(&st.st_mtime, &t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d UTC", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string Quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

std::string FloatText(float f) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, res.ptr);
}

std::string DoubleText(double d) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, res.ptr);
}

std::string ValueText(const Value& v) {
  switch (v.index()) {
    case 0: return std::to_string(std::get<0>(v));
    case 1: return FloatText(std::get<1>(v));
    case 2: return std::get<2>(v);
    default: return std::get<3>(v).stored;
  }
}

Settings::Type TypeOf(const Value& v) {
  return v.index() < 3 ? Settings::Type(v.index()) : std::get<3>(v).type;
}

// --- Reading stored values ---

// A column as the text the save tool shows for it.
std::string StoredText(sqlite3_stmt* st, int col) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT: return DoubleText(sqlite3_column_double(st, col));
    case SQLITE_BLOB: return "(" + std::to_string(sqlite3_column_bytes(st, col)) + " bytes of binary data)";
    default: return ColumnText(st, col);
  }
}

// An int from a column, or why it is not one.
std::optional<int> ReadInt(sqlite3_stmt* st, int col, std::string* problem) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: {
      const int64_t v = sqlite3_column_int64(st, col);
      if (v >= INT_MIN && v <= INT_MAX) return int(v);
      *problem = std::to_string(v) + " is outside the int range";
      return std::nullopt;
    }
    case SQLITE_FLOAT: {
      const double d = sqlite3_column_double(st, col);
      if (d == std::floor(d) && d >= INT_MIN && d <= INT_MAX) return int(d);
      *problem = DoubleText(d) + (d == std::floor(d) ? " is outside the int range" : " is not a whole number");
      return std::nullopt;
    }
    case SQLITE_TEXT: *problem = Quoted(ColumnText(st, col)) + " is not a number"; return std::nullopt;
    default: *problem = StoredText(st, col) + " is not a number"; return std::nullopt;
  }
}

Value ReadSetting(Settings::Type type, sqlite3_stmt* st, int col) {
  std::string problem;
  switch (type) {
    case Settings::Type::Int:
      if (std::optional<int> v = ReadInt(st, col, &problem)) return *v;
      break;
    case Settings::Type::Float: {
      const int kind = sqlite3_column_type(st, col);
      if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT) {
        const double d = sqlite3_column_double(st, col);
        if (std::isinf(d) || std::fabs(d) <= double(FLT_MAX)) return float(d);
        problem = DoubleText(d) + " is outside the float range";
      } else {
        problem = (kind == SQLITE_TEXT ? Quoted(ColumnText(st, col)) : StoredText(st, col)) + " is not a number";
      }
      break;
    }
    case Settings::Type::String:
      if (sqlite3_column_type(st, col) == SQLITE_BLOB) {
        const void* p = sqlite3_column_blob(st, col);
        return std::string(static_cast<const char*>(p), p ? size_t(sqlite3_column_bytes(st, col)) : 0);
      }
      return ColumnText(st, col);
  }
  return Unreadable{type, StoredText(st, col), problem};
}

int LoadMirror(sqlite3* db, Mirror* m) {
  Stmt settings;
  int rc = sqlite::Prepare(db, "SELECT key, type, value FROM settings", &settings, false);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(settings.get())) == SQLITE_ROW) {
    sqlite3_stmt* st = settings.get();
    const int type = sqlite3_column_int(st, 1);
    if (type < 0 || type > 2) continue;  // the table's CHECK keeps these out
    m->settings.insert_or_assign(ColumnText(st, 0), ReadSetting(Settings::Type(type), st, 2));
  }
  if (rc != SQLITE_DONE) return rc;

  Stmt balances;
  rc = sqlite::Prepare(db, "SELECT currency, balance FROM balances", &balances, false);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(balances.get())) == SQLITE_ROW) {
    sqlite3_stmt* st = balances.get();
    StoredBalance b;
    b.stored = StoredText(st, 1);
    if (std::optional<int> v = ReadInt(st, 1, &b.problem)) b.value = *v;
    m->balances[ColumnText(st, 0)] = std::move(b);
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The unreadable values of a mirror, one sentence each.
std::vector<std::string> Problems(const Mirror& m) {
  std::vector<std::string> out;
  std::vector<std::string> keys;
  for (const auto& [key, value] : m.settings)
    if (value.index() == 3) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  static constexpr const char* kTypeNames[] = {"an int", "a float", "a string"};
  for (const std::string& key : keys) {
    const Unreadable& u = std::get<3>(m.settings.at(key));
    out.push_back(Quoted(key) + " cannot be read as " + kTypeNames[int(u.type)] + ": " + u.problem +
                  "; the game reads its default");
  }
  for (const auto& [currency, b] : m.balances)
    if (!b.problem.empty())
      out.push_back("the " + Quoted(currency) + " balance cannot be read: " + b.problem + "; the game reads 0 and adds nothing to it");
  return out;
}

// --- Opening ---

struct Refusal {
  enum class Kind {
    Unusable,  // cannot be opened at all (permissions, busy, the file system): leave it alone
    Foreign,   // not a save of this game, or not a database: nothing in it to keep
    Damaged,   // a save of this game that fails its check: salvage what can be read
  };
  Kind kind = Kind::Unusable;
  std::string reason;
  int code = SQLITE_ERROR;
  Db db;  // kept when damaged, to read what can be read
  int sysErrno = 0;  // the operating system's error behind `code`
};

Refusal Unusable(sqlite3* db, int code, const std::string& what) {
  return Refusal{Refusal::Kind::Unusable, what + ": " + ErrorText(db, code), code, {}, db ? sqlite3_system_errno(db) : 0};
}

// A failure of the disk rather than of the file: full, or failing to write.
bool IsDiskFailure(int code) { return Primary(code) == SQLITE_FULL || Primary(code) == SQLITE_IOERR; }

struct Checked {
  Db db;
  bool fresh = false;  // no tables yet
};

// SQLite's URI form of a path: every byte outside the unreserved set and '/' percent-encoded.
std::string FileUri(const std::string& path, const char* query) {
  std::string out = "file:";
  for (unsigned char c : fs::absolute(path).string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out + "?" + query;
}

// Opens PATH and checks that it is a sound save of this game (or an empty file to make one in).
// Read-only opens write nothing to the folder: a save without a write-ahead log is opened as
// immutable, which needs no lock files, so it works on read-only media.
std::variant<Checked, Refusal> OpenChecked(const std::string& path, bool readOnly) {
  using Kind = Refusal::Kind;
  std::error_code ec;
  const uintmax_t bytesBefore = fs::file_size(path, ec);
  const bool hadBytes = !ec && bytesBefore > 0;
  sqlite3* raw = nullptr;
  int rc;
  if (readOnly) {
    const uintmax_t walBytes = fs::file_size(path + "-wal", ec);
    const bool wal = !ec && walBytes > 0;
    rc = sqlite3_open_v2(FileUri(path, wal ? "mode=ro" : "immutable=1").c_str(), &raw,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  } else {
    rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                         nullptr);
  }
  Db db(raw);
  auto refuse = [&](Kind kind, int code, std::string what) {
    Refusal r{kind, std::move(what), code, {}, db ? sqlite3_system_errno(db.get()) : 0};
    if (kind != Kind::Unusable) {
      // Closing must not fold the write-ahead log into a file that is about to be moved aside.
      sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      if (kind == Kind::Damaged) r.db = std::move(db);
    }
    return r;
  };
  auto failed = [&](int code, const std::string& what) {
    const Kind kind = Primary(code) == SQLITE_NOTADB   ? Kind::Foreign
                      : Primary(code) == SQLITE_CORRUPT ? Kind::Damaged
                                                        : Kind::Unusable;
    return refuse(kind, code, what + ": " + ErrorText(db.get(), code));
  };
  if (rc != SQLITE_OK) return failed(rc, "cannot open it");
  if (!readOnly && sqlite3_db_readonly(db.get(), "main") == 1)
    return refuse(Kind::Unusable, SQLITE_READONLY, "the file is read-only; make it writable");
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

  // The first read of the header: a file that is not a database fails here.
  int64_t version = 0, objects = 0, ourTables = 0;
  if ((rc = QueryInt(db.get(), "PRAGMA user_version", &version)) != SQLITE_OK) return failed(rc, "cannot read it");
  if ((rc = QueryInt(db.get(), "SELECT count(*) FROM sqlite_schema", &objects)) != SQLITE_OK)
    return failed(rc, "cannot read it");
  const bool fresh = version == 0 && objects == 0;
  // SQLite takes a file too short for a header as an empty database; only a zero-length file is
  // one we may fill.
  if (fresh && hadBytes)
    return refuse(Kind::Foreign, SQLITE_NOTADB,
                  "it is not a database (" + std::to_string(bytesBefore) + " bytes, no tables)");
  if (!fresh) {
    rc = QueryInt(db.get(),
                  "SELECT count(*) FROM sqlite_schema WHERE type = 'table' "
                  "AND name IN ('settings', 'balances', 'ledger')",
                  &ourTables);
    if (rc != SQLITE_OK) return failed(rc, "cannot read it");
    if (version != kSchemaVersion || ourTables != 3)
      return refuse(Kind::Foreign, SQLITE_NOTADB,
                    "it is not a save of this game (schema version " + std::to_string(version) + ", expected " +
                        std::to_string(kSchemaVersion) + ")");
    std::string check;
    rc = QueryText(db.get(), "PRAGMA quick_check", &check);
    if (rc != SQLITE_OK) return failed(rc, "cannot check it");
    if (check != "ok") return refuse(Kind::Damaged, SQLITE_CORRUPT, "it is damaged (" + check + ")");
  }
  return Checked{std::move(db), fresh};
}

int PrepareAll(Connection& c) {
  sqlite3* db = c.db.get();
  const std::pair<Stmt*, const char*> all[] = {
      {&c.putSetting,
       "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
      {&c.deleteSetting, "DELETE FROM settings WHERE key = ?1"},
      {&c.deleteAllSettings, "DELETE FROM settings"},
      // The change is made on the stored balance, never on a copy: any number of writers may add
      // at once. A stored balance that is not an int, or a sum past the int range, changes no row.
      // (No RETURNING: it builds a temporary table on every add, which costs more than the read.)
      {&c.addBalance,
       "INSERT INTO balances(currency, balance) VALUES(?1, ?2) "
       "ON CONFLICT(currency) DO UPDATE SET balance = balance + excluded.balance "
       "WHERE typeof(balance) = 'integer' AND balance BETWEEN -2147483648 AND 2147483647 "
       "AND balance + excluded.balance BETWEEN -2147483648 AND 2147483647"},
      {&c.readBalance, "SELECT balance FROM balances WHERE currency = ?1"},
      {&c.appendLedger,
       "INSERT INTO ledger(currency, amount, balance_after, game_time, reason, wall_time) "
       "VALUES(?1, ?2, ?3, ?4, ?5, ?6)"},
      {&c.begin, "BEGIN IMMEDIATE"},
      {&c.commit, "COMMIT"},
      {&c.rollback, "ROLLBACK"},
      {&c.ledger,
       "SELECT id, currency, amount, balance_after, game_time, reason, wall_time FROM "
       "(SELECT * FROM ledger WHERE ?1 = '' OR currency = ?1 ORDER BY id DESC LIMIT ?2) ORDER BY id"},
      {&c.dataVersion, "PRAGMA data_version"},
  };
  for (const auto& [stmt, sql] : all) {
    int rc = sqlite::Prepare(db, sql, stmt);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

int ReadDataVersion(Connection& c, int64_t* out) {
  sqlite3_stmt* st = c.dataVersion.get();
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    *out = sqlite3_column_int64(st, 0);
    rc = SQLITE_OK;
  }
  sqlite3_reset(st);
  return rc;
}

struct Connected {
  Connection conn;
  Mirror mirror;
};

// Prepares the statements and loads the mirror of a checked database.
std::variant<Connected, Refusal> Attach(Db db, const std::string& path) {
  Connected out;
  out.conn.db = std::move(db);
  out.conn.path = path;
  sqlite3* raw = out.conn.db.get();
  auto refuse = [&](int rc, Refusal::Kind kind, const std::string& what) {
    if (IsDamage(rc)) kind = Refusal::Kind::Damaged;
    Refusal r{kind, what + ": " + ErrorText(raw, rc), rc, {}, sqlite3_system_errno(raw)};
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (kind == Refusal::Kind::Damaged) r.db = std::move(out.conn.db);
    return r;
  };
  // A table of the right name but the wrong columns fails to prepare: not this game's save.
  if (int rc = PrepareAll(out.conn); rc != SQLITE_OK)
    return refuse(rc, Primary(rc) == SQLITE_ERROR ? Refusal::Kind::Foreign : Refusal::Kind::Unusable,
                  "its tables are not this game's");
  if (int rc = LoadMirror(raw, &out.mirror); rc != SQLITE_OK)
    return refuse(rc, Refusal::Kind::Unusable, "cannot load it");
  return out;
}

// A save file to write: checked, in write-ahead-log mode, with its tables.
std::variant<Connected, Refusal> ConnectFile(const std::string& path) {
  auto checked = OpenChecked(path, false);
  if (auto* r = std::get_if<Refusal>(&checked)) return std::move(*r);
  Checked& c = std::get<Checked>(checked);
  sqlite3* db = c.db.get();
  std::string mode;
  int rc = QueryText(db, "PRAGMA journal_mode = WAL", &mode);
  if (rc != SQLITE_OK) return Unusable(db, rc, "cannot switch it to write-ahead logging");
  if (mode != "wal")
    return Refusal{Refusal::Kind::Unusable,
                   "the file system does not support write-ahead logging (journal mode " + mode +
                       "); put the save folder on a local disk",
                   SQLITE_ERROR,
                   {}};
  // A commit reaches the operating system before the call returns, so a crash loses nothing; the
  // disk itself is synced at checkpoints and at each backup (see Save::Backup).
  if ((rc = sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr)) != SQLITE_OK)
    return Unusable(db, rc, "cannot configure it");
  if (c.fresh) {
    const std::string script = std::string("BEGIN;") + kSchema + "COMMIT;";
    if ((rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr)) != SQLITE_OK) {
      Refusal r = Unusable(db, rc, "cannot create its tables");
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return r;
    }
  }
  return Attach(std::move(c.db), path);
}

// An empty save in memory, with its tables.
Db NewMemoryDb(std::string* error) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Db db(raw);
  if (rc == SQLITE_OK) rc = sqlite3_exec(raw, kSchema, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    *error = ErrorText(raw, rc);
    return {};
  }
  return db;
}

Store MakeInMemory() {
  Store s;
  std::string error;
  Db db = NewMemoryDb(&error);
  auto attached = db ? Attach(std::move(db), "") : std::variant<Connected, Refusal>(Refusal{});
  if (auto* c = std::get_if<Connected>(&attached)) {
    s.conn = std::move(c->conn);
  } else {
    Debug::LogError("Save: cannot make an in-memory store (" + error + "); values are kept but the ledger is not");
  }
  return s;
}

Store& S() {
  static Store store = MakeInMemory();
  return store;
}

// What a save that failed to open still holds: its own readable rows, and for each table it lost
// entirely, the backup's.
salvage::Plan Rescue(Refusal& r, const std::string& dir) {
  salvage::Contents fromFile;
  if (r.kind == Refusal::Kind::Damaged && r.db) fromFile = salvage::ReadWhatCan(r.db.get());
  std::optional<salvage::Contents> fromBackup;
  std::string when;
  if (!fromFile.settings.Usable() || !fromFile.balances.Usable() || !fromFile.ledger.Usable()) {
    const std::string path = Save::BackupPath(dir);
    std::error_code ec;
    if (fs::exists(path, ec)) {
      auto backup = OpenChecked(path, true);
      sqlite3* db = nullptr;
      if (auto* c = std::get_if<Checked>(&backup); c && !c->fresh) db = c->db.get();
      if (auto* bad = std::get_if<Refusal>(&backup); bad && bad->kind == Refusal::Kind::Damaged) db = bad->db.get();
      if (db) {
        fromBackup = salvage::ReadWhatCan(db);
        when = FileTimeUtc(path);
      }
    }
  }
  return salvage::Choose(fromFile, fromBackup ? &*fromBackup : nullptr, when, WallTimeUtc());
}

// Renames PATH and its -wal/-shm to PATH.broken-STAMP[-N]; returns the new main name, or empty with
// *error set. A -wal left beside a fresh file would be replayed into it, so one that cannot be
// moved must at least be removed.
std::string MoveAside(const std::string& path, std::string* error) {
  const std::string stamp = StampUtc();
  std::string target = path + ".broken-" + stamp;
  std::error_code ec;
  for (int n = 2; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n)
    target = path + ".broken-" + stamp + "-" + std::to_string(n);
  fs::rename(path, target, ec);
  if (ec) {
    *error = ec.message();
    return {};
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string side = path + suffix;
    if (!fs::exists(side, ec)) continue;
    fs::rename(side, target + suffix, ec);
    if (ec) fs::remove(side, ec);
    if (ec) {
      *error = "cannot move or remove " + side + " (" + ec.message() + ")";
      return {};
    }
  }
  return target;
}

void LogProblems(Store& s, const std::vector<std::string>& problems) {
  for (const std::string& p : problems)
    if (s.reported.insert(p).second) Debug::LogWarning("Save: " + p + ".");
}

void Install(Store& s, Connected&& c, const std::string& dir, LockFile lock, bool readOnly) {
  s.conn.reset();  // the old file closes (and checkpoints) before the new one takes over
  s = Store{};
  s.conn = std::move(c.conn);
  s.mirror = std::move(c.mirror);
  s.dir = dir;
  s.readOnly = readOnly;
  s.lock = std::move(lock);
  if (!s.conn->path.empty()) ReadDataVersion(*s.conn, &s.dataVersion);
}

// PATH read into memory without writing anything beside it. A damaged save is read as far as it
// can be (*recovered says what a game would keep of it); a missing one gives an empty copy.
std::variant<Connected, std::string> ReadCopy(const std::string& path, const std::string& dir,
                                              std::string* recovered) {
  std::error_code ec;
  std::string error;
  Db memory = NewMemoryDb(&error);
  if (!memory) return "cannot make a copy in memory: " + error;
  if (fs::exists(path, ec)) {
    auto checked = OpenChecked(path, true);
    if (auto* c = std::get_if<Checked>(&checked)) {
      if (!c->fresh) {
        // A consistent copy of everything committed, even while a game writes.
        memory.reset();
        sqlite3* raw = nullptr;
        sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        memory.reset(raw);
        sqlite3_backup* copy = sqlite3_backup_init(raw, "main", c->db.get(), "main");
        int rc = copy ? sqlite3_backup_step(copy, -1) : sqlite3_errcode(raw);
        if (copy) sqlite3_backup_finish(copy);
        if (rc != SQLITE_DONE) return "cannot read the save " + path + ": " + ErrorText(raw, rc);
      }
    } else {
      Refusal& refusal = std::get<Refusal>(checked);
      if (refusal.kind == Refusal::Kind::Unusable) return "cannot read the save " + path + ": " + refusal.reason;
      salvage::Plan plan = Rescue(refusal, dir);
      if (salvage::Write(memory.get(), plan.contents, &error) != SQLITE_OK)
        return "cannot read the save " + path + ": " + error;
      *recovered = "the save " + path + " cannot be read as it is (" + refusal.reason +
                   "); what a game keeps of it when it starts: " + plan.report;
    }
  }
  auto attached = Attach(std::move(memory), "");
  if (auto* refusal = std::get_if<Refusal>(&attached)) return "cannot read the save " + path + ": " + refusal->reason;
  return std::move(std::get<Connected>(attached));
}

// --- Writing ---

// Why a write failed, in the player's words.
std::string ReasonFor(int rc, int sys) {
  switch (Primary(rc)) {
    case SQLITE_FULL: return "the disk is full";
    case SQLITE_READONLY: return "the save folder is read-only";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "another program is holding the save";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return "the save file is damaged";
    case SQLITE_CANTOPEN: return "the save file was removed or replaced";
    case SQLITE_IOERR:
      if (sys == ENOSPC || sys == EDQUOT) return "the disk is full";
      if (sys == EFBIG) return "the save file is at the size limit";
      if (sys == EROFS) return "the disk is read-only";
      return "the disk cannot be written";
    default: return sqlite3_errstr(rc);
  }
}

std::string AdviceFor(const std::string& reason) {
  if (reason == "the disk is full" || reason == "the save file is at the size limit") return "free some disk space";
  if (reason == "the save folder is read-only" || reason == "the disk is read-only")
    return "make the save folder writable";
  if (reason == "another program is holding the save") return "close the program that holds it";
  if (reason == "the save file is damaged") return "restart the game to salvage the save";
  if (reason == "the save file was removed or replaced") return "restart the game to make a fresh save";
  return "check the disk and the save folder";
}

int ReloadMirror(Store& s) {
  Mirror m;
  int rc = LoadMirror(s.conn->db.get(), &m);
  if (rc != SQLITE_OK) return rc;
  const Pending& p = s.pending;
  if (p.clearSettings) m.settings.clear();
  for (const auto& [key, value] : p.settings) {
    if (value)
      m.settings.insert_or_assign(key, *value);
    else
      m.settings.erase(key);
  }
  for (const PendingAdd& a : p.adds) {
    StoredBalance& b = m.balances[a.currency];
    if (b.problem.empty() && int64_t(b.value) + a.amount >= INT_MIN && int64_t(b.value) + a.amount <= INT_MAX)
      b.value += a.amount;
  }
  s.mirror = std::move(m);
  LogProblems(s, Problems(s.mirror));
  return SQLITE_OK;
}

// Reads the save again when another program committed to it since we last looked.
int Refresh(Store& s) {
  if (!s.conn || s.conn->path.empty()) return SQLITE_OK;
  int64_t version = 0;
  int rc = ReadDataVersion(*s.conn, &version);
  if (rc != SQLITE_OK || version == s.dataVersion) return rc;
  rc = ReloadMirror(s);
  if (rc == SQLITE_OK) {
    s.dataVersion = version;
    s.changedSinceBackup = true;
  }
  return rc;
}

int PutSettingRow(Connection& c, const std::string& key, const Value& value, std::string* error) {
  sqlite3_stmt* st = c.putSetting.get();
  int rc = BindText(st, 1, key);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, 2, int(value.index()));
  if (rc == SQLITE_OK) {
    switch (value.index()) {
      case 0: rc = sqlite3_bind_int(st, 3, std::get<0>(value)); break;
      case 1: rc = sqlite3_bind_double(st, 3, double(std::get<1>(value))); break;
      default: rc = BindText(st, 3, std::get<2>(value)); break;
    }
  }
  return StepDone(c.db.get(), st, error, rc);
}

int DeleteSettingRow(Connection& c, const std::string& key, std::string* error) {
  sqlite3_stmt* st = c.deleteSetting.get();
  int rc = BindText(st, 1, key);
  return StepDone(c.db.get(), st, error, rc);
}

// The stored balance as the mirror keeps it; an absent currency reads as 0.
int ReadStoredBalance(Connection& c, const std::string& currency, StoredBalance* out, std::string* error) {
  sqlite3_stmt* st = c.readBalance.get();
  int rc = BindText(st, 1, currency);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  *out = StoredBalance{};
  out->stored = "0";
  if (rc == SQLITE_ROW) {
    out->stored = StoredText(st, 0);
    if (std::optional<int> v = ReadInt(st, 0, &out->problem)) out->value = *v;
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    rc = SQLITE_OK;
  } else if (error) {
    *error = ErrorText(c.db.get(), rc);
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return rc;
}

// One coin change on the stored balance and its ledger row. *refused is set, and nothing written,
// when the stored balance cannot take it.
int AddRows(Store& s, const PendingAdd& a, bool* refused, std::string* error) {
  Connection& c = *s.conn;
  sqlite3* db = c.db.get();
  *refused = false;
  sqlite3_stmt* st = c.addBalance.get();
  int rc = BindText(st, 1, a.currency);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, 2, a.amount);
  rc = StepDone(db, st, error, rc);
  if (rc != SQLITE_OK) return rc;
  const bool changed = sqlite3_changes(db) > 0;
  StoredBalance b;
  rc = ReadStoredBalance(c, a.currency, &b, error);
  if (rc != SQLITE_OK) return rc;
  s.committed[a.currency] = b;
  if (!changed) {
    *refused = true;
    return SQLITE_OK;
  }
  const int after = b.value;
  st = c.appendLedger.get();
  rc = BindText(st, 1, a.currency);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, 2, a.amount);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, 3, after);
  if (rc == SQLITE_OK) rc = sqlite3_bind_double(st, 4, a.gameTime);
  if (rc == SQLITE_OK) rc = BindText(st, 5, a.reason);
  if (rc == SQLITE_OK) rc = BindText(st, 6, a.wallTime);
  return StepDone(db, st, error, rc);
}

std::string RefusalText(const PendingAdd& a, const StoredBalance& b) {
  if (!b.problem.empty())
    return "cannot add " + std::to_string(a.amount) + " to " + Quoted(a.currency) + ": the stored balance cannot be read (" +
           b.problem + "); nothing was added";
  return "cannot add " + std::to_string(a.amount) + " to " + Quoted(a.currency) + " (balance " +
         std::to_string(b.value) + "): the balance would be " + std::to_string(int64_t(b.value) + a.amount) +
         ", past what the save holds (" + std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX) +
         "); nothing was added";
}

// Writes the changes that wait in memory, inside the caller's transaction.
int FlushPending(Store& s, std::string* error) {
  Connection& c = *s.conn;
  Pending& p = s.pending;
  int rc = SQLITE_OK;
  if (p.clearSettings) rc = StepDone(c.db.get(), c.deleteAllSettings.get(), error);
  for (auto it = p.settings.begin(); rc == SQLITE_OK && it != p.settings.end(); ++it)
    rc = it->second ? PutSettingRow(c, it->first, *it->second, error) : DeleteSettingRow(c, it->first, error);
  for (size_t i = 0; rc == SQLITE_OK && i < p.adds.size(); ++i) {
    bool refused = false;
    rc = AddRows(s, p.adds[i], &refused, error);
    if (rc == SQLITE_OK && refused)
      Debug::LogError("Currency: an unsaved change is dropped: " + RefusalText(p.adds[i], s.committed[p.adds[i].currency]));
  }
  return rc;
}

// One transaction: first every change that waits in memory, then BODY.
template <class Body>
int Transact(Store& s, Body&& body, std::string* error) {
  Connection& c = *s.conn;
  sqlite3* db = c.db.get();
  s.committed.clear();
  if (!c.path.empty()) {
    // A save file removed or replaced under us still takes writes, into a file nobody will read.
    int moved = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) {
      *error = c.path + " is no longer there";
      return SQLITE_CANTOPEN;
    }
  }
  int rc = StepDone(db, c.begin.get(), error);
  if (rc == SQLITE_OK) {
    rc = Refresh(s);
    if (rc != SQLITE_OK) *error = ErrorText(db, rc);
  }
  if (rc == SQLITE_OK) rc = FlushPending(s, error);
  if (rc == SQLITE_OK) rc = body(error);
  if (rc == SQLITE_OK) rc = StepDone(db, c.commit.get(), error);
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) StepDone(db, c.rollback.get(), nullptr);
  return rc;
}

std::string FilePath(const Store& s) { return !s.reopenPath.empty() ? s.reopenPath : s.conn ? s.conn->path : ""; }

void Succeeded(Store& s) {
  for (auto& [currency, balance] : s.committed) s.mirror.balances[currency] = balance;
  s.committed.clear();
  s.pending.Clear();
  s.changedSinceBackup = true;
  if (s.failing) Debug::LogWarning("Save: writing to " + FilePath(s) + " works again; every change is saved.");
  s.failing = false;
  s.reason.clear();
  s.error.clear();
}

void Failed(Store& s, int rc, int sysErrno, const std::string& error, const std::string& what) {
  s.committed.clear();
  const std::string reason = ReasonFor(rc, sysErrno);
  const std::string path = FilePath(s);
  if (!s.failing || reason != s.reason)
    Debug::LogError("Save: cannot write " + what + " to " + (path.empty() ? "memory" : path) + ": " + reason + " (" +
                    error + "). Progress is kept in memory and written with the next change that can be saved; " +
                    AdviceFor(reason) + ".");
  s.failing = true;
  s.reason = reason;
  s.error = error;
}

// Opens the save file again after it could not be opened for writing. The copy in memory gives
// way to it, with what waits in memory laid over what the file holds.
int Reconnect(Store& s, int* sysErrno, std::string* error) {
  auto attempt = ConnectFile(s.reopenPath);
  if (auto* r = std::get_if<Refusal>(&attempt)) {
    *sysErrno = r->sysErrno;
    *error = r->reason;
    return r->kind == Refusal::Kind::Unusable ? r->code : SQLITE_CORRUPT;
  }
  s.conn.reset();
  s.conn = std::move(std::get<Connected>(attempt).conn);
  s.reopenPath.clear();
  ReadDataVersion(*s.conn, &s.dataVersion);
  return ReloadMirror(s);
}

// Writes BODY after every change that waits, in one transaction. False, with the failure noted and
// nothing written, when it did not commit.
template <class Body>
bool Write(Store& s, const std::string& what, Body&& body) {
  std::string error;
  int sysErrno = 0;
  int rc = s.reopenPath.empty() ? SQLITE_OK : Reconnect(s, &sysErrno, &error);
  if (rc == SQLITE_OK) {
    rc = Transact(s, body, &error);
    sysErrno = sqlite3_system_errno(s.conn->db.get());
  }
  if (rc == SQLITE_OK) {
    Succeeded(s);
    return true;
  }
  Failed(s, rc, sysErrno, error, what);
  return false;
}

void PutSetting(const std::string& key, std::optional<Value> value) {
  Store& s = S();
  if (s.conn) {
    const bool saved = Write(s, value ? Quoted(key) : "the removal of " + Quoted(key), [&](std::string* e) {
      return value ? PutSettingRow(*s.conn, key, *value, e) : DeleteSettingRow(*s.conn, key, e);
    });
    if (!saved) s.pending.settings[key] = value;
  }
  if (value)
    s.mirror.settings.insert_or_assign(key, std::move(*value));
  else
    s.mirror.settings.erase(key);
}

const Value* FindSetting(const std::string& key) {
  const auto& settings = S().mirror.settings;
  auto it = settings.find(key);
  return it == settings.end() ? nullptr : &it->second;
}

}  // namespace

// --- Save ---

SaveOpenResult Save::Open(const std::string& dir, const Options& options) {
  SaveOpenResult result;
  LockFile lock;
  bool borrowed = false;  // the lock of the store open now, on the same folder
  auto fail = [&](const std::string& message) {
    if (borrowed) S().lock = std::move(lock);
    result.error = message;  // the caller reports it
    return result;
  };
  if (dir.empty()) return fail("no save folder was given; pass one with --save-dir DIR, or set HOME");

  const fs::path folder(dir);
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (fs::exists(status) && !fs::is_directory(status))
    return fail(dir + " is not a folder; choose another save folder with --save-dir");
  if (!fs::exists(status)) {
    fs::create_directories(folder, ec);
    if (ec)
      return fail("cannot create the save folder " + dir + " (" + ec.message() +
                  "); choose another with --save-dir or fix the permissions of its parent");
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    return fail("the save folder " + dir + " is not writable (" + std::strerror(errno) +
                "); fix its permissions or choose another with --save-dir");

  if (options.lock) {
    Store& s = S();
    if (s.lock.held() && fs::equivalent(s.dir, dir, ec)) {
      lock = std::move(s.lock);
      borrowed = true;
    } else {
      std::string error;
      lock = LockFile::Take(dir, &error, &result.busy);
      if (!lock.held()) return fail(error);
    }
  }

  const std::string path = (folder / kFileName).string();
  const bool existed = fs::exists(path, ec);
  auto attempt = ConnectFile(path);
  if (auto* refusal = std::get_if<Refusal>(&attempt);
      refusal && refusal->kind == Refusal::Kind::Unusable && IsDiskFailure(refusal->code)) {
    // A disk that takes no writes (a full one, say) must not keep the player out: play from a
    // copy in memory, and try the file again at each write.
    std::string recovered;
    auto copy = ReadCopy(path, dir, &recovered);
    if (auto* c = std::get_if<Connected>(&copy); c && recovered.empty()) {
      Store& s = S();
      Install(s, std::move(*c), dir, std::move(lock), false);
      s.reopenPath = path;
      s.failing = true;
      s.reason = ReasonFor(refusal->code, refusal->sysErrno);
      s.error = refusal->reason;
      Debug::LogError("Save: cannot open " + path + " for writing: " + s.reason + " (" + s.error +
                      "). The game plays from a copy in memory and tries the file again at each change; " +
                      AdviceFor(s.reason) + ".");
      result.problems = Problems(s.mirror);
      LogProblems(s, result.problems);
      result.ok = true;
      return result;
    }
  }
  if (auto* refusal = std::get_if<Refusal>(&attempt)) {
    if (refusal->kind == Refusal::Kind::Unusable)
      return fail("cannot open the save " + path + ": " + refusal->reason +
                  (Primary(refusal->code) == SQLITE_BUSY || Primary(refusal->code) == SQLITE_LOCKED
                       ? "; another program holds it: close any other copy of the game or the save tool"
                       : ""));
    // Salvage replaces the file, so no game may have it open meanwhile.
    LockFile rescueLock;
    if (!lock.held()) {
      std::string error;
      bool busy = false;
      rescueLock = LockFile::Take(dir, &error, &busy);
      if (!rescueLock.held()) {
        result.busy = busy;
        return fail("the save " + path + " cannot be read (" + refusal->reason + "), and " +
                    (busy ? error + "; close that game, and the save is salvaged when a game starts next"
                          : error));
      }
    }
    salvage::Plan plan = Rescue(*refusal, dir);
    refusal->db.reset();
    std::string moveError;
    std::string aside = MoveAside(path, &moveError);
    if (aside.empty())
      return fail("the save " + path + " cannot be read (" + refusal->reason + ") and cannot be moved aside (" +
                  moveError + "); move or delete it by hand");
    result.movedAsideTo = aside;
    result.recovered = plan.report;
    attempt = ConnectFile(path);
    if (auto* again = std::get_if<Refusal>(&attempt))
      return fail("cannot make a fresh save at " + path + ": " + again->reason);
    Connected& fresh = std::get<Connected>(attempt);
    std::string error;
    int rc = salvage::Write(fresh.conn.db.get(), plan.contents, &error);
    if (rc == SQLITE_OK) rc = LoadMirror(fresh.conn.db.get(), &(fresh.mirror = Mirror{}));
    if (rc != SQLITE_OK) {
      result.recovered = "kept nothing: what could be read did not go into the new save (" + error + ")";
      fresh.mirror = Mirror{};
    }
    Debug::LogWarning("Save: " + path + " could not be read (" + refusal->reason + "); " + result.recovered +
                      ". The damaged file was moved aside to " + aside + ".");
  } else if (!existed) {
    Debug::Log("Save: made a new save at " + path);
  } else {
    Debug::Log("Save: using " + path);
  }

  Store& s = S();
  Install(s, std::move(std::get<Connected>(attempt)), dir, std::move(lock), false);
  result.problems = Problems(s.mirror);
  LogProblems(s, result.problems);
  result.ok = true;
  return result;
}

SaveOpenResult Save::OpenReadOnly(const std::string& dir) {
  SaveOpenResult result;
  if (dir.empty()) {
    result.error = "no save folder was given; pass one with --save-dir DIR, or set HOME";
    return result;
  }
  auto copy = ReadCopy((fs::path(dir) / kFileName).string(), dir, &result.recovered);
  if (auto* error = std::get_if<std::string>(&copy)) {
    result.error = *error;  // the caller reports it
    return result;
  }
  Store& s = S();
  Install(s, std::move(std::get<Connected>(copy)), dir, LockFile{}, true);
  result.problems = Problems(s.mirror);
  LogProblems(s, result.problems);
  result.ok = true;
  return result;
}

void Save::OpenInMemory() { S() = MakeInMemory(); }

void Save::Close() {
  Store& s = S();
  s.conn.reset();
  s = MakeInMemory();
}

bool Save::IsOpen() { return !FilePath(S()).empty(); }

bool Save::IsReadOnly() { return S().readOnly; }

std::string Save::Path() { return FilePath(S()); }

std::string Save::DefaultDir() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return (fs::path(xdg) / "silkfang").string();
  const char* home = std::getenv("HOME");
  if (home && *home) return (fs::path(home) / ".local/share/silkfang").string();
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
    return (fs::path(pw->pw_dir) / ".local/share/silkfang").string();
  return {};
}

std::string Save::BackupPath(const std::string& dir) { return (fs::path(dir) / kBackupName).string(); }

SaveStatus Save::Status() {
  const Store& s = S();
  SaveStatus st;
  st.readOnly = s.readOnly;
  st.saving = !s.readOnly && !s.failing;
  st.reason = s.reason;
  st.error = s.error;
  st.unsaved = s.pending.Count();
  return st;
}

bool Save::Flush() {
  Store& s = S();
  if (s.pending.Empty() || !s.conn) return s.pending.Empty();
  Write(s, "the unsaved changes", [](std::string*) { return SQLITE_OK; });
  return s.pending.Empty();
}

SaveBackupResult Save::Backup() {
  SaveBackupResult result;
  Store& s = S();
  if (!s.conn || s.conn->path.empty()) {  // in memory, or a disk that takes no writes
    result.skipped = result.ok = true;
    return result;
  }
  result.path = BackupPath(s.dir);
  Refresh(s);
  std::error_code ec;
  if (!s.changedSinceBackup && fs::exists(result.path, ec)) {
    result.skipped = result.ok = true;
    return result;
  }
  const auto start = std::chrono::steady_clock::now();
  sqlite3* src = s.conn->db.get();
  // Synced first: after a power cut the save itself holds at least what the backup holds.
  sqlite3_wal_checkpoint_v2(src, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);

  const std::string temp = result.path + "-new";
  fs::remove(temp, ec);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(temp.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Db dest(raw);
  if (rc == SQLITE_OK) rc = sqlite3_exec(raw, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_backup* copy = sqlite3_backup_init(raw, "main", src, "main");
    rc = copy ? sqlite3_backup_step(copy, -1) : sqlite3_errcode(raw);
    if (copy) sqlite3_backup_finish(copy);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK) result.error = ErrorText(raw, rc);
  dest.reset();
  if (rc == SQLITE_OK) {
    int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
      result.error = std::string("cannot sync it (") + std::strerror(errno) + ")";
      rc = SQLITE_IOERR;
    }
    if (fd >= 0) ::close(fd);
  }
  if (rc == SQLITE_OK) {
    fs::rename(temp, result.path, ec);
    if (ec) {
      result.error = "cannot rename " + temp + " (" + ec.message() + ")";
      rc = SQLITE_IOERR;
    }
  }
  if (rc != SQLITE_OK) {
    fs::remove(temp, ec);
    Debug::LogWarning("Save: cannot back up " + s.conn->path + " to " + result.path + ": " + result.error +
                      "; the previous backup stays.");
    return result;
  }
  if (int dirFd = ::open(s.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  s.changedSinceBackup = false;
  result.ok = true;
  result.bytes = fs::file_size(result.path, ec);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

// --- Settings ---

int Settings::GetInt(const std::string& key, int defaultValue) {
  const Value* v = FindSetting(key);
  const int* i = v ? std::get_if<int>(v) : nullptr;
  return i ? *i : defaultValue;
}

float Settings::GetFloat(const std::string& key, float defaultValue) {
  const Value* v = FindSetting(key);
  const float* f = v ? std::get_if<float>(v) : nullptr;
  return f ? *f : defaultValue;
}

std::string Settings::GetString(const std::string& key, const std::string& defaultValue) {
  const Value* v = FindSetting(key);
  const std::string* str = v ? std::get_if<std::string>(v) : nullptr;
  return str ? *str : defaultValue;
}

void Settings::SetInt(const std::string& key, int value) { PutSetting(key, Value(value)); }

void Settings::SetFloat(const std::string& key, float value) {
  if (std::isnan(value)) {
    Debug::LogError("Settings: " + Quoted(key) + " cannot hold NaN; the write is refused and the key keeps its value");
    return;
  }
  PutSetting(key, Value(value));
}

void Settings::SetString(const std::string& key, const std::string& value) { PutSetting(key, Value(value)); }

bool Settings::HasKey(const std::string& key) { return FindSetting(key) != nullptr; }

void Settings::DeleteKey(const std::string& key) { PutSetting(key, std::nullopt); }

void Settings::DeleteAll() {
  Store& s = S();
  if (s.conn && !Write(s, "the removal of every setting", [&](std::string* e) {
        return StepDone(s.conn->db.get(), s.conn->deleteAllSettings.get(), e);
      })) {
    s.pending.clearSettings = true;
    s.pending.settings.clear();
  }
  s.mirror.settings.clear();
}

std::vector<Settings::Entry> Settings::All() {
  std::vector<Entry> out;
  const auto& settings = S().mirror.settings;
  out.reserve(settings.size());
  for (const auto& [key, value] : settings)
    out.push_back({key, TypeOf(value), ValueText(value), value.index() == 3 ? std::get<3>(value).problem : ""});
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return out;
}

// --- Currency ---

int Currency::Balance(const std::string& currency) {
  Store& s = S();
  Refresh(s);  // another program may have added since
  auto it = s.mirror.balances.find(currency);
  return it == s.mirror.balances.end() || !it->second.problem.empty() ? 0 : it->second.value;
}

int Currency::Add(const std::string& currency, int amount, const std::string& reason) {
  return Change(currency, amount, reason).balance;
}

CurrencyChange Currency::Change(const std::string& currency, int amount, const std::string& reason) {
  Store& s = S();
  CurrencyChange out;
  const PendingAdd add{currency, amount, std::isnan(Time::time) ? 0.0 : Time::time, reason, WallTimeUtc()};
  auto refuse = [&](const StoredBalance& b) {
    out.outcome = CurrencyChange::Outcome::Refused;
    out.error = RefusalText(add, b);
    out.balance = b.problem.empty() ? b.value : 0;
    Debug::LogError("Currency: " + out.error);
    return out;
  };
  if (s.conn) {
    bool refused = false;
    if (Write(s, "the " + Quoted(currency) + " balance",
              [&](std::string* e) { return AddRows(s, add, &refused, e); })) {
      const StoredBalance& b = s.mirror.balances[currency];
      if (refused) return refuse(b);
      out.balance = b.value;
      return out;
    }
    out.error = s.reason;
  }
  // Not written: the change stands in memory, within the same limits, until a write succeeds.
  StoredBalance& b = s.mirror.balances[currency];
  if (!b.problem.empty() || int64_t(b.value) + amount < INT_MIN || int64_t(b.value) + amount > INT_MAX) return refuse(b);
  b.value += amount;
  b.stored = std::to_string(b.value);
  if (s.conn) s.pending.adds.push_back(add);
  out.outcome = s.conn ? CurrencyChange::Outcome::Unsaved : CurrencyChange::Outcome::Saved;
  out.balance = b.value;
  return out;
}

std::vector<std::pair<std::string, int>> Currency::Balances() {
  Store& s = S();
  Refresh(s);
  std::vector<std::pair<std::string, int>> out;
  for (const auto& [name, b] : s.mirror.balances) out.emplace_back(name, b.problem.empty() ? b.value : 0);
  return out;
}

std::vector<Currency::Entry> Currency::All() {
  Store& s = S();
  Refresh(s);
  std::vector<Entry> out;
  for (const auto& [name, b] : s.mirror.balances)
    out.push_back({name, b.problem.empty() ? b.value : 0, b.stored.empty() ? std::to_string(b.value) : b.stored, b.problem});
  return out;
}

std::vector<LedgerEntry> Currency::Ledger(const std::string& currency, size_t limit) {
  std::vector<LedgerEntry> out;
  Store& s = S();
  if (!s.conn) return out;
  sqlite3* db = s.conn->db.get();
  sqlite3_stmt* st = s.conn->ledger.get();
  int rc = BindText(st, 1, currency);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int64(st, 2, limit == 0 || limit > size_t(INT64_MAX) ? -1 : int64_t(limit));
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      out.push_back({sqlite3_column_int64(st, 0), ColumnText(st, 1), sqlite3_column_int64(st, 2),
                     sqlite3_column_int64(st, 3), sqlite3_column_double(st, 4), ColumnText(st, 5), ColumnText(st, 6)});
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK) Debug::LogError("Save: cannot read the ledger of " + s.conn->path + ": " + ErrorText(db, rc));
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return out;
}

}  // namespace engine

#include "platform/save/save_store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "platform/core/debug.h"
#include "platform/core/time.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 1000;
constexpr const char* kFileName = "save.db";

// Settings rows store the type as 0, 1, 2 in the order of Settings::Type; the mirror's variant
// keeps the same order, so variant::index() is the type.
using Value = std::variant<int, float, std::string>;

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

struct DbCloser {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
struct StmtFinalizer {
  void operator()(sqlite3_stmt* st) const noexcept { sqlite3_finalize(st); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Statements are declared after the handle so that they are finalized before it closes.
struct Connection {
  Db db;
  std::string path;  // empty in memory
  Stmt putSetting, deleteSetting, deleteAllSettings, putBalance, appendLedger;
  Stmt begin, commit, rollback, ledger;
};

struct Mirror {
  std::unordered_map<std::string, Value> settings;
  std::map<std::string, int, std::less<>> balances;
};

struct Store {
  std::optional<Connection> conn;  // empty only if even an in-memory database could not be made
  Mirror mirror;
  bool writeFailing = false;  // an error was logged; stays quiet until a write succeeds again
};

struct ConnectFailure {
  bool unreadable = false;  // the file is not a usable save: move it aside rather than give up
  std::string reason;
  int code = SQLITE_ERROR;
};

struct Connected {
  Connection conn;
  Mirror mirror;
};

int Primary(int rc) { return rc & 0xff; }
bool IsDamage(int rc) { return Primary(rc) == SQLITE_CORRUPT || Primary(rc) == SQLITE_NOTADB; }

std::string ErrorText(sqlite3* db, int rc) {
  const char* msg = db ? sqlite3_errmsg(db) : nullptr;
  return msg && *msg ? msg : sqlite3_errstr(rc);
}

int Clamp(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

std::string FloatText(float f) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, res.ptr);
}

std::string ValueText(const Value& v) {
  switch (v.index()) {
    case 0: return std::to_string(std::get<0>(v));
    case 1: return FloatText(std::get<1>(v));
    default: return std::get<2>(v);
  }
}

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

int BindText(sqlite3_stmt* st, int index, const std::string& text) {
  // SQLITE_STATIC: the text outlives the step; every use rebinds all parameters.
  return sqlite3_bind_text64(st, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string ColumnText(sqlite3_stmt* st, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  return p ? std::string(p, size_t(sqlite3_column_bytes(st, col))) : std::string();
}

// Steps a statement that returns no rows, unless a bind already failed (`bound` is the result of
// the binds), and readies it for its next use. The error text is taken before the reset.
int StepDone(sqlite3* db, sqlite3_stmt* st, std::string* error, int bound = SQLITE_OK) {
  int rc = bound == SQLITE_OK ? sqlite3_step(st) : bound;
  if (rc == SQLITE_DONE)
    rc = SQLITE_OK;
  else if (error)
    *error = ErrorText(db, rc);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return rc;
}

// One-row, one-column query used while opening.
int QueryInt(sqlite3* db, const char* sql, int64_t* out) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  Stmt st(raw);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
  *out = sqlite3_column_int64(st.get(), 0);
  return SQLITE_OK;
}

int QueryText(sqlite3* db, const char* sql, std::string* out) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  Stmt st(raw);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
  *out = ColumnText(st.get(), 0);
  return SQLITE_OK;
}

int Prepare(sqlite3* db, const char* sql, Stmt* out) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  out->reset(raw);
  return rc;
}

int PrepareAll(Connection& c) {
  sqlite3* db = c.db.get();
  const std::pair<Stmt*, const char*> all[] = {
      {&c.putSetting,
       "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
      {&c.deleteSetting, "DELETE FROM settings WHERE key = ?1"},
      {&c.deleteAllSettings, "DELETE FROM settings"},
      {&c.putBalance,
       "INSERT INTO balances(currency, balance) VALUES(?1, ?2) "
       "ON CONFLICT(currency) DO UPDATE SET balance = excluded.balance"},
      {&c.appendLedger,
       "INSERT INTO ledger(currency, amount, balance_after, game_time, reason, wall_time) "
       "VALUES(?1, ?2, ?3, ?4, ?5, ?6)"},
      {&c.begin, "BEGIN IMMEDIATE"},
      {&c.commit, "COMMIT"},
      {&c.rollback, "ROLLBACK"},
      {&c.ledger,
       "SELECT id, currency, amount, balance_after, game_time, reason, wall_time FROM "
       "(SELECT * FROM ledger WHERE ?1 = '' OR currency = ?1 ORDER BY id DESC LIMIT ?2) ORDER BY id"},
  };
  for (const auto& [stmt, sql] : all) {
    int rc = Prepare(db, sql, stmt);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

int LoadMirror(sqlite3* db, Mirror* m) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings", -1, &raw, nullptr);
  Stmt settings(raw);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(settings.get())) == SQLITE_ROW) {
    sqlite3_stmt* st = settings.get();
    std::string key = ColumnText(st, 0);
    switch (sqlite3_column_int(st, 1)) {
      case 0: m->settings.insert_or_assign(std::move(key), Value(Clamp(sqlite3_column_int64(st, 2)))); break;
      case 1: m->settings.insert_or_assign(std::move(key), Value(float(sqlite3_column_double(st, 2)))); break;
      default: m->settings.insert_or_assign(std::move(key), Value(ColumnText(st, 2))); break;
    }
  }
  if (rc != SQLITE_DONE) return rc;

  rc = sqlite3_prepare_v2(db, "SELECT currency, balance FROM balances", -1, &raw, nullptr);
  Stmt balances(raw);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(balances.get())) == SQLITE_ROW)
    m->balances[ColumnText(balances.get(), 0)] = Clamp(sqlite3_column_int64(balances.get(), 1));
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Opens, checks and loads a save; an empty path gives an in-memory one.
std::variant<Connected, ConnectFailure> Connect(const std::string& path) {
  const bool inMemory = path.empty();
  // SQLite takes a file too short for a header as an empty database; only a zero-length file is
  // one we may fill.
  std::error_code sizeError;
  const uintmax_t bytesBefore = inMemory ? 0 : fs::file_size(path, sizeError);
  const bool hadBytes = !sizeError && bytesBefore > 0;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(inMemory ? ":memory:" : path.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Connected out;
  out.conn.db.reset(raw);
  out.conn.path = path;
  sqlite3* db = raw;
  auto failure = [&](int code, std::string what) {
    return ConnectFailure{IsDamage(code), what + ": " + ErrorText(db, code), code};
  };
  if (rc != SQLITE_OK) return failure(rc, "cannot open it");
  if (!inMemory && sqlite3_db_readonly(db, "main") == 1)
    return ConnectFailure{false, "the file is read-only; make it writable"};
  sqlite3_busy_timeout(db, kBusyTimeoutMs);

  // The first read of the header: a file that is not a database fails here.
  int64_t version = 0, objects = 0, ourTables = 0;
  if ((rc = QueryInt(db, "PRAGMA user_version", &version)) != SQLITE_OK) return failure(rc, "cannot read it");
  if ((rc = QueryInt(db, "SELECT count(*) FROM sqlite_schema", &objects)) != SQLITE_OK)
    return failure(rc, "cannot read it");

  const bool fresh = version == 0 && objects == 0;
  if (fresh && hadBytes)
    return ConnectFailure{true, "it is not a database (" + std::to_string(bytesBefore) + " bytes, no tables)"};
  if (!fresh) {
    rc = QueryInt(db,
                  "SELECT count(*) FROM sqlite_schema WHERE type = 'table' "
                  "AND name IN ('settings', 'balances', 'ledger')",
                  &ourTables);
    if (rc != SQLITE_OK) return failure(rc, "cannot read it");
    if (version != kSchemaVersion || ourTables != 3)
      return ConnectFailure{true, "it is not a save of this game (schema version " + std::to_string(version) +
                                      ", expected " + std::to_string(kSchemaVersion) + ")"};
    std::string check;
    rc = QueryText(db, "PRAGMA quick_check", &check);
    if (rc != SQLITE_OK) return failure(rc, "cannot check it");
    if (check != "ok") return ConnectFailure{true, "it is damaged (" + check + ")"};
  }

  if (!inMemory) {
    std::string mode;
    rc = QueryText(db, "PRAGMA journal_mode = WAL", &mode);
    if (rc != SQLITE_OK) return failure(rc, "cannot switch it to write-ahead logging");
    if (mode != "wal")
      return ConnectFailure{false, "the file system does not support write-ahead logging (journal mode " + mode +
                                       "); put the save folder on a local disk"};
  }
  if ((rc = sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr)) != SQLITE_OK)
    return failure(rc, "cannot configure it");

  if (fresh) {
    const std::string script = std::string("BEGIN;") + kSchema + "COMMIT;";
    if ((rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr)) != SQLITE_OK) {
      ConnectFailure f = failure(rc, "cannot create its tables");
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return f;
    }
  }

  // A table of the right name but the wrong columns fails to prepare: not this game's save.
  if ((rc = PrepareAll(out.conn)) != SQLITE_OK) {
    ConnectFailure f = failure(rc, "its tables are not this game's");
    f.unreadable = f.unreadable || Primary(rc) == SQLITE_ERROR;
    return f;
  }
  if ((rc = LoadMirror(db, &out.mirror)) != SQLITE_OK) return failure(rc, "cannot load it");
  return out;
}

Store MakeInMemory() {
  Store s;
  auto result = Connect("");
  if (auto* c = std::get_if<Connected>(&result)) {
    s.conn = std::move(c->conn);
  } else {
    Debug::LogError("Save: cannot make an in-memory store (" + std::get<ConnectFailure>(result).reason +
                    "); values are kept but the ledger is not");
  }
  return s;
}

Store& S() {
  static Store store = MakeInMemory();
  return store;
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

// The connection to write through, or null when writes go to memory only. A save file that was
// removed or replaced under us still accepts writes into the unlinked file, which are lost: that
// counts as a failed write. `describe` names the change, and is called only to log a failure.
template <class Describe>
Connection* Writable(Store& s, const Describe& describe) {
  if (!s.conn) return nullptr;
  Connection& c = *s.conn;
  if (!c.path.empty()) {
    int moved = 0;
    if (sqlite3_file_control(c.db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) {
      if (!s.writeFailing)
        Debug::LogError("Save: cannot write " + describe() + ": " + c.path +
                        " was removed or replaced while the game ran. Changes are kept for this run only; "
                        "restart the game to make a fresh save.");
      s.writeFailing = true;
      return nullptr;
    }
  }
  return &c;
}

template <class Describe>
void Report(Store& s, int rc, const Describe& describe, const std::string& error) {
  if (rc == SQLITE_OK) {
    s.writeFailing = false;
    return;
  }
  if (s.writeFailing) return;
  s.writeFailing = true;
  Debug::LogError("Save: cannot write " + describe() + " to " + (s.conn ? s.conn->path : "") + " (" + error +
                  "). The change is kept for this run only; free disk space or fix the save folder's "
                  "permissions. Further write errors stay unlogged until a write succeeds.");
}

std::string Quoted(const std::string& key) { return "\"" + key + "\""; }

void PutSetting(const std::string& key, Value value) {
  Store& s = S();
  auto describe = [&] { return Quoted(key); };
  if (Connection* c = Writable(s, describe)) {
    sqlite3_stmt* st = c->putSetting.get();
    int rc = BindText(st, 1, key);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, 2, int(value.index()));
    if (rc == SQLITE_OK) {
      switch (value.index()) {
        case 0: rc = sqlite3_bind_int(st, 3, std::get<0>(value)); break;
        case 1: rc = sqlite3_bind_double(st, 3, double(std::get<1>(value))); break;
        default: rc = BindText(st, 3, std::get<2>(value)); break;
      }
    }
    std::string error;
    rc = StepDone(c->db.get(), st, &error, rc);
    Report(s, rc, describe, error);
  }
  s.mirror.settings.insert_or_assign(key, std::move(value));
}

const Value* FindSetting(const std::string& key) {
  const auto& settings = S().mirror.settings;
  auto it = settings.find(key);
  return it == settings.end() ? nullptr : &it->second;
}

}  // namespace

// --- Save ---

SaveOpenResult Save::Open(const std::string& dir) {
  SaveOpenResult result;
  auto fail = [&](const std::string& message) {
    result.error = message;
    Debug::LogError("Save: " + message);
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

  const std::string path = (folder / kFileName).string();
  const bool existed = fs::exists(path, ec);
  auto attempt = Connect(path);
  if (auto* f = std::get_if<ConnectFailure>(&attempt)) {
    if (!f->unreadable)
      return fail("cannot open the save " + path + ": " + f->reason +
                  (Primary(f->code) == SQLITE_BUSY || Primary(f->code) == SQLITE_LOCKED
                       ? "; another program holds it: close any other copy of the game or the save tool"
                       : ""));
    std::string moveError;
    std::string aside = MoveAside(path, &moveError);
    if (aside.empty())
      return fail("the save " + path + " cannot be read (" + f->reason + ") and cannot be moved aside (" + moveError +
                  "); move or delete it by hand");
    Debug::LogWarning("Save: " + path + " could not be read (" + f->reason + "); moved it aside to " + aside +
                      " and started a fresh save with default values");
    result.movedAsideTo = aside;
    attempt = Connect(path);
    if (auto* again = std::get_if<ConnectFailure>(&attempt))
      return fail("cannot make a fresh save at " + path + ": " + again->reason);
  } else if (!existed) {
    Debug::Log("Save: made a new save at " + path);
  } else {
    Debug::Log("Save: using " + path);
  }

  Connected& c = std::get<Connected>(attempt);
  Store& s = S();
  s.conn.reset();  // the old file closes (and checkpoints) before the new one takes over
  s.conn = std::move(c.conn);
  s.mirror = std::move(c.mirror);
  s.writeFailing = false;
  result.ok = true;
  return result;
}

void Save::OpenInMemory() { S() = MakeInMemory(); }

void Save::Close() {
  Store& s = S();
  s.conn.reset();
  s = MakeInMemory();
}

bool Save::IsOpen() {
  const Store& s = S();
  return s.conn && !s.conn->path.empty();
}

std::string Save::Path() {
  const Store& s = S();
  return s.conn ? s.conn->path : std::string();
}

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
void Settings::SetFloat(const std::string& key, float value) { PutSetting(key, Value(value)); }
void Settings::SetString(const std::string& key, const std::string& value) { PutSetting(key, Value(value)); }

bool Settings::HasKey(const std::string& key) { return FindSetting(key) != nullptr; }

void Settings::DeleteKey(const std::string& key) {
  Store& s = S();
  auto describe = [&] { return "the removal of " + Quoted(key); };
  if (Connection* c = Writable(s, describe)) {
    sqlite3_stmt* st = c->deleteSetting.get();
    std::string error;
    int rc = BindText(st, 1, key);
    rc = StepDone(c->db.get(), st, &error, rc);
    Report(s, rc, describe, error);
  }
  s.mirror.settings.erase(key);
}

void Settings::DeleteAll() {
  Store& s = S();
  auto describe = [] { return std::string("the removal of every setting"); };
  if (Connection* c = Writable(s, describe)) {
    std::string error;
    int rc = StepDone(c->db.get(), c->deleteAllSettings.get(), &error);
    Report(s, rc, describe, error);
  }
  s.mirror.settings.clear();
}

std::vector<Settings::Entry> Settings::All() {
  std::vector<Entry> out;
  const auto& settings = S().mirror.settings;
  out.reserve(settings.size());
  for (const auto& [key, value] : settings) out.push_back({key, Type(value.index()), ValueText(value)});
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return out;
}

// --- Currency ---

int Currency::Balance(const std::string& currency) {
  const auto& balances = S().mirror.balances;
  auto it = balances.find(currency);
  return it == balances.end() ? 0 : it->second;
}

int Currency::Add(const std::string& currency, int amount, const std::string& reason) {
  Store& s = S();
  const int before = Balance(currency);
  const int64_t wanted = int64_t(before) + amount;
  const int after = Clamp(wanted);
  if (after != wanted)
    Debug::LogWarning("Currency: adding " + std::to_string(amount) + " to " + Quoted(currency) + " (balance " +
                      std::to_string(before) + ") goes past the int range; the balance stops at " +
                      std::to_string(after));
  const int applied = int(int64_t(after) - before);

  auto describe = [&] { return "the " + Quoted(currency) + " balance"; };
  if (Connection* c = Writable(s, describe)) {
    sqlite3* db = c->db.get();
    std::string error;
    int rc = StepDone(db, c->begin.get(), &error);
    if (rc == SQLITE_OK) {
      sqlite3_stmt* st = c->putBalance.get();
      rc = BindText(st, 1, currency);
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, 2, after);
      rc = StepDone(db, st, &error, rc);
    }
    if (rc == SQLITE_OK) {
      sqlite3_stmt* st = c->appendLedger.get();
      const std::string wall = WallTimeUtc();
      const double gameTime = std::isnan(Time::time) ? 0.0 : Time::time;  // SQLite stores NaN as NULL
      rc = BindText(st, 1, currency);
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, 2, applied);
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, 3, after);
      if (rc == SQLITE_OK) rc = sqlite3_bind_double(st, 4, gameTime);
      if (rc == SQLITE_OK) rc = BindText(st, 5, reason);
      if (rc == SQLITE_OK) rc = BindText(st, 6, wall);
      rc = StepDone(db, st, &error, rc);
    }
    if (rc == SQLITE_OK) rc = StepDone(db, c->commit.get(), &error);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) StepDone(db, c->rollback.get(), nullptr);
    Report(s, rc, describe, error);
  }
  s.mirror.balances[currency] = after;
  return after;
}

std::vector<std::pair<std::string, int>> Currency::Balances() {
  const auto& balances = S().mirror.balances;
  return {balances.begin(), balances.end()};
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
      out.push_back({sqlite3_column_int64(st, 0), ColumnText(st, 1), Clamp(sqlite3_column_int64(st, 2)),
                     Clamp(sqlite3_column_int64(st, 3)), sqlite3_column_double(st, 4), ColumnText(st, 5),
                     ColumnText(st, 6)});
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK) Debug::LogError("Save: cannot read the ledger of " + s.conn->path + ": " + ErrorText(db, rc));
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return out;
}

}  // namespace engine

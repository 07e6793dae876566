#include "platform/save/save_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace engine::savefile {

using sqlite::BindText;
using sqlite::ColumnText;
using sqlite::ErrorText;
using sqlite::IsDamage;
using sqlite::Primary;
using sqlite::QueryInt;
using sqlite::QueryText;
using sqlite::StepDone;

namespace {

std::tm UtcNow(int* millis) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  std::time_t secs = std::time_t(ms / 1000);
  if (millis) *millis = int(ms % 1000);
  std::tm t{};
  gmtime_r(&secs, &t);
  return t;
}

}  // namespace

std::string WallTimeUtc() {
  int ms = 0;
  std::tm t = UtcNow(&ms);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, ms);
  return buf;
}

namespace {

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

}  // namespace

std::string Quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

std::string ValueText(const Value& v) {
  switch (v.index()) {
    case 0: return std::to_string(std::get<0>(v));
    case 1: return FloatText(std::get<1>(v));
    case 2: return std::get<2>(v);
    default: return std::get<3>(v).stored;
  }
}

Settings::Type TypeOf(const Value& v) { return v.index() < 3 ? Settings::Type(v.index()) : std::get<3>(v).type; }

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
      out.push_back("the " + Quoted(currency) + " balance cannot be read: " + b.problem +
                    "; the game reads 0 and adds nothing to it");
  return out;
}

// --- Opening ---

Refusal Unusable(sqlite3* db, int code, const std::string& what) {
  return Refusal{
      Refusal::Kind::Unusable, what + ": " + ErrorText(db, code), code, {}, db ? sqlite3_system_errno(db) : 0};
}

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
    rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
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
    const Kind kind = Primary(code) == SQLITE_NOTADB    ? Kind::Foreign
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

// PATH read into memory without writing anything beside it. A damaged save is read as far as it
// can be (*recovered says what a game would keep of it); a missing one gives an empty copy.
std::variant<Connected, std::string> ReadCopy(const std::string& path, const std::string& dir, std::string* recovered) {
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

}  // namespace engine::savefile

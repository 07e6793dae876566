// The settings and currency stores on one SQLite save.
//
// In this file, in order:
//   the store's state (the open connection, the lock, changes waiting for the disk);
//   writing (each change in its own transaction, retried with everything pending after a failure);
//   Save: opening (salvage and backup restore of a damaged file), read-only opening, closing,
//         status, flushing and the online backup;
//   Settings: typed reads with the caller's default, checked writes, the list of every key;
//   Currency: balances read from the stored value, changes as one statement with their ledger row,
//             the ledger.
// The file format and its salvage live in save_file.cpp and save_salvage.cpp.

#include "platform/save/save_store.h"

#include "platform/save/player_options.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <variant>

#include "platform/core/debug.h"
#include "platform/core/time.h"
#include "platform/save/save_file.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using namespace savefile;
using sqlite::BindText;
using sqlite::ColumnText;
using sqlite::ErrorText;
using sqlite::Primary;
using sqlite::StepDone;

// A coin change not yet written, with what its ledger row will say.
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
    if (value) m.settings.insert_or_assign(key, *value);
    else m.settings.erase(key);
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
    return "cannot add " + std::to_string(a.amount) + " to " + Quoted(a.currency) +
           ": the stored balance cannot be read (" + b.problem + "); nothing was added";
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
      Debug::LogError("Currency: an unsaved change is dropped: " +
                      RefusalText(p.adds[i], s.committed[p.adds[i].currency]));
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
  if (value) s.mirror.settings.insert_or_assign(key, std::move(*value));
  else s.mirror.settings.erase(key);
}

const Value* FindSetting(const std::string& key) {
  const auto& settings = S().mirror.settings;
  auto it = settings.find(key);
  return it == settings.end() ? nullptr : &it->second;
}

}  // namespace

// --- Save ---

SaveOpenResult Save::Open(const std::string& dir, const Options& options) {
  PlayerOptions::Reload();  // the options are the new save's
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
                    (busy ? error + "; close that game, and the save is salvaged when a game starts next" : error));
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
  PlayerOptions::Reload();  // the options are the new save's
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

void Save::OpenInMemory() {
  PlayerOptions::Reload();
  S() = MakeInMemory();
}

void Save::Close() {
  PlayerOptions::Reload();  // the options are the new save's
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
  int rc =
      sqlite3_open_v2(temp.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Db dest(raw);
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(raw, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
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
  if (!b.problem.empty() || int64_t(b.value) + amount < INT_MIN || int64_t(b.value) + amount > INT_MAX)
    return refuse(b);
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
    out.push_back(
        {name, b.problem.empty() ? b.value : 0, b.stored.empty() ? std::to_string(b.value) : b.stored, b.problem});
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

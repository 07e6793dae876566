#pragma once
// The saved state: the settings store and the currency store, both in one SQLite database in the
// save folder. Reads come from an in-memory mirror and cost no I/O; every write is committed to the
// database before the call returns, so a killed process loses nothing it was told was written.
//
// Several programs may write one save at once (a game and the save tool): a coin change is one
// statement on the stored balance, inside the transaction that writes its ledger row, so the
// ledger always sums to the balance. The store notices commits by others (SQLite's data version)
// and reads the save again before it shows a balance and before it writes. Only one game runs on a
// save at a time: a game opens it with `lock`, which holds DIR/save.lock for the run.
//
// A write that cannot reach the disk still takes effect in memory, and it is tried again, with every
// other unsaved change, at the next write. Status() says whether progress is being saved, and why
// not, for the player's notice and the program's exit status.
//
// Main thread only. Nothing here throws.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct SaveOpenResult {
  bool ok = false;
  std::string error;         // when !ok: what went wrong and how to fix it
  bool busy = false;         // when !ok: another game holds the save
  std::string movedAsideTo;  // set when an unreadable or damaged save was moved out of the way
  std::string recovered;     // then: what was kept (from the file or its backup) and what was lost
  // Stored values that cannot be read as their type, one sentence each; the game reads defaults.
  std::vector<std::string> problems;
};

struct SaveStatus {
  bool saving = true;     // false while changes wait in memory, or for a read-only copy
  bool readOnly = false;  // a read-only copy: nothing is written, as asked
  std::string reason;     // when a write failed, for the player: "the disk is full"
  std::string error;      // the full error, for the log
  size_t unsaved = 0;     // changes that wait in memory
};

struct SaveBackupResult {
  bool ok = false;
  bool skipped = false;  // nothing changed since the last backup, or there is no file to copy
  std::string path;
  std::string error;
  uintmax_t bytes = 0;
  double seconds = 0;
};

class Save {
 public:
  struct Options {
    bool lock = false;  // a game: refuse the save while another game holds it, and hold it
  };
  // Opens DIR/save.db, creating the folder and the file when missing. A file that is not a save of
  // this game, or fails its check, is renamed aside to "save.db.broken-YYYYMMDD-HHMMSS" (UTC, with
  // its -wal and -shm files) after every setting, balance and ledger row that can still be read
  // was copied into the new save; what cannot be read is taken from the backup, when there is one.
  // The result and the log say what was kept and what was lost. A folder that cannot be created or
  // written, or a save another game holds, returns ok=false, creates nothing, and leaves the store
  // that was open before in place.
  static SaveOpenResult Open(const std::string& dir, const Options& options);
  static SaveOpenResult Open(const std::string& dir) { return Open(dir, Options{}); }
  // Reads DIR/save.db into memory without writing anything to the folder, so it works on
  // read-only media and while a game runs. A damaged save is read as far as it can be, and the
  // file is left as it is. Later writes change the copy in memory only. A missing file gives an
  // empty copy.
  static SaveOpenResult OpenReadOnly(const std::string& dir);
  // A fresh, empty store that writes nothing to disk. This is also the store before any Open and
  // after Close.
  static void OpenInMemory();
  // Changes that still wait in memory (Status().unsaved) are dropped: callers that care try Flush
  // first and say what was lost.
  static void Close();
  static bool IsOpen();             // true when backed by a file that is written
  static bool IsReadOnly();         // true for a copy made by OpenReadOnly
  static std::string Path();        // the database file that is written; empty otherwise
  static std::string DefaultDir();  // $XDG_DATA_HOME/silkfang, else $HOME/.local/share/silkfang

  static SaveStatus Status();
  // Writes the changes that wait in memory now. True when none wait.
  static bool Flush();
  // Copies the committed save with SQLite's online backup to DIR/save.db.backup (written aside and
  // renamed, so a crash leaves the previous backup whole), after syncing the save to the disk.
  // Skipped when nothing changed since the last one.
  static SaveBackupResult Backup();
  static std::string BackupPath(const std::string& dir);
};

// Integers, floats and strings by key. A read of an absent key, of a key that holds another type,
// or of a stored value that cannot be read as its type, yields the reader's default. A write
// replaces the key's value and its type. A float that is not a number is refused.
class Settings {
 public:
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetInt(const std::string& key, int value);
  static float GetFloat(const std::string& key, float defaultValue = 0.f);
  static void SetFloat(const std::string& key, float value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static void SetString(const std::string& key, const std::string& value);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();  // the settings only; balances and the ledger stay

  enum class Type { Int, Float, String };
  struct Entry {
    std::string key;
    Type type;
    std::string value;    // as text; a float in its shortest form that reads back exactly
    std::string problem;  // set when the stored value cannot be read as its type (`value` is as stored)
  };
  static std::vector<Entry> All();  // sorted by key
};

struct LedgerEntry {
  int64_t id;
  std::string currency;
  int64_t amount;
  int64_t balanceAfter;
  double gameTime;  // Time::time at the add
  std::string reason;
  std::string wallTime;  // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
};

struct CurrencyChange {
  enum class Outcome {
    Saved,    // added and committed
    Unsaved,  // added in memory; the write failed and waits for the next one (Save::Status)
    Refused,  // not added: the sum would leave the int range, or the stored balance is unreadable
  };
  Outcome outcome = Outcome::Saved;
  int balance = 0;    // the balance after the change (unchanged when refused)
  std::string error;  // when not saved: why
};

// Signed adds to named balances, each recorded in the ledger. Negative balances are allowed: a
// caller that spends checks the balance first. A sum beyond the int range is refused, never
// clamped, with an error in the log.
class Currency {
 public:
  static int Balance(const std::string& currency);  // 0 when never touched or unreadable
  // Returns the new balance (the old one when refused).
  static int Add(const std::string& currency, int amount, const std::string& reason = "");
  static CurrencyChange Change(const std::string& currency, int amount, const std::string& reason = "");
  static std::vector<std::pair<std::string, int>> Balances();  // every currency, sorted by name

  struct Entry {
    std::string currency;
    int balance = 0;      // 0 when unreadable
    std::string stored;   // the stored value as text
    std::string problem;  // set when the stored balance cannot be read as an int
  };
  static std::vector<Entry> All();  // sorted by name
  // Oldest first. An empty currency means every currency. A nonzero limit keeps only the most
  // recent `limit` entries.
  static std::vector<LedgerEntry> Ledger(const std::string& currency = "", size_t limit = 0);
};

}  // namespace engine

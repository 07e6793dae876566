#pragma once
// The saved state: the settings store and the currency store, both in one SQLite database in the
// save folder. Reads come from an in-memory mirror and cost no I/O; every write is committed to the
// database before the call returns, so a killed process loses nothing it was told was written.
//
// Main thread only. One process writes a save at a time: the mirror is loaded at Open and is not
// refreshed if another process (the save tool, say) changes the file while the game runs.
// Nothing here throws. A write that cannot reach the disk keeps its value in memory for the rest of
// the run and logs an error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct SaveOpenResult {
  bool ok = false;
  std::string error;         // when !ok: what went wrong and how to fix it
  std::string movedAsideTo;  // set when an unreadable save was moved out of the way
};

class Save {
 public:
  // Opens DIR/save.db, creating the folder and the file when missing. A file that is corrupt,
  // truncated, not a database, or a database of some other program is renamed aside to
  // "save.db.broken-YYYYMMDD-HHMMSS" (UTC, with its -wal and -shm files), a fresh save is made, and
  // the debug log names both paths. A folder that cannot be created or written returns ok=false,
  // creates nothing, and leaves the store that was open before in place.
  static SaveOpenResult Open(const std::string& dir);
  // A fresh, empty store that writes nothing to disk. This is also the store before any Open and
  // after Close.
  static void OpenInMemory();
  static void Close();
  static bool IsOpen();             // true when backed by a file
  static std::string Path();        // the database file; empty in memory
  static std::string DefaultDir();  // $XDG_DATA_HOME/silkfang, else $HOME/.local/share/silkfang
};

// Integers, floats and strings by key. A read of an absent key, or of a key that holds another
// type, yields the reader's default. A write replaces the key's value and its type.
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
    std::string value;  // as text; a float in its shortest form that reads back exactly
  };
  static std::vector<Entry> All();  // sorted by key
};

struct LedgerEntry {
  int64_t id;
  std::string currency;
  int amount;  // what was applied, which differs from what was asked only when clamped
  int balanceAfter;
  double gameTime;  // Time::time at the add
  std::string reason;
  std::string wallTime;  // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
};

// Signed adds to named balances, each recorded in the ledger. Negative balances are allowed: a
// caller that spends checks the balance first. A sum beyond the int range is clamped to it, with a
// warning in the log.
class Currency {
 public:
  static int Balance(const std::string& currency);  // 0 when never touched
  // Returns the new balance.
  static int Add(const std::string& currency, int amount, const std::string& reason = "");
  static std::vector<std::pair<std::string, int>> Balances();  // every currency, sorted by name
  // Oldest first. An empty currency means every currency. A nonzero limit keeps only the most
  // recent `limit` entries.
  static std::vector<LedgerEntry> Ledger(const std::string& currency = "", size_t limit = 0);
};

}  // namespace engine

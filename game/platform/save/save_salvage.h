#pragma once
// Salvage of a damaged save: read every row that can still be read, choose between what the file
// and its backup still hold, and write it all into a fresh save. Internal to the save area.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/save/sqlite_util.h"

namespace engine::salvage {

struct SettingRow {
  std::string key;
  int64_t type = 0;
  sqlite::Raw value;
};
struct BalanceRow {
  std::string currency;
  sqlite::Raw balance;
};
struct LedgerRow {
  int64_t id = 0;  // 0: a new row, numbered when written
  std::string currency;
  sqlite::Raw amount, balanceAfter, gameTime;
  std::string reason, wallTime;
};

template <class Row>
struct Part {
  std::vector<Row> rows;
  bool complete = false;  // read to its end without an error
  bool Usable() const { return complete || !rows.empty(); }
};

struct Contents {
  Part<SettingRow> settings;
  Part<BalanceRow> balances;
  Part<LedgerRow> ledger;
  int skipped = 0;  // rows read but unfit for a save (a null, or a type the table does not allow)
};

// Reads what it can of a save's three tables. Each table is read in its key order up to its
// first damage; settings and balances are then read from their other end back to the damage.
Contents ReadWhatCan(sqlite3* db);

struct Plan {
  Contents contents;
  std::string report;  // "kept ...; lost ..." for the log and the save tool
};
// Chooses, table by table, what the damaged file still holds, else what its backup holds (null
// when there is none; `backupWhen` names its time). Balances whose table was lost come from the
// last row of their ledger. Every balance whose kept history does not sum to it gets a ledger row
// for the difference, so the ledger sums to the balance again.
Plan Choose(const Contents& file, const Contents* backup, const std::string& backupWhen, const std::string& wallTime);

// Writes the plan's contents into an empty save, in one transaction.
int Write(sqlite3* db, const Contents& contents, std::string* error);

}  // namespace engine::salvage

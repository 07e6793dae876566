/*
 * Turns the readable remains of a SQLite save into contents for a new one, in three steps that
 * share no state except the Contents passed between them. ReadWhatCan scans a database and marks
 * each table as complete or cut short. Choose works purely in memory: it takes those marks and
 * rows for the file and an optional backup, picks a source per table, evens out the ledger and
 * words the report. Write then stores the chosen rows in one transaction. Values travel as Raw
 * from column to bind, so one of an unexpected kind can be carried over without first being forced
 * into a number.
 */
#include "platform/save/save_salvage.h"

#include <algorithm>
#include <climits>
#include <map>

namespace engine::salvage {
namespace {

using sqlite::Raw;
using sqlite::Stmt;

// Runs SQL and hands each row to ROW until the end or the first error. True when it reached the
// end. A row callback returning false stops the scan early, which counts as reaching the end.
template <class F>
bool Scan(sqlite3* db, const char* sql, F&& row) {
  Stmt st;
  if (sqlite::Prepare(db, sql, &st, false) != SQLITE_OK) return false;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
    if (!row(st.get())) return true;
  // Any code other than SQLITE_DONE means the scan broke off, as on a corrupt page. Rows already
  // handed to the callback stay with the caller, which is what makes a partial read useful.
  return rc == SQLITE_DONE;
}

std::string Text(sqlite3_stmt* st, int col) { return sqlite::ColumnText(st, col); }

// A table keyed by text: forward up to the damage, then backward from the end down to it.
template <class Row, class Make>
Part<Row> ReadKeyed(sqlite3* db, const char* forward, const char* backward, Make&& make, int* skipped) {
  Part<Row> part;
  std::string last;
  bool any = false;
  auto take = [&](sqlite3_stmt* st, std::vector<Row>& into) {
    Row r;
    if (make(st, &r)) into.push_back(std::move(r));
    else ++*skipped;
  };
  part.complete = Scan(db, forward, [&](sqlite3_stmt* st) {
    // Noted before the row is judged, so a row that take() skips still moves the boundary.
    // Otherwise the backward pass could meet it again and count it twice.
    last = Text(st, 0);
    any = true;
    take(st, part.rows);
    return true;
  });
  if (part.complete) return part;
  std::vector<Row> tail;
  // The result is ignored because this pass may well end at the same damage. The part stays marked
  // incomplete even if the pass gets all the way down to `last`, and Choose then reports a loss.
  Scan(db, backward, [&](sqlite3_stmt* st) {
    // If the forward pass read a, b and c, the backward pass may take z and y but stops on
    // reaching c, so no row is taken twice. `any` tells "nothing read yet" apart from a last key
    // that is the empty string.
    if (any && Text(st, 0) <= last) return false;
    take(st, tail);
    return true;
  });
  // The tail was gathered in descending order; inserting it reversed keeps the whole part
  // ascending by key.
  part.rows.insert(part.rows.end(), tail.rbegin(), tail.rend());
  return part;
}

// Checks the range as well as the kind: a stored 3000000000 is an SQLite integer but does not fit
// the int that the currency store works with.
bool IsInt(const Raw& r) { return r.kind == SQLITE_INTEGER && r.i >= INT_MIN && r.i <= INT_MAX; }

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  // Gives "a", "a and b" or "a, b and c", depending on the count.
  for (size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return out;
}

}  // namespace

Contents ReadWhatCan(sqlite3* db) {
  Contents c;
  c.settings = ReadKeyed<SettingRow>(
      db, "SELECT key, type, value FROM settings ORDER BY key",
      "SELECT key, type, value FROM settings ORDER BY key DESC",
      [](sqlite3_stmt* st, SettingRow* r) {
        r->key = Text(st, 0);
        r->type = sqlite3_column_int64(st, 1);
        r->value = Raw::Read(st, 2);
        // The stored type is checked because sqlite3_column_int64 would quietly turn text or null
        // into a number. The range 0 to 2 matches the int, float and string cases that the
        // settings store writes.
        return sqlite3_column_type(st, 0) != SQLITE_NULL && sqlite3_column_type(st, 1) == SQLITE_INTEGER &&
               r->type >= 0 && r->type <= 2 && r->value.kind != SQLITE_NULL;
      },
      &c.skipped);
  c.balances = ReadKeyed<BalanceRow>(
      db, "SELECT currency, balance FROM balances ORDER BY currency",
      "SELECT currency, balance FROM balances ORDER BY currency DESC",
      [](sqlite3_stmt* st, BalanceRow* r) {
        r->currency = Text(st, 0);
        r->balance = Raw::Read(st, 1);
        // Only nulls are refused. A balance stored as text or a real is kept as it is; Choose
        // shows it as "?" and leaves its ledger alone.
        return sqlite3_column_type(st, 0) != SQLITE_NULL && r->balance.kind != SQLITE_NULL;
      },
      &c.skipped);
  // Read forward only, so a ledger cut short holds nothing from beyond the damage. Choose relies
  // on this when it names the last id as the point where history stops.
  c.ledger.complete =
      Scan(db, "SELECT id, currency, amount, balance_after, game_time, reason, wall_time FROM ledger ORDER BY id",
           [&](sqlite3_stmt* st) {
             LedgerRow r;
             r.id = sqlite3_column_int64(st, 0);
             r.currency = Text(st, 1);
             r.amount = Raw::Read(st, 2);
             r.balanceAfter = Raw::Read(st, 3);
             r.gameTime = Raw::Read(st, 4);
             r.reason = Text(st, 5);
             r.wallTime = Text(st, 6);
             // An id of 0 or less is unfit because 0 marks a new row that Write has numbered on
             // insertion.
             bool fit = r.id > 0 && sqlite3_column_type(st, 1) != SQLITE_NULL && r.amount.kind != SQLITE_NULL &&
                        r.balanceAfter.kind != SQLITE_NULL && r.gameTime.kind != SQLITE_NULL &&
                        sqlite3_column_type(st, 5) != SQLITE_NULL && sqlite3_column_type(st, 6) != SQLITE_NULL;
             if (fit) c.ledger.rows.push_back(std::move(r));
             else ++c.skipped;
             return true;
           });
  return c;
}

Plan Choose(const Contents& file, const Contents* backup, const std::string& backupWhen, const std::string& wallTime) {
  // The order matters: the ledger is settled before the balances, which may be derived from it,
  // and the balancing rows come after both.
  Plan plan;
  Contents& out = plan.contents;
  out.skipped = file.skipped;
  std::vector<std::string> kept, lost, fromBackup;
  const bool haveBackup = backup != nullptr;

  // Settings.
  if (file.settings.Usable()) {
    // A partly read table still wins over a complete one in the backup, and the two are never
    // merged. A table read to its end with no rows also counts as usable, so an empty settings
    // table stays empty.
    out.settings = file.settings;
    kept.push_back(Plural(out.settings.rows.size(), "setting", "settings"));
    if (!file.settings.complete) lost.push_back("the settings in the damaged part of the file");
  } else if (haveBackup && backup->settings.Usable()) {
    out.settings = backup->settings;
    kept.push_back(Plural(out.settings.rows.size(), "setting", "settings"));
    fromBackup.push_back("the settings");
    lost.push_back("settings changed since the backup");
  } else {
    lost.push_back("every setting");
  }

  // Ledger.
  const Contents* ledgerSource = nullptr;
  if (file.ledger.Usable()) {
    ledgerSource = &file;
  } else if (haveBackup && backup->ledger.Usable()) {
    ledgerSource = backup;
    fromBackup.push_back("the ledger");
  }
  if (ledgerSource) {
    out.ledger = ledgerSource->ledger;
    const auto& rows = out.ledger.rows;
    if (ledgerSource->ledger.complete) {
      kept.push_back("the ledger (" + Plural(rows.size(), "row", "rows") + ")");
      if (ledgerSource == backup) lost.push_back("the ledger's rows since the backup");
    } else if (rows.empty()) {
      lost.push_back("the whole ledger");
    } else {
      kept.push_back("the ledger up to #" + std::to_string(rows.back().id));
      lost.push_back("the ledger after #" + std::to_string(rows.back().id));
    }
  } else {
    lost.push_back("the whole ledger");
  }

  // Balances: the file's table; else the last row of each currency in the file's ledger, which is
  // newer than any backup; else the backup's table; else the last rows of the backup's ledger.
  std::vector<std::string> fromLedger;
  const bool backupBalances = haveBackup && backup->balances.Usable();
  if (file.balances.Usable()) {
    out.balances = file.balances;
    if (!file.balances.complete) lost.push_back("the balances in the damaged part of the file");
  } else if (!out.ledger.rows.empty() && (ledgerSource == &file || !backupBalances)) {
    // Rows are in id order, so later ones overwrite earlier ones: gold rows with balances after of
    // 50 and then 30 leave gold at 30.
    std::map<std::string, Raw> last;
    for (const LedgerRow& r : out.ledger.rows) last[r.currency] = r.balanceAfter;
    for (const auto& [currency, balance] : last) {
      out.balances.rows.push_back({currency, balance});
      fromLedger.push_back(currency);
    }
    out.balances.complete = true;
  } else if (backupBalances) {
    out.balances = backup->balances;
    fromBackup.push_back("the balances");
  } else {
    lost.push_back("every balance");
  }
  if (!out.balances.rows.empty()) {
    std::vector<std::string> shown;
    for (const BalanceRow& b : out.balances.rows) {
      // Names at most four balances. With six, the list shows four and "...", while the count in
      // front of it still says 6.
      if (shown.size() == 4) {
        shown.push_back("...");
        break;
      }
      shown.push_back(b.currency + " " + (b.balance.kind == SQLITE_INTEGER ? std::to_string(b.balance.i) : "?"));
    }
    std::string list;
    for (const std::string& s : shown) list += (list.empty() ? "" : ", ") + s;
    kept.push_back(Plural(out.balances.rows.size(), "balance", "balances") + " (" + list + ")");
  }

  // The ledger sums to each balance again: one row for whatever history was lost.
  int reconciled = 0;
  int64_t nextId = 0;
  for (const BalanceRow& b : out.balances.rows) {
    // Without a whole number in int range there is no difference to compute, so such a balance
    // gets no balancing row.
    if (!IsInt(b.balance)) continue;
    int64_t sum = 0;
    for (const LedgerRow& r : out.ledger.rows)
      if (r.currency == b.currency && r.amount.kind == SQLITE_INTEGER) sum += r.amount.i;
    if (sum == b.balance.i) continue;
    LedgerRow r;
    r.id = nextId;
    r.currency = b.currency;
    r.amount.kind = SQLITE_INTEGER;
    // With a balance of 100 and kept amounts summing to 70, the new row carries +30 and a balance
    // after of 100. If no rows were kept, it carries the full 100.
    r.amount.i = b.balance.i - sum;
    r.balanceAfter = b.balance;
    r.gameTime.kind = SQLITE_FLOAT;
    r.reason = "history lost in a damaged save";
    r.wallTime = wallTime;
    out.ledger.rows.push_back(std::move(r));
    ++reconciled;
  }
  // The flags now describe the merged result and no longer how well each source was read; the
  // losses are already recorded in `lost`.
  out.ledger.complete = out.settings.complete = out.balances.complete = true;

  // A typical result is "kept 12 settings, the ledger up to #40 and 1 balance (gold 30); lost the
  // ledger after #40".
  std::string report = "kept " + (kept.empty() ? std::string("nothing") : Join(kept));
  if (!fromBackup.empty()) report += "; " + Join(fromBackup) + " came from the backup of " + backupWhen;
  if (!fromLedger.empty()) report += "; the balances came from the last rows of their ledger";
  if (!lost.empty()) report += "; lost " + Join(lost);
  if (out.skipped > 0) report += "; skipped " + Plural(size_t(out.skipped), "row", "rows") + " that made no sense";
  if (reconciled > 0)
    report += "; " + Plural(size_t(reconciled), "ledger row", "ledger rows") +
              " (\"history lost in a damaged save\") make the ledger sum to the balance again";
  plan.report = report;
  return plan;
}

int Write(sqlite3* db, const Contents& c, std::string* error) {
  Stmt setting, balance, ledger;
  // IMMEDIATE takes the write lock at once, so a competing writer shows up here and not halfway
  // through the inserts. From here on each step runs only while rc is SQLITE_OK.
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite::Prepare(db, "INSERT OR REPLACE INTO settings(key, type, value) VALUES(?1, ?2, ?3)", &setting, false);
  if (rc == SQLITE_OK)
    rc = sqlite::Prepare(db, "INSERT OR REPLACE INTO balances(currency, balance) VALUES(?1, ?2)", &balance, false);
  if (rc == SQLITE_OK)
    rc = sqlite::Prepare(db,
                         "INSERT INTO ledger(id, currency, amount, balance_after, game_time, reason, wall_time) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                         &ledger, false);
  for (size_t i = 0; rc == SQLITE_OK && i < c.settings.rows.size(); ++i) {
    const SettingRow& r = c.settings.rows[i];
    sqlite3_stmt* st = setting.get();
    int b = sqlite::BindText(st, 1, r.key);
    if (b == SQLITE_OK) b = sqlite3_bind_int64(st, 2, r.type);
    if (b == SQLITE_OK) b = r.value.Bind(st, 3);
    rc = sqlite::StepDone(db, st, error, b);
  }
  for (size_t i = 0; rc == SQLITE_OK && i < c.balances.rows.size(); ++i) {
    const BalanceRow& r = c.balances.rows[i];
    sqlite3_stmt* st = balance.get();
    int b = sqlite::BindText(st, 1, r.currency);
    if (b == SQLITE_OK) b = r.balance.Bind(st, 2);
    rc = sqlite::StepDone(db, st, error, b);
  }
  for (size_t i = 0; rc == SQLITE_OK && i < c.ledger.rows.size(); ++i) {
    const LedgerRow& r = c.ledger.rows[i];
    sqlite3_stmt* st = ledger.get();
    // Null leaves the numbering to the table. Choose appends these rows after the kept ones, so an
    // automatic number cannot take an id that a later row brings with it.
    int b = r.id > 0 ? sqlite3_bind_int64(st, 1, r.id) : sqlite3_bind_null(st, 1);
    if (b == SQLITE_OK) b = sqlite::BindText(st, 2, r.currency);
    if (b == SQLITE_OK) b = r.amount.Bind(st, 3);
    if (b == SQLITE_OK) b = r.balanceAfter.Bind(st, 4);
    if (b == SQLITE_OK) b = r.gameTime.Bind(st, 5);
    if (b == SQLITE_OK) b = sqlite::BindText(st, 6, r.reason);
    if (b == SQLITE_OK) b = sqlite::BindText(st, 7, r.wallTime);
    rc = sqlite::StepDone(db, st, error, b);
  }
  // The message is fetched before the rollback, which would replace the connection's last error.
  // Text already set by a failed step is kept; a failed BEGIN or prepare has set none, so it is
  // filled in here.
  if (rc == SQLITE_OK) {
    rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && error) *error = sqlite::ErrorText(db, rc);
  } else if (error && error->empty()) {
    *error = sqlite::ErrorText(db, rc);
  }
  // SQLite ends the transaction by itself on some errors, such as a full disk, so ROLLBACK is sent
  // only while one is still open. Save::Open goes on using this connection after a failure, so the
  // transaction must not be left hanging.
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

}  // namespace engine::salvage

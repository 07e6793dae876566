#pragma once
// Small SQLite helpers shared by the save store's files. Not a face of the save area: only
// game/platform/save includes it.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

namespace engine::sqlite {

struct DbCloser {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
struct StmtFinalizer {
  void operator()(sqlite3_stmt* st) const noexcept { sqlite3_finalize(st); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

inline int Primary(int rc) { return rc & 0xff; }
inline bool IsDamage(int rc) { return Primary(rc) == SQLITE_CORRUPT || Primary(rc) == SQLITE_NOTADB; }

inline std::string ErrorText(sqlite3* db, int rc) {
  const char* msg = db ? sqlite3_errmsg(db) : nullptr;
  return msg && *msg && std::string(msg) != "not an error" ? msg : sqlite3_errstr(rc);
}

inline int BindText(sqlite3_stmt* st, int index, const std::string& text) {
  // SQLITE_STATIC: the text outlives the step; every use rebinds all parameters.
  return sqlite3_bind_text64(st, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

inline std::string ColumnText(sqlite3_stmt* st, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  return p ? std::string(p, size_t(sqlite3_column_bytes(st, col))) : std::string();
}

// Steps a statement to its end (rows are skipped), unless a bind already failed (`bound` is the
// result of the binds), and readies it for its next use. The error text is taken before the reset.
inline int StepDone(sqlite3* db, sqlite3_stmt* st, std::string* error, int bound = SQLITE_OK) {
  int rc = bound;
  if (rc == SQLITE_OK) {
    do rc = sqlite3_step(st);
    while (rc == SQLITE_ROW);
  }
  if (rc == SQLITE_DONE) rc = SQLITE_OK;
  else if (error) *error = ErrorText(db, rc);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return rc;
}

inline int Prepare(sqlite3* db, const char* sql, Stmt* out, bool persistent = true) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v3(db, sql, -1, persistent ? SQLITE_PREPARE_PERSISTENT : 0, &raw, nullptr);
  out->reset(raw);
  return rc;
}

// One-row, one-column queries.
template <class T, class Read>
int QueryOne(sqlite3* db, const char* sql, T* out, Read read) {
  Stmt st;
  int rc = Prepare(db, sql, &st, false);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
  *out = read(st.get());
  return SQLITE_OK;
}
inline int QueryInt(sqlite3* db, const char* sql, int64_t* out) {
  return QueryOne(db, sql, out, [](sqlite3_stmt* s) { return sqlite3_column_int64(s, 0); });
}
inline int QueryText(sqlite3* db, const char* sql, std::string* out) {
  return QueryOne(db, sql, out, [](sqlite3_stmt* s) { return ColumnText(s, 0); });
}

// A column's value exactly as stored (storage class and bytes), to be copied into another save.
struct Raw {
  int kind = SQLITE_NULL;
  int64_t i = 0;
  double d = 0;
  std::string bytes;  // text or blob

  static Raw Read(sqlite3_stmt* st, int col) {
    Raw r;
    r.kind = sqlite3_column_type(st, col);
    switch (r.kind) {
      case SQLITE_INTEGER: r.i = sqlite3_column_int64(st, col); break;
      case SQLITE_FLOAT: r.d = sqlite3_column_double(st, col); break;
      case SQLITE_TEXT: r.bytes = ColumnText(st, col); break;
      case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(st, col);
        r.bytes.assign(static_cast<const char*>(p), p ? size_t(sqlite3_column_bytes(st, col)) : 0);
        break;
      }
      default: break;
    }
    return r;
  }
  int Bind(sqlite3_stmt* st, int index) const {
    switch (kind) {
      case SQLITE_INTEGER: return sqlite3_bind_int64(st, index, i);
      case SQLITE_FLOAT: return sqlite3_bind_double(st, index, d);
      case SQLITE_TEXT: return BindText(st, index, bytes);
      case SQLITE_BLOB: return sqlite3_bind_blob64(st, index, bytes.data(), bytes.size(), SQLITE_STATIC);
      default: return sqlite3_bind_null(st, index);
    }
  }
};

}  // namespace engine::sqlite

/*
 * Runs SQL on SQLite in jobs on one database thread and returns the outcome through tasks.
 * Database's calls wrap their work in a lambda that receives a Connection, which goes through
 * prepare(), sqlite3_step() and, for queries, columnValue(). A failed statement throws DbError out
 * of the job, which fails the task. The handle is shared by these jobs: open() creates it and
 * close() clears it in a job of its own, so calls issued earlier still find it open.
 */
#include "platform/db/database.h"

#include <sqlite3.h>

#include <cmath>

namespace platform::db {

namespace detail {
// The first call starts the thread. All databases share this queue, so a long job on one delays
// the others.
JobQueue& dbQueue() {
  // Never destroyed: a job may still be queued when the process ends.
  static auto* queue = new Worker();
  return *queue;
}
}  // namespace detail

void DbWorker::drain() { detail::dbQueue().drain(); }

std::optional<std::int64_t> asInt(const Row& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end()) return std::nullopt;
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return *i;
  if (auto* d = std::get_if<double>(&it->second)) {
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2. NaN and infinity have no integer
    // value, so they count as missing.
    if (std::isfinite(*d)) return static_cast<std::int64_t>(*d);
  }
  return std::nullopt;
}

std::optional<double> asDouble(const Row& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end()) return std::nullopt;
  if (auto* d = std::get_if<double>(&it->second)) return *d;
  // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<std::string> asText(const Row& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end()) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

// A column absent from the row counts as null too, so a misspelt name reads as null.
bool isNull(const Row& row, const std::string& column) {
  auto it = row.find(column);
  return it == row.end() || std::holds_alternative<std::monostate>(it->second);
}

namespace {

// Message and code are read here, before unwinding finalizes the statement and while the
// connection still holds this error.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw DbError(what + ": " + (db ? sqlite3_errmsg(db) : "no database"), db ? sqlite3_extended_errcode(db) : 0);
}

struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

// The caller owns st, so the statement is finalized even when a check or a bind below throws. Only
// the first statement in sql is compiled; use executeScript() for several.
void prepare(sqlite3* db, const std::string& sql, const Args& args, Stmt& st) {
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st.s, nullptr) != SQLITE_OK) {
    fail(db, "prepare");
  }
  // Blank or comment-only SQL compiles without an error but yields no statement.
  if (!st.s) throw DbError("empty statement");
  // SQLite treats unbound parameters as NULL, so without this check a forgotten argument would go
  // unnoticed.
  if (static_cast<int>(args.size()) != sqlite3_bind_parameter_count(st.s)) {
    throw DbError("wrong number of arguments for: " + sql);
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    // SQLite numbers parameters from 1: args[0] binds to parameter 1.
    int idx = static_cast<int>(i + 1);
    int rc = std::visit(
        [&](const auto& v) -> int {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate>) {
            return sqlite3_bind_null(st.s, idx);
          } else if constexpr (std::is_same_v<V, std::int64_t>) {
            return sqlite3_bind_int64(st.s, idx, v);
          } else if constexpr (std::is_same_v<V, double>) {
            return sqlite3_bind_double(st.s, idx, v);
          } else if constexpr (std::is_same_v<V, std::string>) {
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the bound bytes need not outlive
            // this call.
            return sqlite3_bind_text(st.s, idx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          } else {
            return sqlite3_bind_blob(st.s, idx, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
          }
        },
        args[i]);
    if (rc != SQLITE_OK) fail(db, "bind");
  }
}

Value columnValue(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(s, i);
    case SQLITE_TEXT: {
      auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      // The explicit byte count keeps text with embedded zero bytes whole. It is asked for after
      // the text, since fetching the text may convert the value.
      return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    }
    case SQLITE_BLOB: {
      auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
      Blob b;
      // An empty blob comes back as a null pointer with size 0, which makes an empty range here.
      b.bytes.assign(p, p + sqlite3_column_bytes(s, i));
      return b;
    }
    default:
      return std::monostate{};
  }
}

}  // namespace

Rows Connection::query(const std::string& sql, const Args& args) {
  Stmt st;
  prepare(db_, sql, args, st);
  Rows rows;
  const int n = sqlite3_column_count(st.s);
  for (;;) {
    int rc = sqlite3_step(st.s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail(db_, "step");
    Row row;
    // Columns sharing a name overwrite each other: SELECT 1 AS a, 2 AS a leaves only a = 2. Give
    // joined columns distinct aliases.
    for (int i = 0; i < n; ++i) row[sqlite3_column_name(st.s, i)] = columnValue(st.s, i);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::int64_t Connection::execute(const std::string& sql, const Args& args) {
  Stmt st;
  prepare(db_, sql, args, st);
  int rc;
  // Rows are discarded, but stepping must go on to the end for the statement to complete.
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) fail(db_, "step");
  return sqlite3_changes64(db_);
}

void Connection::executeScript(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // The message is copied before its buffer is freed.
    std::string what = err ? err : "exec";
    sqlite3_free(err);
    throw DbError(what, sqlite3_extended_errcode(db_));
  }
}

std::int64_t Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

int Connection::userVersion() {
  auto rows = query("PRAGMA user_version");
  return rows.empty() ? 0 : static_cast<int>(asInt(rows[0], "user_version").value_or(0));
}

void Connection::setUserVersion(int v) {
  // PRAGMA takes no bound parameters; v is an integer from the code.
  executeScript("PRAGMA user_version = " + std::to_string(v));
}

Task<std::shared_ptr<Database>> Database::open(std::string path, OpenMode mode) {
  return DbWorker::run([path, mode]() -> std::shared_ptr<Database> {
    // The last reference may be dropped off the database thread, where the destructor then closes
    // the handle; this mode makes SQLite serialise calls on the connection.
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
      case OpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
      case OpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
      case OpenMode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
      // A failed open usually still yields a handle. It holds the message, so it is read first and
      // closed after.
      std::string what = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      sqlite3_close_v2(db);
      throw DbError("open " + path + ": " + what, rc);
    }
    // A lock held by another connection is retried for up to 2000 ms before the statement fails as
    // busy.
    sqlite3_busy_timeout(db, 2000);
    return std::shared_ptr<Database>(new Database(path, db));
  });
}

Database::~Database() {
  if (db_) sqlite3_close_v2(db_);
}

Task<Rows> Database::query(std::string sql, Args args) {
  return withConnection([sql = std::move(sql), args = std::move(args)](Connection& c) { return c.query(sql, args); });
}

Task<std::int64_t> Database::execute(std::string sql, Args args) {
  return withConnection(
      [sql = std::move(sql), args = std::move(args)](Connection& c) { return c.execute(sql, args); });
}

Task<std::int64_t> Database::insert(std::string sql, Args args) {
  // Both calls share one job, so no other job's insert can change the row id in between.
  return withConnection([sql = std::move(sql), args = std::move(args)](Connection& c) {
    c.execute(sql, args);
    return c.lastInsertRowId();
  });
}

Task<void> Database::batch(std::vector<Statement> statements) {
  return transaction([statements = std::move(statements)](Connection& c) {
    for (const auto& s : statements) c.execute(s.sql, s.args);
  });
}

Task<void> Database::close() {
  // Keeps the object alive until the job has run. A second close() finds db_ null and does
  // nothing.
  auto self = shared_from_this();
  return DbWorker::run([self] {
    if (self->db_) {
      sqlite3_close_v2(self->db_);
      self->db_ = nullptr;
    }
  });
}

// IMMEDIATE asks for the write lock at the start, so a competing writer shows up here and not
// halfway through the transaction.
void Database::begin() { Connection(db_).executeScript("BEGIN IMMEDIATE"); }
void Database::commit() { Connection(db_).executeScript("COMMIT"); }
void Database::rollback() {
  // Some errors make SQLite roll back by itself, and autocommit is then on again. The result is
  // ignored so that transaction() can rethrow the original error.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace platform::db

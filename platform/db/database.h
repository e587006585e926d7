#pragma once
// The SQLite worker. Every statement of every database runs on one FIFO thread, in the order it was
// issued; a batch or a transaction is one job. Outside values are always bound parameters.
//
// Calls return tasks that finish on the main context. A failed statement makes the task fail with
// DbError; callers that must not fail catch it (see the product's database helpers).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/async/task.h"

struct sqlite3;

namespace platform::db {

struct Blob {
  std::vector<std::uint8_t> bytes;
  bool operator==(const Blob&) const = default;
};

// One SQLite value. Null is std::monostate.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;
// A row: column name to value.
using Row = std::map<std::string, Value>;
using Rows = std::vector<Row>;
using Args = std::vector<Value>;

class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& what, int code = 0) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Reading values out of rows. Each gives nullopt when the column is missing or of another kind;
// integers and reals convert into each other, text does not convert.
std::optional<std::int64_t> asInt(const Row& row, const std::string& column);
std::optional<double> asDouble(const Row& row, const std::string& column);
std::optional<std::string> asText(const Row& row, const std::string& column);
bool isNull(const Row& row, const std::string& column);

struct Statement {
  std::string sql;
  Args args;
};

// A connection as seen from inside a job on the database thread. Not for the main thread.
class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  Rows query(const std::string& sql, const Args& args = {});
  // Runs a statement; returns the number of rows changed.
  std::int64_t execute(const std::string& sql, const Args& args = {});
  // Runs several statements without arguments (schema scripts).
  void executeScript(const std::string& sql);
  std::int64_t lastInsertRowId() const;
  int userVersion();
  void setUserVersion(int v);
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_;
};

enum class OpenMode { ReadOnly, ReadWrite, ReadWriteCreate };

class Database : public std::enable_shared_from_this<Database> {
 public:
  // Opens (or with ReadWriteCreate, creates) the file on the database thread.
  static Task<std::shared_ptr<Database>> open(std::string path, OpenMode mode);

  ~Database();

  const std::string& path() const { return path_; }
  bool isOpen() const { return db_ != nullptr; }

  Task<Rows> query(std::string sql, Args args = {});
  // Returns the number of rows changed.
  Task<std::int64_t> execute(std::string sql, Args args = {});
  // Returns the new row's id.
  Task<std::int64_t> insert(std::string sql, Args args = {});
  // All statements in one transaction: on any error the transaction is rolled back and the task
  // fails; the tables stay as they were.
  Task<void> batch(std::vector<Statement> statements);
  // Runs fn inside one transaction on the database thread; rolled back if fn throws.
  template <typename F>
  auto transaction(F fn) -> Task<std::invoke_result_t<F&, Connection&>>;
  // Runs fn on the database thread with the connection, no transaction.
  template <typename F>
  auto withConnection(F fn) -> Task<std::invoke_result_t<F&, Connection&>>;
  // Closes after every job issued so far.
  Task<void> close();

 private:
  Database(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}
  void begin();
  void commit();
  void rollback();

  std::string path_;
  sqlite3* db_;
};

// The one database thread.
class DbWorker {
 public:
  template <typename F>
  static auto run(F fn) -> Task<std::invoke_result_t<F&>>;
  static void drain();
};

}  // namespace platform::db

#include "platform/db/database_impl.h"

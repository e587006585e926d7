/*
 * Builds SQL from checked names and bound values and runs it through platform::db tasks. Single
 * queries and inserts turn failures into a log entry and a neutral result, while the batch
 * replacement and the versioned open pass them to the awaiting caller. Single and batch inserts
 * share one statement builder. A versioned open hands out the database only after its create or
 * upgrade step, check and version number have been committed together.
 */
#include "brenmoor/data/db_general.h"

#include <atomic>

#include "platform/log/log.h"

namespace brenmoor::data {

using platform::Task;
using platform::db::Args;
using platform::db::Connection;
using platform::db::Database;
using platform::db::DbError;
using platform::db::Statement;

// g++ 12 mishandles temporaries with destructors inside a co_await expression (they can be destroyed
// twice), so every awaited call below is made into a named task first.

namespace {
std::atomic<bool> engineSet{false};

std::string quoted(const std::string& identifier) { return "\"" + identifier + "\""; }
}  // namespace

bool DbGeneral::isIdentifier(const std::string& name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    // A digit is accepted only after the first character: "a1" passes, "1a" does not. Quotes fail
    // too, which is why quoted() can wrap a checked name without escaping.
    if (!(letter || (i > 0 && digit))) return false;
  }
  return true;
}

Statement DbGeneral::insertStatement(const std::string& table, const Row& row) {
  if (!isIdentifier(table)) throw DbError("not a table name: " + table);
  if (row.empty()) throw DbError("an empty row for table " + table);
  std::string columns, marks;
  Args args;
  args.reserve(row.size());
  for (const auto& [column, value] : row) {
    if (!isIdentifier(column)) throw DbError("not a column name: " + column);
    // args holds one value for each column already written, so it is empty just for the first,
    // which takes no comma. Names, marks and values grow together and stay in the same order.
    if (!args.empty()) {
      columns += ", ";
      marks += ", ";
    }
    columns += quoted(column);
    marks += "?";
    args.push_back(value);
  }
  return {"INSERT INTO " + quoted(table) + " (" + columns + ") VALUES (" + marks + ")", std::move(args)};
}

Task<Rows> DbGeneral::query(DatabasePtr db, std::string sql, Args args) {
  if (!db) co_return Rows{};
  try {
    auto rows = db->query(std::move(sql), std::move(args));
    co_return co_await rows;
  } catch (const std::exception&) {
    platform::log::exception("a database query", std::current_exception(), true);
    co_return Rows{};
  }
}

Task<std::int64_t> DbGeneral::insert(DatabasePtr db, std::string table, Row row) {
  if (!db) co_return -1;
  try {
    Statement st = insertStatement(table, row);
    auto id = db->insert(std::move(st.sql), std::move(st.args));
    co_return co_await id;
  } catch (const std::exception&) {
    platform::log::exception("a database insert into " + table, std::current_exception(), true);
    co_return -1;
  }
}

Task<void> DbGeneral::deleteAndInsertBatch(DatabasePtr db, std::string table, Rows rows) {
  if (!db) throw DbError("no database");
  if (!isIdentifier(table)) throw DbError("not a table name: " + table);
  std::vector<Statement> statements;
  statements.reserve(rows.size() + 1);
  statements.push_back({"DELETE FROM " + quoted(table), {}});
  // Every statement is built before the batch starts, so a bad column name or an empty row throws
  // while the table is still untouched.
  for (const auto& row : rows) statements.push_back(insertStatement(table, row));
  // One transaction: a failing statement rolls everything back, so the old rows stay.
  auto done = db->batch(std::move(statements));
  co_await done;
}

void DbGeneral::set() { engineSet = true; }
bool DbGeneral::isSet() { return engineSet; }

std::vector<std::string> DbGeneral::missingTables(Connection& c, const std::vector<std::string>& tables) {
  std::vector<std::string> missing;
  for (const auto& table : tables) {
    // Only real tables count, not views, and the name must match in letter case.
    if (c.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {table}).empty()) {
      missing.push_back(table);
    }
  }
  return missing;
}

Task<DbGeneral::DatabasePtr> DbGeneral::openWithVersion(std::string path, int version, CreateStep onCreate,
                                                         UpgradeStep onUpgrade, CheckStep onCheck) {
  auto opened = Database::open(path, platform::db::OpenMode::ReadWriteCreate);
  auto db = co_await opened;
  auto migrated = db->withConnection([version, onCreate = std::move(onCreate), onUpgrade = std::move(onUpgrade),
                                      onCheck = std::move(onCheck)](Connection& c) {
    // The lock is taken before the version is read, so two openers cannot both see 0 and both run
    // the create step.
    c.executeScript("BEGIN EXCLUSIVE");
    try {
      const int old = c.userVersion();
      // A new SQLite file reports version 0. A file at 2 opened with version 5 gets one
      // onUpgrade(c, 2, 5) call, so that step must cover the versions between.
      if (old == 0) {
        if (onCreate) onCreate(c);
      } else if (old < version) {
        if (onUpgrade) onUpgrade(c, old, version);
      }
      if (onCheck) onCheck(c, old);
      c.setUserVersion(version);
      c.executeScript("COMMIT");
    } catch (...) {
      // A failing ROLLBACK is caught here so that the rethrow below still carries the error that
      // stopped the migration.
      try {
        c.executeScript("ROLLBACK");
      } catch (const std::exception&) {
        platform::log::exception("rolling back (SQLite already has)", std::current_exception());
      }
      throw;
    }
  });
  co_await migrated;
  co_return db;
}

}  // namespace brenmoor::data

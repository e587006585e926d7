#pragma once
// The small static database operations every database helper uses, over platform::db.
//
// Table and column names come only from the program's own text and are checked to be plain
// identifiers; every value is a bound parameter.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/data/row_map.h"
#include "platform/async/task.h"
#include "platform/db/database.h"

namespace brenmoor::data {

class DbGeneral {
 public:
  using DatabasePtr = std::shared_ptr<platform::db::Database>;
  using CreateStep = std::function<void(platform::db::Connection&)>;
  using UpgradeStep = std::function<void(platform::db::Connection&, int oldVersion, int newVersion)>;
  // Checks the file once it is created or upgraded; throws platform::db::DbError when the file is
  // not what the program expects (a table missing).
  using CheckStep = std::function<void(platform::db::Connection&, int oldVersion)>;

  // The statement's rows, the arguments bound to its placeholders. Any failure (no database, a bad
  // statement) gives an empty list.
  static platform::Task<Rows> query(DatabasePtr db, std::string sql, platform::db::Args args = {});

  // A plain insert of the row's columns with bound values, so the table's own conflict rule applies
  // (replace, in the product's tables). The new row's id, or -1 on any failure.
  static platform::Task<std::int64_t> insert(DatabasePtr db, std::string table, Row row);

  // Replaces the whole content of `table` with `rows` in one transaction: a delete of every row, then
  // one insert per row in list order. When any statement fails the transaction is rolled back, the old
  // rows stay, and the task fails with platform::db::DbError. An empty list empties the table.
  static platform::Task<void> deleteAndInsertBatch(DatabasePtr db, std::string table, Rows rows);
  template <HasToMap R>
  static platform::Task<void> deleteAndInsertBatch(DatabasePtr db, std::string table, const std::vector<R>& records) {
    return deleteAndInsertBatch(std::move(db), std::move(table), toRows(records));
  }

  // Selects the system SQLite library as the engine for all later opens. platform::db always uses the
  // system library, so this only records that start-up has made the choice; calling it again is harmless.
  static void set();
  static bool isSet();

  // Opens (creating when missing) the file at schema `version`. Inside one exclusive transaction the
  // file's user version is compared with `version`: 0 runs `onCreate`, a lower one `onUpgrade(old,
  // version)`, a higher one nothing; then `onCheck(old)` runs and the user version is set to
  // `version`. A failure of any step rolls the transaction back and fails the task.
  static platform::Task<DatabasePtr> openWithVersion(std::string path, int version, CreateStep onCreate,
                                                      UpgradeStep onUpgrade, CheckStep onCheck = {});

  // The names of `tables` that the open database lacks, in their order.
  static std::vector<std::string> missingTables(platform::db::Connection& c, const std::vector<std::string>& tables);

  // The insert statement of `row` into `table` ("INSERT INTO t (a, b) VALUES (?, ?)"), values bound.
  // Throws platform::db::DbError when the table or a column is not a plain identifier or the row is empty.
  static platform::db::Statement insertStatement(const std::string& table, const Row& row);
  // True for [A-Za-z_][A-Za-z0-9_]*.
  static bool isIdentifier(const std::string& name);
};

}  // namespace brenmoor::data

#pragma once
// The one way into the user database "user.db" (schema version 3): settings rows and the user's own
// tables. Records are passed as row maps (their toMap/fromMap); list readers that take a converter
// leave out rows the converter rejects.
//
// Main thread only. Statements run on the database thread in the order issued.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/data/db_general.h"
#include "brenmoor/data/row_map.h"
#include "platform/async/task.h"

namespace brenmoor::data {

// One checklist as stored: its steps are decoded from the JSON list of texts in `items`.
struct ChecklistRow {
  std::string name;
  std::string aircraft;
  std::vector<std::string> items;
  bool operator==(const ChecklistRow&) const = default;
};

class UserDatabaseHelper {
 public:
  static constexpr int kVersion = 3;
  static constexpr const char* kFileName = "user.db";

  // A helper over `dataDir`/user.db; nothing is opened until first use.
  explicit UserDatabaseHelper(std::string dataDir);
  UserDatabaseHelper(const UserDatabaseHelper&) = delete;
  UserDatabaseHelper& operator=(const UserDatabaseHelper&) = delete;

  // The app's one instance. setup() names its data folder once at start-up; db() before that throws
  // std::logic_error.
  static void setup(std::string dataDir);
  static UserDatabaseHelper& db();

  const std::string& path() const { return path_; }

  // The open handle, opened (and created or upgraded) on the first call and kept. An open failure
  // reaches every caller; nothing retries. A file that lacks a table of the schema (for a file of a
  // later version: the settings table) is damaged or another program's: its open fails with
  // platform::db::DbError and the file is left as it was.
  platform::Task<DbGeneral::DatabasePtr> database();

  // Puts the file at `candidate` in place of the user database: every call issued before it runs on
  // the old file, which is then closed and renamed to `backup` (its journal files with it), the
  // candidate is renamed into its place and opened (upgraded when older); calls issued meanwhile wait
  // for the new file. When a rename fails the old file stays (and is opened again) and the task
  // fails. The caller checks the candidate first.
  platform::Task<void> replaceFile(std::string candidate, std::string backup);

  // Settings. insertSetting completes once the database is open; the write itself is issued then, in
  // the order of the calls, and not awaited (a failed write is logged).
  platform::Task<void> insertSetting(std::string key, std::string value);
  // Every settings row as {"key", "value"}; empty when no database or the query fails.
  platform::Task<Rows> getAllSettings();

  // Recent destinations (rows of Destination::toMap), newest first.
  platform::Task<Rows> getRecent();
  platform::Task<Rows> getRecentAirports();
  platform::Task<std::int64_t> addRecent(Row destinationRow);
  platform::Task<void> deleteRecent(std::string locationId, std::string type);

  // Saved plans (rows of PlanRoute::toMap(name)).
  platform::Task<std::vector<std::string>> getPlans();
  // The first stored row of that name; fails with std::runtime_error when there is none, and with
  // DbError on a database failure.
  platform::Task<Row> getPlan(std::string name);
  platform::Task<std::int64_t> addPlan(Row planRow);
  platform::Task<void> deletePlan(std::string name);

  // Aircraft profiles (rows of Aircraft::toMap), newest first.
  platform::Task<Rows> getAllAircraft();
  platform::Task<std::int64_t> addAircraft(Row aircraftRow);
  platform::Task<void> deleteAircraft(std::string tail);

  // Checklists, newest first; a row whose items are not a JSON list of texts is left out.
  platform::Task<std::vector<ChecklistRow>> getAllChecklist();
  platform::Task<std::int64_t> addChecklist(Row checklistRow);
  platform::Task<std::int64_t> addChecklist(const ChecklistRow& checklist);
  platform::Task<void> deleteChecklist(std::string name);

  // Weight-and-balance sheets (rows of Wnb::toMap), newest first.
  platform::Task<Rows> getAllWnb();
  platform::Task<std::int64_t> addWnb(Row wnbRow);
  platform::Task<void> deleteWnb(std::string name);

  // The notes sketch: the one "Default" row.
  platform::Task<std::string> getSketch();
  platform::Task<std::int64_t> saveSketch(std::string json);

  // Terrain elevations in feet by exact coordinate, all in one transaction. A database failure fails
  // the task. Elevations that are not finite are not written.
  platform::Task<std::vector<std::optional<double>>> getElevations(std::vector<Coordinate> points);
  platform::Task<void> insertElevations(std::vector<Coordinate> points, std::vector<double> elevations);

  // The list readers through a record converter: rows the converter rejects are left out.
  template <typename F>
  platform::Task<std::vector<RecordOf<F>>> getRecent(F fromMap) {
    auto rows = getRecent();
    co_return convertRows(co_await rows, fromMap);
  }
  template <typename F>
  platform::Task<std::vector<RecordOf<F>>> getRecentAirports(F fromMap) {
    auto rows = getRecentAirports();
    co_return convertRows(co_await rows, fromMap);
  }
  template <typename F>
  platform::Task<std::vector<RecordOf<F>>> getAllAircraft(F fromMap) {
    auto rows = getAllAircraft();
    co_return convertRows(co_await rows, fromMap);
  }
  template <typename F>
  platform::Task<std::vector<RecordOf<F>>> getAllWnb(F fromMap) {
    auto rows = getAllWnb();
    co_return convertRows(co_await rows, fromMap);
  }

  // The schema steps, exposed for tests that build old files.
  static void createTables(platform::db::Connection& c);
  static void upgradeTables(platform::db::Connection& c, int oldVersion, int newVersion);
  static void checkTables(platform::db::Connection& c, int oldVersion);

 private:
  // query/insert through DbGeneral with the handle, empty/-1 when it cannot be had.
  platform::Task<Rows> safeQuery(std::string sql, platform::db::Args args);
  platform::Task<std::int64_t> safeInsert(std::string table, Row row);
  platform::Task<void> safeExecute(std::string sql, platform::db::Args args);
  void flushSettings(const DbGeneral::DatabasePtr& db);

  std::string path_;
  std::optional<platform::Task<DbGeneral::DatabasePtr>> opening_;
  std::deque<std::pair<std::string, std::string>> pendingSettings_;
};

}  // namespace brenmoor::data

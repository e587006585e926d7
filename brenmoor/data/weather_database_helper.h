#pragma once
// The one way into the weather database "weather.db" (schema version 1): the downloaded weather of
// the weather caches, one table per kind, kept across restarts.
//
// Main thread only. Statements run on the database thread in the order issued.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/data/db_general.h"
#include "brenmoor/data/row_map.h"
#include "platform/async/task.h"

namespace brenmoor::data {

class WeatherDatabaseHelper {
 public:
  static constexpr int kVersion = 1;
  static constexpr const char* kFileName = "weather.db";

  explicit WeatherDatabaseHelper(std::string dataDir);
  WeatherDatabaseHelper(const WeatherDatabaseHelper&) = delete;
  WeatherDatabaseHelper& operator=(const WeatherDatabaseHelper&) = delete;

  // The app's one instance; setup() names its data folder once at start-up.
  static void setup(std::string dataDir);
  static WeatherDatabaseHelper& db();

  const std::string& path() const { return path_; }

  // Opened (and created) on the first call and kept.
  platform::Task<DbGeneral::DatabasePtr> database();

  // Each replaces its whole table in one transaction when `rows` is not empty; an empty list leaves
  // the table as it was. A failure rolls back (the old rows stay) and fails the task.
  platform::Task<void> addMetars(Rows rows);
  platform::Task<void> addTafs(Rows rows);
  platform::Task<void> addTfrs(Rows rows);
  platform::Task<void> addAireps(Rows rows);
  platform::Task<void> addAirSigmets(Rows rows);
  platform::Task<void> addWindsAlofts(Rows rows);
  template <HasToMap R>
  platform::Task<void> addMetars(const std::vector<R>& v) { return addMetars(toRows(v)); }
  template <HasToMap R>
  platform::Task<void> addTafs(const std::vector<R>& v) { return addTafs(toRows(v)); }
  template <HasToMap R>
  platform::Task<void> addTfrs(const std::vector<R>& v) { return addTfrs(toRows(v)); }
  template <HasToMap R>
  platform::Task<void> addAireps(const std::vector<R>& v) { return addAireps(toRows(v)); }
  template <HasToMap R>
  platform::Task<void> addAirSigmets(const std::vector<R>& v) { return addAirSigmets(toRows(v)); }
  template <HasToMap R>
  platform::Task<void> addWindsAlofts(const std::vector<R>& v) { return addWindsAlofts(toRows(v)); }

  // One NOTAM row; a row of the same station is replaced. The new id, or -1 on failure.
  platform::Task<std::int64_t> addNotam(Row notamRow);

  // Every row of the table in the database's order. A database failure fails the task; without a
  // handle, an empty list.
  platform::Task<Rows> getAllMetar();
  platform::Task<Rows> getAllTaf();
  platform::Task<Rows> getAllTfr();
  platform::Task<Rows> getAllAirep();
  platform::Task<Rows> getAllAirSigmet();
  platform::Task<Rows> getAllWindsAloft();
  platform::Task<Rows> getAllNotams();

  // A reader through a record converter: rows the converter rejects are left out.
  template <typename F>
  static platform::Task<std::vector<RecordOf<F>>> convert(platform::Task<Rows> rows, F fromMap) {
    co_return convertRows(co_await rows, fromMap);
  }

  static void createTables(platform::db::Connection& c);

 private:
  platform::Task<void> replaceTable(std::string table, Rows rows);
  platform::Task<Rows> readTable(std::string table);

  std::string path_;
  std::optional<platform::Task<DbGeneral::DatabasePtr>> opening_;
};

}  // namespace brenmoor::data

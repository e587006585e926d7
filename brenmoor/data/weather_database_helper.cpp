/*
 * Caches downloaded weather in one SQLite file so that it outlives a restart. Downloads come in as
 * whole lists and go through replaceTable, which swaps the content of one table; NOTAMs come one
 * row at a time through addNotam and leave other stations alone. Reads go through readTable. All
 * of them await the one open task kept in opening_, and they differ on failure: readTable and
 * addNotam answer a failed open with no rows or -1, while replaceTable passes it on. setup() has
 * to run before db().
 */
#include "brenmoor/data/weather_database_helper.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/log/log.h"

namespace brenmoor::data {

using platform::Task;
using platform::db::Connection;

namespace {

// Null until setup() has run; db() tests for that instead of creating an instance, because it has
// no folder to give it.
std::unique_ptr<WeatherDatabaseHelper>& theInstance() {
  static std::unique_ptr<WeatherDatabaseHelper> instance;
  return instance;
}

}  // namespace

WeatherDatabaseHelper::WeatherDatabaseHelper(std::string dataDir)
    : path_((std::filesystem::path(dataDir) / kFileName).string()) {}

void WeatherDatabaseHelper::setup(std::string dataDir) {
  // Replacing the instance would leave references from db() dangling, so a second setup is an
  // error.
  if (theInstance()) throw std::logic_error("the weather database is already set up");
  theInstance() = std::make_unique<WeatherDatabaseHelper>(std::move(dataDir));
}

WeatherDatabaseHelper& WeatherDatabaseHelper::db() {
  if (!theInstance()) throw std::logic_error("the weather database is not set up");
  return *theInstance();
}

void WeatherDatabaseHelper::createTables(Connection& c) {
  // One row per station: a new row of a known station replaces the old one.
  static constexpr const char* kTables[] = {
      "CREATE TABLE windsAloft (id INTEGER PRIMARY KEY AUTOINCREMENT, station TEXT, utcMs INT, w0k TEXT, w3k TEXT, "
      "w6k TEXT, w9k TEXT, w12k TEXT, w18k TEXT, w24k TEXT, w30k TEXT, w34k TEXT, w39k TEXT, "
      "UNIQUE(station) ON CONFLICT REPLACE)",
      "CREATE TABLE metar (id INTEGER PRIMARY KEY AUTOINCREMENT, station TEXT, utcMs INT, raw TEXT, category TEXT, "
      "ARPLatitude FLOAT, ARPLongitude FLOAT, UNIQUE(station) ON CONFLICT REPLACE)",
      "CREATE TABLE taf (id INTEGER PRIMARY KEY AUTOINCREMENT, station TEXT, utcMs INT, raw TEXT, "
      "ARPLatitude FLOAT, ARPLongitude FLOAT, UNIQUE(station) ON CONFLICT REPLACE)",
      "CREATE TABLE tfr (id INTEGER PRIMARY KEY AUTOINCREMENT, station TEXT, utcMs INT, coordinates TEXT, "
      "upperAltitude TEXT, lowerAltitude TEXT, msEffective INT, msExpires INT, labelCoordinate INT, "
      "UNIQUE(station) ON CONFLICT REPLACE)",
      "CREATE TABLE airep (id INTEGER PRIMARY KEY AUTOINCREMENT, station TEXT, utcMs INT, raw TEXT, "
      "coordinates TEXT, UNIQUE(station) ON CONFLICT REPLACE)",
      "CREATE TABLE airsigmet (id INTEGER PRIMARY KEY AUTOINCREMENT, station TEXT, utcMs INT, raw TEXT, "
      "coordinates TEXT, hazard TEXT, severity TEXT, type TEXT, UNIQUE(station) ON CONFLICT REPLACE)",
      "CREATE TABLE notam (id INTEGER PRIMARY KEY AUTOINCREMENT, station TEXT, utcMs INT, raw TEXT, "
      "UNIQUE(station) ON CONFLICT REPLACE)",
  };
  // Plain CREATE TABLE fails on a table that exists, so this is for a new file only. The names
  // have to match the literals that the add and get methods pass on.
  for (const char* sql : kTables) c.execute(sql);
}

Task<DbGeneral::DatabasePtr> WeatherDatabaseHelper::database() {
  // Version 1 has no upgrade step: a file at version 1 is used as it is.
  if (!opening_) opening_ = DbGeneral::openWithVersion(path_, kVersion, &createTables, {});
  // Hands out the kept task, so calls made while the file is still opening wait for the same open,
  // and a failed one is reported again to every later caller.
  return *opening_;
}

// The parameters are taken by value because the coroutine suspends before it uses them; a
// reference could outlive the caller's list.
Task<void> WeatherDatabaseHelper::replaceTable(std::string table, Rows rows) {
  // Tested before database() is called, so an empty list does not even open the file.
  if (rows.empty()) co_return;  // an empty download keeps what the table holds
  auto db = co_await database();
  // Old rows go even when their station is not in the new list: if the table holds A and B and the
  // download has B and C, it ends with B and C.
  auto done = DbGeneral::deleteAndInsertBatch(db, std::move(table), std::move(rows));
  co_await done;
}

Task<void> WeatherDatabaseHelper::addMetars(Rows rows) { return replaceTable("metar", std::move(rows)); }
Task<void> WeatherDatabaseHelper::addTafs(Rows rows) { return replaceTable("taf", std::move(rows)); }
Task<void> WeatherDatabaseHelper::addTfrs(Rows rows) { return replaceTable("tfr", std::move(rows)); }
Task<void> WeatherDatabaseHelper::addAireps(Rows rows) { return replaceTable("airep", std::move(rows)); }
Task<void> WeatherDatabaseHelper::addAirSigmets(Rows rows) { return replaceTable("airsigmet", std::move(rows)); }
Task<void> WeatherDatabaseHelper::addWindsAlofts(Rows rows) { return replaceTable("windsAloft", std::move(rows)); }

// Inserts instead of calling replaceTable, which would drop the NOTAMs of all other stations. The
// UNIQUE rule on station replaces just the matching row.
Task<std::int64_t> WeatherDatabaseHelper::addNotam(Row notamRow) {
  DbGeneral::DatabasePtr db;
  try {
    db = co_await database();
  } catch (const std::exception&) {
    platform::log::exception("opening the weather database", std::current_exception(), true);
    co_return -1;
  }
  auto id = DbGeneral::insert(db, "notam", std::move(notamRow));
  co_return co_await id;
}

// A failed open gives an empty list, but a failed query fails the task, because the query is
// issued outside the try block. An empty list can thus mean an empty table or no database.
Task<Rows> WeatherDatabaseHelper::readTable(std::string table) {
  DbGeneral::DatabasePtr db;
  try {
    db = co_await database();
  } catch (const std::exception&) {
    platform::log::exception("opening the weather database", std::current_exception(), true);
    co_return Rows{};  // no handle: nothing cached
  }
  // table names come from this file only
  auto rows = db->query("SELECT * FROM \"" + table + "\"");
  co_return co_await rows;
}

Task<Rows> WeatherDatabaseHelper::getAllMetar() { return readTable("metar"); }
Task<Rows> WeatherDatabaseHelper::getAllTaf() { return readTable("taf"); }
Task<Rows> WeatherDatabaseHelper::getAllTfr() { return readTable("tfr"); }
Task<Rows> WeatherDatabaseHelper::getAllAirep() { return readTable("airep"); }
Task<Rows> WeatherDatabaseHelper::getAllAirSigmet() { return readTable("airsigmet"); }
Task<Rows> WeatherDatabaseHelper::getAllWindsAloft() { return readTable("windsAloft"); }
Task<Rows> WeatherDatabaseHelper::getAllNotams() { return readTable("notam"); }

}  // namespace brenmoor::data

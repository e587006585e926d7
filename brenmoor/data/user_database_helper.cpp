/*
 * Stores the user's settings, saved records and cached elevations in one SQLite file. The calls
 * share a single open task, opening_: the first call to database() starts it and later ones await
 * the same result. List readers and record writers go through safeQuery, safeInsert and
 * safeExecute, which turn a failed open into no rows, -1 or a log entry, while getPlan and the
 * elevation calls use the handle directly and let failures reach the caller. Settings pass through
 * a queue that keeps their call order. replaceFile puts a new task in opening_ before it waits, so
 * calls made during the swap get the new file. setup() has to run before db().
 */
#include "brenmoor/data/user_database_helper.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "platform/log/log.h"

#include "platform/log/log.h"

namespace brenmoor::data {

using platform::Task;
using platform::db::Args;
using platform::db::asDouble;
using platform::db::asText;
using platform::db::Connection;
using platform::db::DbError;

// Awaited calls are made into named tasks first: g++ 12 can destroy temporaries of a co_await
// expression twice.

namespace {

// Every table but settings has an autoincrement id; each has one uniqueness rule whose conflict
// resolution is replace, so saving a row again gives it a new, higher id (it moves to the front).
constexpr const char* kSketch =
    "CREATE TABLE sketch (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, jsonData TEXT, "
    "UNIQUE(name) ON CONFLICT REPLACE)";
// The key is the exact pair of stored numbers, so a point that differs in the last digit is
// another row. upgradeTables runs this same text, so an edit here changes new files and upgraded
// ones alike but not files already at the current version.
constexpr const char* kElevation =
    "CREATE TABLE elevation (id INTEGER PRIMARY KEY AUTOINCREMENT, latitude FLOAT, longitude FLOAT, "
    "elevation FLOAT, UNIQUE(latitude, longitude) ON CONFLICT REPLACE)";
// Uniqueness is over the pair: one LocationID can be listed once for each Type, and visiting the
// same pair again moves it to the front.
constexpr const char* kRecent =
    "CREATE TABLE recent (id INTEGER PRIMARY KEY AUTOINCREMENT, LocationID TEXT, FacilityName TEXT, Type TEXT, "
    "ARPLatitude FLOAT, ARPLongitude FLOAT, UNIQUE(LocationID, Type) ON CONFLICT REPLACE)";
constexpr const char* kPlan =
    "CREATE TABLE plan (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, route TEXT, "
    "UNIQUE(name) ON CONFLICT REPLACE)";
// With the replace rule on the key, a plain INSERT also serves as the update of an existing
// setting.
constexpr const char* kSettings =
    "CREATE TABLE settings (\"key\" TEXT PRIMARY KEY ON CONFLICT REPLACE, \"value\" TEXT, "
    "UNIQUE(\"key\") ON CONFLICT REPLACE)";
constexpr const char* kWnb =
    "CREATE TABLE wnb (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, aircraft TEXT, items TEXT, minX FLOAT, "
    "minY FLOAT, maxX FLOAT, maxY FLOAT, points TEXT, UNIQUE(name) ON CONFLICT REPLACE)";
constexpr const char* kChecklist =
    "CREATE TABLE checklist (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, aircraft TEXT, items TEXT, "
    "UNIQUE(name) ON CONFLICT REPLACE)";
constexpr const char* kAircraft =
    "CREATE TABLE aircraft (id INTEGER PRIMARY KEY AUTOINCREMENT, tail TEXT, type TEXT, wake TEXT, icao TEXT, "
    "equipment TEXT, cruiseTas TEXT, surveillance TEXT, fuelEndurance TEXT, color TEXT, pic TEXT, picInfo TEXT, "
    "sinkRate TEXT, fuelBurn TEXT, base TEXT, other TEXT, UNIQUE(tail) ON CONFLICT REPLACE)";

// Holds null until setup() fills it. Being a static local, it is built on first use and does not
// depend on the initialization order of other globals.
std::unique_ptr<UserDatabaseHelper>& theInstance() {
  static std::unique_ptr<UserDatabaseHelper> instance;
  return instance;
}

}  // namespace

UserDatabaseHelper::UserDatabaseHelper(std::string dataDir)
    : path_((std::filesystem::path(dataDir) / kFileName).string()) {}

// A second call throws rather than replacing the instance, because references handed out by db()
// would then dangle.
void UserDatabaseHelper::setup(std::string dataDir) {
  if (theInstance()) throw std::logic_error("the user database is already set up");
  theInstance() = std::make_unique<UserDatabaseHelper>(std::move(dataDir));
}

UserDatabaseHelper& UserDatabaseHelper::db() {
  if (!theInstance()) throw std::logic_error("the user database is not set up");
  return *theInstance();
}

// The statements have no IF NOT EXISTS, so this works only on a file that has none of these
// tables. A table added here also needs a branch in upgradeTables, a place in the list of
// checkTables and a higher kVersion.
void UserDatabaseHelper::createTables(Connection& c) {
  for (const char* sql : {kSketch, kElevation, kRecent, kPlan, kSettings, kWnb, kChecklist, kAircraft}) {
    c.execute(sql);
  }
}

// Each branch makes the whole jump to the current schema in one call: a version 1 file gets sketch
// and elevation, a version 2 file only elevation. A new table therefore has to be added to every
// branch, not just to the last one.
void UserDatabaseHelper::upgradeTables(Connection& c, int oldVersion, int /*newVersion*/) {
  if (oldVersion == 1) {
    c.execute(kSketch);
    c.execute(kElevation);
  } else if (oldVersion == 2) {
    c.execute(kElevation);
  }
}

void UserDatabaseHelper::checkTables(Connection& c, int oldVersion) {
  // A later version's file is left as it is, but without its settings every setting would be lost.
  const std::vector<std::string> expected =
      oldVersion > kVersion ? std::vector<std::string>{"settings"}
                            : std::vector<std::string>{"settings", "recent", "plan", "sketch",
                                                       "elevation", "wnb", "checklist", "aircraft"};
  // Gathers all the missing names before failing, so one message reports them together, such as
  // "user.db lacks the tables plan, wnb".
  const auto missing = DbGeneral::missingTables(c, expected);
  if (missing.empty()) return;
  std::string names;
  for (const auto& name : missing) names += (names.empty() ? "" : ", ") + name;
  throw DbError(std::string(kFileName) + " lacks the table" + (missing.size() > 1 ? "s " : " ") + names +
                ": the file is damaged or not this program's");
}

// Not a coroutine: opening_ is set before the call returns, so two calls in a row share one open
// instead of starting two. A failed open is kept in the same way, and later callers get the same
// failure.
Task<DbGeneral::DatabasePtr> UserDatabaseHelper::database() {
  if (!opening_) opening_ = DbGeneral::openWithVersion(path_, kVersion, &createTables, &upgradeTables, &checkTables);
  return *opening_;
}

Task<void> UserDatabaseHelper::replaceFile(std::string candidate, std::string backup) {
  platform::Completer<DbGeneral::DatabasePtr> reopened;
  // This comes before the first co_await. From here on database() hands out the task of the
  // reopened file, while `previous` still leads to the old handle. Were it done after the wait,
  // calls made meanwhile would go to a handle that is about to close.
  auto previous = std::exchange(opening_, reopened.task());
  // Without an earlier open there is no handle to close, and the swap can start at once.
  if (previous) {
    try {
      auto db = co_await *previous;
      auto closing = db->close();  // after every statement issued so far
      co_await closing;
    } catch (const std::exception&) {
      // An old database that never opened, or fails to close, does not stop the replacement, since
      // putting another file in place may be the way out of that state.
      platform::log::exception("closing the user database before it is replaced", std::current_exception());
    }
  }
  // The failure is kept in a variable because C++ does not allow co_await inside a catch block,
  // and the reopening below has to be awaited whether or not the swap worked.
  std::exception_ptr swapFailure;
  try {
    // The lambda owns copies of the three paths, so the work on the database worker touches no
    // member of this object.
    auto swap = [path = path_, candidate = std::move(candidate), backup = std::move(backup)] {
      namespace fs = std::filesystem;
      // On a first run there may be no file yet; then nothing is renamed to the backup, and
      // nothing is put back if the next rename fails.
      const bool hadFile = fs::exists(path);
      if (hadFile) fs::rename(path, backup);
      // A journal left beside the old file would be played into the new one: it goes with the backup.
      for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::error_code ec;
        if (fs::exists(path + suffix)) fs::rename(path + suffix, backup + suffix, ec);
        if (ec) platform::log::warning("a journal of the replaced user database stays: " + ec.message());
      }
      try {
        fs::rename(candidate, path);
      } catch (const fs::filesystem_error&) {
        std::error_code ec;
        // The error_code form does not throw, so a failure to put the old file back cannot hide
        // the first error, which `throw` passes on.
        if (hadFile) fs::rename(backup, path, ec);
        throw;
      }
    };
    auto swapping = platform::db::DbWorker::run(std::move(swap));
    co_await swapping;
  } catch (const std::exception&) {
    swapFailure = std::current_exception();
  }
  // Runs after a failed swap too, because callers may already be waiting on `reopened`. It must
  // end in complete() or fail() on every path, or they would wait forever.
  try {
    auto opening = DbGeneral::openWithVersion(path_, kVersion, &createTables, &upgradeTables);
    auto db = co_await opening;
    reopened.complete(std::move(db));
  } catch (const std::exception&) {
    reopened.fail(std::current_exception());
  }
  // Comes last, so the waiting callers have their handle or their error before this task reports
  // the failed swap.
  if (swapFailure) std::rethrow_exception(swapFailure);
}

Task<Rows> UserDatabaseHelper::safeQuery(std::string sql, Args args) {
  // Declared outside the try block so that only the open is guarded by it; the query runs after
  // the handler and is not covered by this catch.
  DbGeneral::DatabasePtr db;
  try {
    db = co_await database();
  } catch (const std::exception&) {
    platform::log::exception("opening the user database", std::current_exception(), true);
    co_return Rows{};
  }
  auto rows = DbGeneral::query(db, std::move(sql), std::move(args));
  co_return co_await rows;
}

Task<std::int64_t> UserDatabaseHelper::safeInsert(std::string table, Row row) {
  DbGeneral::DatabasePtr db;
  try {
    db = co_await database();
  } catch (const std::exception&) {
    platform::log::exception("opening the user database", std::current_exception(), true);
    // Row ids given by AUTOINCREMENT start at 1 in these tables, so -1 cannot be mistaken for a
    // new row.
    co_return -1;
  }
  auto id = DbGeneral::insert(db, std::move(table), std::move(row));
  co_return co_await id;
}

Task<void> UserDatabaseHelper::safeExecute(std::string sql, Args args) {
  // Unlike in safeQuery, the try block covers the statement as well. The task completes normally
  // even when the write failed, so a caller cannot tell a failed delete from a done one except by
  // reading again.
  try {
    auto db = co_await database();
    auto done = db->execute(std::move(sql), std::move(args));
    co_await done;
  } catch (const std::exception&) {
    platform::log::exception("a write to the user database", std::current_exception(), true);
  }
}

// Settings.

void UserDatabaseHelper::flushSettings(const DbGeneral::DatabasePtr& db) {
  // There is no co_await in this loop, so no other call can add or take entries halfway, and the
  // statements are issued in queue order.
  while (!pendingSettings_.empty()) {
    // The pair is moved out before pop_front() destroys its slot. The text for the log is built
    // from `key` before the key itself is moved into the arguments.
    auto [key, value] = std::move(pendingSettings_.front());
    pendingSettings_.pop_front();
    // Issued in call order on the one database thread; not awaited, a failure is logged.
    std::string what = "writing the setting " + key;
    platform::detach(db->execute("INSERT INTO settings (\"key\", \"value\") VALUES (?, ?)", {std::move(key), std::move(value)}),
                     std::move(what));
  }
}

Task<void> UserDatabaseHelper::insertSetting(std::string key, std::string value) {
  // Queued before the wait, so the order is fixed by the calls and not by which of them resumes
  // first. If A and B are both set while the file is opening, the first to resume writes A then B,
  // and the other finds the queue empty. When the open fails, the task fails and the pair stays
  // queued.
  pendingSettings_.emplace_back(std::move(key), std::move(value));
  auto db = co_await database();
  flushSettings(db);
}

Task<Rows> UserDatabaseHelper::getAllSettings() {
  return safeQuery("SELECT \"key\", \"value\" FROM settings", {});
}

// Recent destinations.

Task<Rows> UserDatabaseHelper::getRecent() { return safeQuery("SELECT * FROM recent ORDER BY id DESC", {}); }

Task<Rows> UserDatabaseHelper::getRecentAirports() {
  return safeQuery("SELECT * FROM recent WHERE Type IN (?, ?, ?, ?) ORDER BY id DESC",
                   {std::string("AIRPORT"), std::string("HELIPORT"), std::string("ULTRALIGHT"),
                    std::string("BALLOONPORT")});
}

Task<std::int64_t> UserDatabaseHelper::addRecent(Row destinationRow) {
  return safeInsert("recent", std::move(destinationRow));
}

Task<void> UserDatabaseHelper::deleteRecent(std::string locationId, std::string type) {
  return safeExecute("DELETE FROM recent WHERE LocationID = ? AND Type = ?", {std::move(locationId), std::move(type)});
}

// Plans.

Task<std::vector<std::string>> UserDatabaseHelper::getPlans() {
  auto query = safeQuery("SELECT name FROM plan ORDER BY id DESC", {});
  auto rows = co_await query;
  std::vector<std::string> names;
  for (const auto& row : rows) {
    // Rows without a readable name are dropped, as there would be nothing to pass to getPlan or
    // deletePlan.
    if (auto name = asText(row, "name")) names.push_back(std::move(*name));
  }
  co_return names;
}

Task<Row> UserDatabaseHelper::getPlan(std::string name) {
  auto db = co_await database();
  // `name` is copied, not moved, because the error message below still needs it.
  auto query = db->query("SELECT * FROM plan WHERE name = ?", {name});
  auto rows = co_await query;
  if (rows.empty()) throw std::runtime_error("no saved plan named " + name);
  co_return rows.front();
}

Task<std::int64_t> UserDatabaseHelper::addPlan(Row planRow) { return safeInsert("plan", std::move(planRow)); }

Task<void> UserDatabaseHelper::deletePlan(std::string name) {
  return safeExecute("DELETE FROM plan WHERE name = ?", {std::move(name)});
}

// Aircraft.

Task<Rows> UserDatabaseHelper::getAllAircraft() { return safeQuery("SELECT * FROM aircraft ORDER BY id DESC", {}); }

Task<std::int64_t> UserDatabaseHelper::addAircraft(Row aircraftRow) {
  return safeInsert("aircraft", std::move(aircraftRow));
}

Task<void> UserDatabaseHelper::deleteAircraft(std::string tail) {
  return safeExecute("DELETE FROM aircraft WHERE tail = ?", {std::move(tail)});
}

// Checklists.

Task<std::vector<ChecklistRow>> UserDatabaseHelper::getAllChecklist() {
  auto query = safeQuery("SELECT * FROM checklist ORDER BY id DESC", {});
  auto rows = co_await query;
  // The converter rejects a row by throwing. One damaged checklist is left out this way and the
  // others are still returned.
  co_return convertRows(rows, [](const Row& row) {
    ChecklistRow c;
    auto name = asText(row, "name");
    auto aircraft = asText(row, "aircraft");
    auto items = asText(row, "items");
    if (!name || !aircraft || !items) throw std::invalid_argument("checklist row without its texts");
    c.name = std::move(*name);
    c.aircraft = std::move(*aircraft);
    const auto json = nlohmann::json::parse(*items);  // throws on malformed JSON
    if (!json.is_array()) throw std::invalid_argument("checklist items are not a list");
    for (const auto& item : json) c.items.push_back(item.get<std::string>());  // throws on a non-text
    return c;
  });
}

Task<std::int64_t> UserDatabaseHelper::addChecklist(Row checklistRow) {
  return safeInsert("checklist", std::move(checklistRow));
}

Task<std::int64_t> UserDatabaseHelper::addChecklist(const ChecklistRow& checklist) {
  // The steps are written as the JSON list getAllChecklist reads: Fuel and Flaps become
  // ["Fuel","Flaps"], and no steps become [], which reads back as an empty list. dump() throws on
  // text that is not valid UTF-8, before any insert is issued.
  return addChecklist(Row{{"name", checklist.name},
                          {"aircraft", checklist.aircraft},
                          {"items", nlohmann::json(checklist.items).dump()}});
}

Task<void> UserDatabaseHelper::deleteChecklist(std::string name) {
  return safeExecute("DELETE FROM checklist WHERE name = ?", {std::move(name)});
}

// Weight and balance.

Task<Rows> UserDatabaseHelper::getAllWnb() { return safeQuery("SELECT * FROM wnb ORDER BY id DESC", {}); }

Task<std::int64_t> UserDatabaseHelper::addWnb(Row wnbRow) { return safeInsert("wnb", std::move(wnbRow)); }

Task<void> UserDatabaseHelper::deleteWnb(std::string name) {
  return safeExecute("DELETE FROM wnb WHERE name = ?", {std::move(name)});
}

// Sketch.

Task<std::string> UserDatabaseHelper::getSketch() {
  // LIMIT 1 needs no order, since saveSketch uses a single name and the table holds one row per
  // name.
  auto query = safeQuery("SELECT jsonData FROM sketch LIMIT 1", {});
  auto rows = co_await query;
  // An empty string stands for no sketch, an unreadable one and a database that could not be
  // opened.
  if (rows.empty()) co_return std::string();
  co_return asText(rows.front(), "jsonData").value_or("");
}

Task<std::int64_t> UserDatabaseHelper::saveSketch(std::string json) {
  return safeInsert("sketch", Row{{"name", std::string("Default")}, {"jsonData", std::move(json)}});
}

// Elevations.

Task<std::vector<std::optional<double>>> UserDatabaseHelper::getElevations(std::vector<Coordinate> points) {
  auto db = co_await database();
  // The points move into the lambda because it runs on the database thread after this call has
  // suspended.
  auto read = db->transaction([points = std::move(points)](Connection& c) {
    std::vector<std::optional<double>> out;
    out.reserve(points.size());
    for (const auto& p : points) {
      auto rows = c.query("SELECT elevation FROM elevation WHERE latitude = ? AND longitude = ?",
                          {p.latitude, p.longitude});
      // One entry is added for each point, found or not, so result i belongs to point i. If only
      // the second of three points is stored, the first and third entries are empty.
      out.push_back(rows.empty() ? std::nullopt : asDouble(rows.front(), "elevation"));
    }
    return out;
  });
  co_return co_await read;
}

Task<void> UserDatabaseHelper::insertElevations(std::vector<Coordinate> points, std::vector<double> elevations) {
  // Checked before anything is opened; the loop below relies on equal sizes when it uses one index
  // for both lists.
  if (points.size() != elevations.size()) throw std::invalid_argument("one elevation per point is needed");
  auto db = co_await database();
  auto written = db->transaction([points = std::move(points), elevations = std::move(elevations)](Connection& c) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (!std::isfinite(elevations[i])) continue;  // unknown (minus infinity) is not stored
      // A coordinate already stored, or given twice in the list, ends up with the last elevation
      // written.
      c.execute("INSERT INTO elevation (latitude, longitude, elevation) VALUES (?, ?, ?)",
                {points[i].latitude, points[i].longitude, elevations[i]});
    }
  });
  co_await written;
}

}  // namespace brenmoor::data

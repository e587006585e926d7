#include "brenmoor/data/main_database_helper.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>

#include "brenmoor/data/main_database_statements.h"
#include "brenmoor/data/nav_index.h"
#include "brenmoor/data/search_text.h"
#include "brenmoor/destination/airport.h"
#include "brenmoor/destination/row_values.h"
#include "brenmoor/geo/geo_calculations.h"
#include "platform/log/log.h"

namespace brenmoor::data {

using platform::Task;
using platform::db::Args;
using platform::db::Connection;
using platform::db::DbError;
using platform::db::Row;
using platform::db::Rows;
using platform::db::Value;
using search::splitDots;
using search::upper;
using statements::boundList;
using statements::caseRanges;
using statements::compareValues;
using statements::measure;
using statements::nearArgs;
using statements::nearWhere;
using statements::positionArgs;
using statements::trimmedEquals;

namespace {

// Most rows an index may name for one statement; past that the statement reads the whole table.
constexpr std::size_t kMostIndexed = 2000;

// A statement that fails (no such table, a malformed value) finds no rows.
Rows rowsOrEmpty(Connection& c, const std::string& sql, const Args& args) {
  try {
    return c.query(sql, args);
  } catch (const DbError&) {
    platform::log::exception("a navigation database statement found nothing", std::current_exception());
    return {};
  }
}

std::string trimBlanks(const std::string& s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

const std::string kName = "name";

// The airports row with its frequency, runway and weather-station rows; nullopt when no row. With
// `near`, the row nearest it among several with the identifier.
struct AirportRows {
  Row airport;
  Rows frequencies, runways, awos;
};

std::optional<AirportRows> readAirport(Connection& c, const std::string& id, const std::optional<Coordinate>& near) {
  Rows rows;
  if (near) {
    Args args = positionArgs(*near);
    args.push_back(id);
    rows = rowsOrEmpty(c, "SELECT * FROM airports WHERE LocationID = ?4 ORDER BY " +
                              measure("ARPLatitude", "ARPLongitude") + " LIMIT 1", args);
  } else {
    rows = rowsOrEmpty(c, "SELECT * FROM airports WHERE LocationID = ?1 LIMIT 1", {id});
  }
  if (rows.empty()) return std::nullopt;
  AirportRows out;
  out.airport = std::move(rows.front());
  Value dlid = out.airport.count("DLID") ? out.airport.at("DLID") : Value{};
  out.frequencies = rowsOrEmpty(c, "SELECT * FROM airportfreq WHERE DLID = ?1", {dlid});
  out.runways = rowsOrEmpty(c, "SELECT * FROM airportrunways WHERE DLID = ?1", {dlid});
  out.awos = rowsOrEmpty(c, "SELECT * FROM awos WHERE DLID = ?1", {dlid});
  return out;
}

// The first row of `table` with the identifier, or the one nearest `near`.
Rows readFirst(Connection& c, const std::string& table, const std::string& id, const std::optional<Coordinate>& near) {
  if (near) {
    Args args = positionArgs(*near);
    args.push_back(id);
    return rowsOrEmpty(c, "SELECT * FROM " + table + " WHERE LocationID = ?4 ORDER BY " +
                              measure("ARPLatitude", "ARPLongitude") + " LIMIT 1", args);
  }
  return rowsOrEmpty(c, "SELECT * FROM " + table + " WHERE LocationID = ?1 LIMIT 1", {id});
}

std::pair<double, double> readGeo(Connection& c, const Coordinate& p) {
  // Whole-degree cells, halves away from zero.
  auto lat = static_cast<std::int64_t>(std::round(p.latitude));
  auto lon = static_cast<std::int64_t>(std::round(p.longitude));
  if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude)) return {0, 0};
  auto rows = rowsOrEmpty(c, "SELECT height, declination FROM geo WHERE Longitude = ?1 AND Latitude = ?2 LIMIT 1",
                          {lon, lat});
  if (rows.empty()) return {0, 0};
  return {platform::db::asDouble(rows[0], "height").value_or(0),
          platform::db::asDouble(rows[0], "declination").value_or(0)};
}

// Rows to plain destinations; a row that does not read as one ends the operation with no rows.
// A row that cannot be read as a destination (no coordinate, say) is left out; the others stay, so
// one damaged row cannot empty a nearest-airports list.
DestinationList toDestinations(const Rows& rows) {
  DestinationList out;
  for (const auto& row : rows) {
    try {
      out.push_back(Destination::fromMap(row));
    } catch (const RowValueError&) {
      platform::log::exception("a navigation database row is left out", std::current_exception());
    }
  }
  return out;
}

// A database job calling fn(connection, args...). Built here, outside the coroutines, so that no
// lambda in a coroutine body captures the coroutine's parameters (g++ 12 destroys such captures twice).
template <typename F, typename... A>
auto job(F fn, A... args) {
  return [fn, args...](Connection& c) { return fn(c, args...); };
}

Rows readNav(Connection& c, const std::string& id, const std::optional<Coordinate>& near) {
  return readFirst(c, "nav", id, near);
}
Rows readFix(Connection& c, const std::string& id, const std::optional<Coordinate>& near) {
  return readFirst(c, "fix", id, near);
}

// The procedure's rows in sequence order, each with the resolved "Latitude" and "Longitude" of its
// fix; rows whose fix repeats the last kept one or does not resolve are left out.
Rows resolveProcedure(Connection& c, const std::string& airport, const std::string& procedure,
                      const std::string& transition, const std::string& airportAsWritten) {
  Args args{airport, procedure, transition};
  std::string narrow = trimmedEquals("airport_identifier", airport, 4, args);
  Rows rows = rowsOrEmpty(c,
                          "SELECT * FROM cifp_sid_star_app WHERE " + narrow +
                              " AND TRIM(airport_identifier) = ?1 "
                              "AND IFNULL(TRIM(sid_star_approach_identifier), '') = ?2 "
                              "AND IFNULL(TRIM(transition_identifier), '') = ?3 "
                              "ORDER BY TRIM(sequence_number) ASC",
                          args);
  Rows out;
  if (rows.empty()) return out;
  // The airport as the caller wrote it: its runway ends, and the point that decides between
  // fixes and navaids of the same identifier (identifiers repeat across the country).
  // A lower-case airport would otherwise lose its runway points: try it upper-cased too.
  auto field = readAirport(c, airportAsWritten, std::nullopt);
  if (!field && airportAsWritten != airport) field = readAirport(c, airport, std::nullopt);
  std::optional<Coordinate> near;
  if (field) {
    auto lat = platform::db::asDouble(field->airport, "ARPLatitude");
    auto lon = platform::db::asDouble(field->airport, "ARPLongitude");
    if (lat && lon) near = Coordinate{*lat, *lon};
  }
  std::string last;
  for (auto& row : rows) {
    std::string fix = trimBlanks(platform::db::asText(row, "fix_identifier").value_or(""));
    if (fix == last) continue;
    std::optional<Coordinate> at;
    for (const char* table : {"fix", "nav"}) {
      auto found = readFirst(c, table, fix, near);
      if (found.empty()) continue;
      auto lat = platform::db::asDouble(found[0], "ARPLatitude");
      auto lon = platform::db::asDouble(found[0], "ARPLongitude");
      if (lat && lon) {
        at = Coordinate{*lat, *lon};
        break;
      }
    }
    if (!at && field) at = Airport::runwayThreshold(field->runways, fix);
    if (!at) continue;
    row["Latitude"] = at->latitude;
    row["Longitude"] = at->longitude;
    last = fix;
    out.push_back(std::move(row));
  }
  return out;
}

// The runway rows of the nearest-airports query: airports of type AIRPORT joined with their runways
// of at least `minimumLength` feet, nearest first, at most kResultCap rows (runways, not airports).
//
// Without an index on the coordinates any statement reads the whole airports table, and the join
// over all of it made that slow far from land. So: take the k nearest airports (one pass, SQLite
// keeping only the best k) and join only those with their qualifying runways.
// Every airport left out is at least as far as the k-th, so when the cap is reached by an airport
// strictly nearer than the k-th, no row left out could be among the nearest; otherwise k grows,
// up to all airports. The rows are those of the join in its order by the measure.
Rows readNearestRunways(Connection& c, const std::shared_ptr<const NavIndex>& index, const Coordinate& position,
                        int minimumLength) {
  const auto cap = static_cast<std::size_t>(MainDatabaseHelper::kResultCap);
  // The index names the airports that can hold the nearest rows: the join runs over those alone.
  if (auto airports = index ? index->nearestAirports(position, minimumLength, cap, kMostIndexed) : std::nullopt) {
    if (airports->empty()) return {};
    Args args = positionArgs(position);
    args.emplace_back(std::in_place_type<std::int64_t>, minimumLength);
    const std::string among = boundList(*airports, args);
    return c.query(
        "SELECT a.LocationID AS LocationID, a.DLID AS DLID, a.FacilityName AS FacilityName, a.Type AS Type, "
        "a.ARPLongitude AS ARPLongitude, a.ARPLatitude AS ARPLatitude, r.Length AS Length, " +
            measure("a.ARPLatitude", "a.ARPLongitude") +
            " AS distance FROM airports a JOIN airportrunways r ON r.DLID = a.DLID AND CAST(r.Length AS INTEGER) >= ?4 "
            "WHERE a.Type = 'AIRPORT' AND a.rowid IN (" + among + ") ORDER BY distance ASC LIMIT " + std::to_string(cap),
        args);
  }
  // ?1 to ?3 the measure, ?4 k, ?5 the minimum length. Each of the k airports comes at least once
  // (with `matched` 0 when no runway qualifies), so the last row carries the k-th measure.
  const std::string sql =
      "SELECT a.LocationID AS LocationID, a.DLID AS DLID, a.FacilityName AS FacilityName, a.Type AS Type, "
      "a.ARPLongitude AS ARPLongitude, a.ARPLatitude AS ARPLatitude, r.Length AS Length, a.distance AS distance, "
      "r.DLID IS NOT NULL AS matched FROM (SELECT LocationID, DLID, FacilityName, Type, ARPLongitude, ARPLatitude, " +
      measure("ARPLatitude", "ARPLongitude") +
      " AS distance FROM airports WHERE Type = 'AIRPORT' ORDER BY distance ASC LIMIT ?4) a "
      "LEFT JOIN airportrunways r ON r.DLID = a.DLID AND CAST(r.Length AS INTEGER) >= ?5 ORDER BY a.distance ASC";
  std::optional<std::int64_t> airportCount;
  for (std::int64_t k = 2 * static_cast<std::int64_t>(cap);; k *= 4) {
    Args args = positionArgs(position);
    args.emplace_back(std::in_place_type<std::int64_t>, k);
    args.emplace_back(std::in_place_type<std::int64_t>, minimumLength);
    Rows rows = c.query(sql, args);
    Rows out;
    bool decided = false;
    for (auto& row : rows) {
      if (platform::db::asInt(row, "matched").value_or(0) == 0) continue;
      out.push_back(row);
      if (out.size() == cap) {
        // Decided when this airport is strictly nearer than the k-th.
        decided = compareValues(row.at("distance"), rows.back().at("distance")) < 0;
        break;
      }
    }
    if (decided) return out;
    if (!airportCount) {
      auto counted = c.query("SELECT count(*) AS n FROM airports WHERE Type = 'AIRPORT'");
      airportCount = counted.empty() ? 0 : platform::db::asInt(counted[0], "n").value_or(0);
    }
    if (k >= *airportCount) return out;
  }
}

// The rows of each part's table that meet its condition (none: the empty text) and lie under the
// near measure's limit, as one union with duplicates removed, then `tail` (the order and the most
// rows). With the index, each part reads only the rows the index found near; a part with none is
// left out, as it adds nothing to the union.
Rows readNear(Connection& c, const std::shared_ptr<const NavIndex>& index, const std::vector<detail::NearPart>& parts,
              const Coordinate& p, double limit, const std::string& tail) {
  const std::string cols = "LocationID, ARPLatitude, ARPLongitude, FacilityName, Type, " +
                           measure("ARPLatitude", "ARPLongitude") + " AS distance";
  const std::string where = nearWhere("ARPLatitude", "ARPLongitude");
  Args args = nearArgs(p, limit);
  const auto named = index ? index->nearRows(p, limit, kMostIndexed) : std::nullopt;
  std::string sql;
  for (const auto& part : parts) {
    std::string condition = part.condition.empty() ? where : part.condition + " AND " + where;
    if (named) {
      const auto& ids = (*named)[std::size_t(part.table)];
      if (ids.empty()) continue;
      condition += " AND rowid IN (" + boundList(ids, args) + ")";
    }
    if (!sql.empty()) sql += " UNION ";
    // DISTINCT: a union of one part still removes the table's repeated rows.
    sql += "SELECT DISTINCT " + cols + " FROM " + NavIndex::tableName(NavIndex::Table(part.table)) + " WHERE " + condition;
  }
  if (sql.empty()) return {};
  return c.query(sql + " " + tail, args);
}

// The near lookups' parts (built outside the coroutines: g++ 12 mishandles braced lists in them).
enum NearKind { kNearListed, kNearAny, kNearNavOrFix };
std::vector<detail::NearPart> nearParts(NearKind kind) {
  switch (kind) {
    case kNearListed:  // what a long press lists: no heliports, no VOT
      return {{NavIndex::kAirports, "(Type = 'AIRPORT' OR Type = 'SEAPLANE BAS')"},
              {NavIndex::kNav, "Type != 'VOT'"},
              {NavIndex::kFix, ""}};
    case kNearAny:
      return {{NavIndex::kAirports, ""}, {NavIndex::kNav, ""}, {NavIndex::kFix, ""}};
    case kNearNavOrFix:
      return {{NavIndex::kNav, ""}, {NavIndex::kFix, ""}};
  }
  return {};
}

struct RadialBase {
  Coordinate at;
  double declination;
};

// The first airport, navaid (not a VOT) or fix row of the identifier, with its cell's declination.
std::optional<RadialBase> readRadialBase(Connection& c, const std::string& identifier) {
  auto rows = rowsOrEmpty(c,
                          "SELECT ARPLatitude, ARPLongitude FROM airports WHERE LocationID = ?1 "
                          "UNION ALL SELECT ARPLatitude, ARPLongitude FROM nav WHERE LocationID = ?1 AND Type != 'VOT' "
                          "UNION ALL SELECT ARPLatitude, ARPLongitude FROM fix WHERE LocationID = ?1 LIMIT 1",
                          {identifier});
  if (rows.empty()) return std::nullopt;
  auto lat = platform::db::asDouble(rows[0], "ARPLatitude");
  auto lon = platform::db::asDouble(rows[0], "ARPLongitude");
  if (!lat || !lon) return std::nullopt;
  Coordinate at{*lat, *lon};
  return RadialBase{at, readGeo(c, at).second};
}

// The identifier search's order: Type, then the other columns it lists. The union with duplicates
// removed sorts by exactly this key, so it also decides between rows of the same type.
const char* const kIdentifierKey[] = {"Type", "LocationID", "FacilityName", "ARPLongitude", "ARPLatitude"};

int compareIdentifierRows(const Row& a, const Row& b) {
  static const Value kNull;
  for (const char* column : kIdentifierKey) {
    auto x = a.find(column), y = b.find(column);
    int c = compareValues(x == a.end() ? kNull : x->second, y == b.end() ? kNull : y->second);
    if (c) return c;
  }
  return 0;
}

// Sorts by the identifier order and removes duplicate rows.
void sortDistinct(Rows& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return compareIdentifierRows(a, b) < 0; });
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return compareIdentifierRows(a, b) == 0; }),
             rows.end());
}

// The first `cap` distinct rows of one table in the identifier order. The table's index on
// LocationID (when it has one) finds the candidates, and SQLite keeps only the best rows while it
// reads them, so thousands of matches for one letter are never sorted in full. A table may hold the
// same row twice: then more rows are asked for until `cap` distinct ones are known.
Rows identifierRows(Connection& c, const std::string& table, const std::string& text, bool exact, std::size_t cap) {
  const auto statement = statements::identifierRows(table, text, exact);
  for (std::size_t limit = cap;; limit *= 2) {
    Args bound = statement.args;
    bound.push_back(static_cast<std::int64_t>(limit));
    Rows rows = c.query(statement.text, bound);
    bool complete = rows.size() < limit;
    sortDistinct(rows);
    if (complete || rows.size() >= cap) {
      if (rows.size() > cap) rows.resize(cap);
      return rows;
    }
  }
}

// The identifier search's columns of the rows with the ids.
Rows identifierRowsNamed(Connection& c, const std::string& table, const NavIndex::RowIds& ids) {
  if (ids.empty()) return {};
  Args args;
  const std::string among = boundList(ids, args);
  return c.query("SELECT LocationID, FacilityName, Type, ARPLongitude, ARPLatitude FROM " + table + " WHERE rowid IN (" +
                     among + ")",
                 args);
}

// Airports, navaids and fixes whose identifier equals the text (exact) or begins with it; one union
// with duplicates removed, in the identifier order, at most `cap` rows. Any failing table fails it
// all, as the one statement of the union would.
Rows readIdentifiers(Connection& c, const std::shared_ptr<const NavIndex>& index, const std::string& text, bool exact) {
  const auto cap = static_cast<std::size_t>(MainDatabaseHelper::kResultCap);
  try {
    Rows all;
    for (auto t : {NavIndex::kAirports, NavIndex::kNav, NavIndex::kFix}) {
      const std::string table = NavIndex::tableName(t);
      auto named = index ? index->identifierRows(t, text, exact, cap) : std::nullopt;
      Rows rows = named ? identifierRowsNamed(c, table, *named) : identifierRows(c, table, text, exact, cap);
      all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    sortDistinct(all);
    if (all.size() > cap) all.resize(cap);
    return all;
  } catch (const DbError&) {
    platform::log::exception("searching the navigation database", std::current_exception(), true);
    return {};
  }
}

// The first point of the airway named like `name` in any letter case.
Rows readAirwayStart(Connection& c, const std::string& name) {
  Args args{name};
  std::string narrow = caseRanges("name", name, 2, args);
  return rowsOrEmpty(c,
                     "SELECT name, Latitude, Longitude FROM airways WHERE " + (narrow.empty() ? "" : narrow + " AND ") +
                         "name = ?1 COLLATE NOCASE ORDER BY CAST(sequence AS INTEGER) ASC LIMIT 1",
                     args);
}

struct GeneralRows {
  Rows identifiers, airway, procedures, airport;
};

GeneralRows readGeneral(Connection& c, const std::shared_ptr<const NavIndex>& index, const std::string& text, bool exact,
                        const std::string& airport, const std::string& procedureSql, const Args& procedureArgs) {
  GeneralRows f;
  f.identifiers = readIdentifiers(c, index, text, exact);
  f.airway = readAirwayStart(c, text);
  f.procedures = rowsOrEmpty(c, procedureSql, procedureArgs);
  if (!f.procedures.empty()) {
    f.airport = rowsOrEmpty(c, "SELECT ARPLatitude, ARPLongitude FROM airports WHERE LocationID = ?1 LIMIT 1", {airport});
  }
  return f;
}

}  // namespace

MainDatabaseHelper& MainDatabaseHelper::instance() {
  static auto* helper = new MainDatabaseHelper();  // lives for the whole run
  return *helper;
}

Task<void> MainDatabaseHelper::setPath(std::string path) {
  path_ = std::move(path);
  return close();
}

Task<void> MainDatabaseHelper::close() {
  latest_.next();
  opening_.reset();
  auto db = std::move(db_);
  db_ = nullptr;
  index_ = nullptr;
  if (db) co_await db->close();
}

Task<MainDatabaseHelper::DatabasePtr> MainDatabaseHelper::handle() {
  if (db_) return Task<DatabasePtr>::ready(db_);
  if (path_.empty()) return Task<DatabasePtr>::ready(nullptr);
  if (!opening_) opening_ = open(path_, latest_.watch());
  return *opening_;
}

Task<MainDatabaseHelper::DatabasePtr> MainDatabaseHelper::open(std::string path, platform::Liveness::Watch latest) {
  DatabasePtr db;
  IndexPtr index;
  try {
    db = co_await platform::db::Database::open(path, platform::db::OpenMode::ReadOnly);
    // A page cache the size of a national file (SQLite's default holds 2 MB), so that repeated
    // searches read from memory. Pages are taken as they are read; nothing is written.
    auto sized = db->query("PRAGMA cache_size = -32768");
    co_await sized;
    index = co_await db->withConnection([](Connection& c) { return NavIndex::build(c); });
  } catch (const DbError&) {
    // Not installed yet, or unreadable: no database for this call; the next call tries again. Only
    // a file that is there and cannot be read is a fault.
    std::error_code ec;
    platform::log::exception("opening the navigation database " + path, std::current_exception(),
                             std::filesystem::exists(path, ec));
  }
  if (!latest.current()) {
    // Closed or pointed elsewhere while opening: this handle is stale.
    if (db) co_await db->close();
    co_return co_await handle();
  }
  opening_.reset();
  db_ = db;
  index_ = db ? index : nullptr;
  co_return db;
}

Task<Rows> MainDatabaseHelper::query(std::string sql, Args args) {
  auto db = co_await handle();
  if (!db) co_return Rows{};
  try {
    co_return co_await db->query(std::move(sql), std::move(args));
  } catch (const DbError&) {
    platform::log::exception("reading the navigation database", std::current_exception(), true);
    co_return Rows{};
  }
}

DestinationPtr MainDatabaseHelper::gpsPoint(const Coordinate& position) {
  return std::make_shared<Destination>(Destination::toSexagesimal(position), std::string(Destination::kTypeGps),
                                       std::string(Destination::kTypeGps), position);
}

Task<std::shared_ptr<AirportDestination>> MainDatabaseHelper::findAirport(std::string identifier) {
  return findAirport(std::move(identifier), std::nullopt);
}

Task<std::shared_ptr<NavDestination>> MainDatabaseHelper::findNav(std::string identifier) {
  return findNav(std::move(identifier), std::nullopt);
}

Task<std::shared_ptr<FixDestination>> MainDatabaseHelper::findFix(std::string identifier) {
  return findFix(std::move(identifier), std::nullopt);
}

Task<std::shared_ptr<AirportDestination>> MainDatabaseHelper::findAirport(std::string identifier,
                                                                         std::optional<Coordinate> near) {
  auto db = co_await handle();
  if (!db) co_return nullptr;
  std::optional<AirportRows> rows;
  try {
    rows = co_await db->withConnection(job(&readAirport, identifier, near));
  } catch (const DbError&) {
    platform::log::exception("reading the airport " + identifier, std::current_exception(), true);
    co_return nullptr;
  }
  if (!rows) co_return nullptr;
  try {
    co_return AirportDestination::fromMap(rows->airport, std::move(rows->frequencies), std::move(rows->runways),
                                          std::move(rows->awos));
  } catch (const RowValueError&) {
    platform::log::exception("reading the airport " + identifier, std::current_exception());
    co_return nullptr;
  }
}

Task<std::shared_ptr<NavDestination>> MainDatabaseHelper::findNav(std::string identifier,
                                                                 std::optional<Coordinate> near) {
  auto db = co_await handle();
  if (!db) co_return nullptr;
  Rows rows;
  try {
    rows = co_await db->withConnection(job(&readNav, identifier, near));
  } catch (const DbError&) {
    platform::log::exception("reading the navaid " + identifier, std::current_exception(), true);
  }
  if (rows.empty()) co_return nullptr;
  try {
    co_return NavDestination::fromMap(rows.front());
  } catch (const RowValueError&) {
    platform::log::exception("reading the navaid " + identifier, std::current_exception());
    co_return nullptr;
  }
}

Task<std::shared_ptr<FixDestination>> MainDatabaseHelper::findFix(std::string identifier,
                                                                 std::optional<Coordinate> near) {
  auto db = co_await handle();
  if (!db) co_return nullptr;
  Rows rows;
  try {
    rows = co_await db->withConnection(job(&readFix, identifier, near));
  } catch (const DbError&) {
    platform::log::exception("reading the fix " + identifier, std::current_exception(), true);
  }
  if (rows.empty()) co_return nullptr;
  try {
    co_return FixDestination::fromMap(rows.front());
  } catch (const RowValueError&) {
    platform::log::exception("reading the fix " + identifier, std::current_exception());
    co_return nullptr;
  }
}

Task<std::shared_ptr<AirwayDestination>> MainDatabaseHelper::findAirway(std::string name) {
  Args args{name};
  std::string narrow = caseRanges("name", name, 2, args);
  std::string sql = "SELECT name, sequence, Latitude, Longitude FROM airways WHERE " +
                    (narrow.empty() ? std::string() : narrow + " AND ") +
                    "name = ?1 COLLATE NOCASE ORDER BY CAST(sequence AS INTEGER) ASC";
  auto rows = co_await query(std::move(sql), std::move(args));
  if (rows.empty()) co_return nullptr;
  try {
    auto airway = AirwayDestination::fromMap(readText(rows.front(), kName), rows);
    co_return airway;
  } catch (const RowValueError&) {
    platform::log::exception("reading the airway " + name, std::current_exception());
    co_return nullptr;
  }
}

Task<std::shared_ptr<ProcedureDestination>> MainDatabaseHelper::findProcedure(std::string text) {
  auto parts = splitDots(text);
  if (parts.size() < 2) co_return nullptr;
  std::string airport = upper(parts[0]);
  std::string procedure = upper(parts[1]);
  std::string transition = parts.size() >= 3 ? upper(parts[2]) : std::string();
  std::string airportAsWritten = parts[0];

  auto db = co_await handle();
  if (!db) co_return nullptr;
  Rows kept;
  try {
    kept = co_await db->withConnection(job(&resolveProcedure, airport, procedure, transition, airportAsWritten));
  } catch (const DbError&) {
    platform::log::exception("reading the procedure", std::current_exception(), true);
    co_return nullptr;
  }
  if (kept.empty()) co_return nullptr;
  try {
    co_return ProcedureDestination::fromMap(text, kept);
  } catch (const RowValueError&) {
    platform::log::exception("reading the procedure", std::current_exception());
    co_return nullptr;
  }
}

Task<DestinationList> MainDatabaseHelper::findDestinations(std::string text, bool exact) {
  text = search::capped(std::move(text));
  // 1. Radial and distance from a point: BOS090010.
  if (auto radial = search::findRadialForm(text)) {
    auto point = co_await radialSearch(text, radial->identifier, radial->radial, radial->distance);
    if (point) co_return DestinationList{point};
    co_return co_await generalSearch(std::move(text), exact);
  }
  // 2. A street address between "!" marks.
  if (auto address = search::addressForm(text)) {
    const AppSettings* settings = settingsSource_ ? settingsSource_() : nullptr;
    auto lookup = settings ? Destination::findGpsCoordinateFromAddressLookup(*address, *settings)
                           : Destination::findGpsCoordinateFromAddressLookup(*address, std::string());
    auto found = co_await lookup;
    if (found) {
      co_return DestinationList{std::make_shared<GpsDestination>(Destination::toSexagesimal(*found),
                                                                 std::string(Destination::kTypeGps), *address, *found)};
    }
    co_return co_await generalSearch(std::move(text), exact);
  }
  // 3. A coordinate text. One that does not read as a coordinate is searched as an identifier.
  if (text.size() == Destination::kSexagesimalLength && text.find(',') != std::string::npos) {
    if (auto c = Destination::tryParseSexagesimal(text)) {
      co_return DestinationList{std::make_shared<GpsDestination>(Destination::toSexagesimal(*c),
                                                                 std::string(Destination::kTypeGps), "", *c)};
    }
  }
  co_return co_await generalSearch(std::move(text), exact);
}

Task<DestinationPtr> MainDatabaseHelper::radialSearch(std::string text, std::string identifier, int radial,
                                                      int distance) {
  auto db = co_await handle();
  if (!db) co_return nullptr;
  std::optional<RadialBase> found;
  try {
    found = co_await db->withConnection(job(&readRadialBase, identifier));
  } catch (const DbError&) {
    platform::log::exception("reading the navaid of a radial", std::current_exception(), true);
    co_return nullptr;
  }
  if (!found) co_return nullptr;
  try {
    double bearing = GeoCalculations::getMagneticHeading(radial, -found->declination);
    Coordinate point = GeoCalculations::instance().calculateOffset(found->at, distance, bearing);
    co_return std::make_shared<GpsDestination>(Destination::toSexagesimal(point), std::string(Destination::kTypeGps),
                                               text, point);
  } catch (const GeodesyError&) {
    platform::log::exception("placing the radial point", std::current_exception());
    co_return nullptr;  // no unit system yet: searched as text instead
  }
}

Task<DestinationList> MainDatabaseHelper::generalSearch(std::string text, bool exact) {
  auto db = co_await handle();
  if (!db) co_return DestinationList{};

  auto parts = splitDots(text);
  for (auto& part : parts) part = upper(std::move(part));
  const std::string airport = parts[0];
  auto procedures = statements::procedureTriples(parts, exact);

  GeneralRows found;
  try {
    found = co_await db->withConnection(job(&readGeneral, index_, text, exact, airport, procedures.text, procedures.args));
  } catch (const DbError&) {
    platform::log::exception("searching the navigation database", std::current_exception(), true);
    co_return DestinationList{};
  }

  DestinationList out;
  try {
    out = toDestinations(found.identifiers);
    if (!found.airway.empty()) {
      const auto& row = found.airway.front();
      auto name = readText(row, "name");
      out.push_back(std::make_shared<Destination>(name, std::string(Destination::kTypeAirway), name,
                                                  Coordinate{readReal(row, "Latitude"), readReal(row, "Longitude")}));
    }
    if (!found.airport.empty()) {
      Coordinate at{readReal(found.airport[0], "ARPLatitude"), readReal(found.airport[0], "ARPLongitude")};
      for (const auto& row : found.procedures) {
        std::string id = readText(row, "a") + "." + readText(row, "p");
        auto t = readText(row, "t");
        if (!t.empty()) id += "." + t;
        out.push_back(std::make_shared<Destination>(id, std::string(Destination::kTypeProcedure), id, at));
      }
    }
  } catch (const RowValueError&) {
    // What could be read stays in the list.
    platform::log::exception("reading the search results", std::current_exception());
  }
  co_return out;
}

Task<Rows> MainDatabaseHelper::near(std::vector<NearPart> parts, Coordinate position, double limit, std::string tail) {
  auto db = co_await handle();
  if (!db) co_return Rows{};
  try {
    co_return co_await db->withConnection(job(&readNear, index_, std::move(parts), position, limit, std::move(tail)));
  } catch (const DbError&) {
    platform::log::exception("reading the navigation database", std::current_exception(), true);
    co_return Rows{};
  }
}

Task<DestinationList> MainDatabaseHelper::findNear(Coordinate position, double factor) {
  auto rows = co_await near(nearParts(kNearListed), position, factor, "ORDER BY Type ASC, distance ASC LIMIT " + std::to_string(kResultCap));
  auto out = toDestinations(rows);
  out.push_back(gpsPoint(position));
  co_return out;
}

Task<DestinationPtr> MainDatabaseHelper::findDestinationByCoordinates(Coordinate position) {
  auto rows = co_await near(nearParts(kNearAny), position, kNearFactor, "ORDER BY distance ASC LIMIT 1");
  auto found = toDestinations(rows);
  co_return found.empty() ? gpsPoint(position) : found.front();
}

Task<DestinationPtr> MainDatabaseHelper::findNearNavOrFixElseGps(Coordinate position) {
  auto rows = co_await near(nearParts(kNearNavOrFix), position, kNearFactor,
                            "ORDER BY distance ASC LIMIT 1");
  auto found = toDestinations(rows);
  co_return found.empty() ? gpsPoint(position) : found.front();
}

Task<DestinationList> MainDatabaseHelper::findNearestAirportsWithRunways(Coordinate position, int minimumLength) {
  auto db = co_await handle();
  if (!db) co_return DestinationList{};
  Rows rows;
  try {
    rows = co_await db->withConnection(job(&readNearestRunways, index_, position, minimumLength));
  } catch (const DbError&) {
    platform::log::exception("finding the nearest airports", std::current_exception(), true);
  }
  Rows firstOfEach;
  for (auto& row : rows) {
    auto id = platform::db::asText(row, "LocationID");
    bool seen = false;
    for (const auto& kept : firstOfEach) seen = seen || platform::db::asText(kept, "LocationID") == id;
    if (!seen) firstOfEach.push_back(std::move(row));
  }
  co_return toDestinations(firstOfEach);
}

Task<std::vector<std::shared_ptr<NavDestination>>> MainDatabaseHelper::findNearestVOR(Coordinate position) {
  auto rows = co_await query("SELECT *, " + measure("ARPLatitude", "ARPLongitude") +
                                 " AS distance FROM nav WHERE Type IN ('VOR', 'VORTAC', 'VOR/DME') "
                                 "ORDER BY distance ASC LIMIT 4",
                             positionArgs(position));
  std::vector<std::shared_ptr<NavDestination>> out;
  try {
    for (const auto& row : rows) out.push_back(NavDestination::fromMap(row));
  } catch (const RowValueError&) {
    platform::log::exception("reading the nearest VORs", std::current_exception());
    out.clear();
  }
  co_return out;
}

Task<std::vector<Saa>> MainDatabaseHelper::getSaa(Coordinate position) {
  auto rows = co_await query("SELECT *, " + measure("lat", "lon") + " AS distance FROM saa WHERE " +
                                 nearWhere("lat", "lon") + " ORDER BY distance ASC LIMIT " + std::to_string(kResultCap),
                             nearArgs(position, 1.0));
  std::vector<Saa> out;
  try {
    for (const auto& row : rows) out.push_back(Saa::fromMap(row));
  } catch (const RowValueError&) {
    platform::log::exception("reading the special-use airspace", std::current_exception());
    out.clear();
  }
  co_return out;
}

Task<std::pair<double, double>> MainDatabaseHelper::getGeoInfo(Coordinate position) {
  auto db = co_await handle();
  if (!db) co_return std::pair<double, double>{0, 0};
  try {
    co_return co_await db->withConnection(job(&readGeo, position));
  } catch (const DbError&) {
    platform::log::exception("reading the magnetic variation", std::current_exception(), true);
    co_return std::pair<double, double>{0, 0};
  }
}

Task<std::vector<Coordinate>> MainDatabaseHelper::findObstacles(Coordinate position, double altitudeFeet) {
  constexpr double kBox = 0.4;  // degrees each way, not scaled by latitude
  std::string sql =
      "SELECT ARPLatitude, ARPLongitude FROM obs WHERE CAST(Height AS REAL) > ?1 "
      "AND ARPLatitude > ?2 AND ARPLatitude < ?3 AND ARPLongitude > ?4 AND ARPLongitude < ?5";
  Args args{altitudeFeet - 200, position.latitude - kBox, position.latitude + kBox, position.longitude - kBox,
            position.longitude + kBox};
  auto rows = co_await query(std::move(sql), std::move(args));
  std::vector<Coordinate> out;
  for (const auto& row : rows) {
    auto lat = platform::db::asDouble(row, "ARPLatitude");
    auto lon = platform::db::asDouble(row, "ARPLongitude");
    if (lat && lon) out.push_back({*lat, *lon});
  }
  co_return out;
}

Task<std::string> MainDatabaseHelper::getFaaName(std::string identifier) {
  std::string sql = "SELECT FaaID FROM airports WHERE LocationID = ?1 LIMIT 1";
  Args args{identifier};
  auto rows = co_await query(std::move(sql), std::move(args));
  if (rows.empty()) co_return identifier;
  auto faa = platform::db::asText(rows[0], "FaaID");
  co_return faa && !faa->empty() ? *faa : identifier;
}

}  // namespace brenmoor::data

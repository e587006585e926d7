#pragma once
// MainDatabaseHelper: the one way into the navigation database main.db, which the download screen
// installs in the data folder and the program only reads.
//
// The file is opened read-only (never created) on the database worker at the first call after its
// path was set, and kept open; on opening, the worker builds in-memory indexes of the identifiers
// and positions (see nav_index.h), which the searches use to read only the rows they may return; close() lets a download replace the file, and the next call opens it
// again. A missing or unreadable file is no failure: every operation then answers its empty result
// (no destination, an empty list, (0, 0), the GPS point where the operation always gives one, the
// identifier itself for getFaaName), and the next call tries to open it again. A failing statement
// counts as finding no rows. Every outside value is a bound parameter.
//
// Main thread only; results arrive on the main context.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/destination/destination.h"
#include "brenmoor/destination/saa.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/db/database.h"

namespace brenmoor {
class AppSettings;
}

namespace brenmoor::data {

class NavIndex;

namespace detail {
// One table's part of a near statement: its rows that meet `condition` (none: the empty text).
struct NearPart {
  int table;  // a NavIndex::Table
  std::string condition;
};
}  // namespace detail

class MainDatabaseHelper {
 public:
  // Near-measure radius of the long-press search and the coordinate lookups, in squared degrees.
  static constexpr double kNearFactor = 0.001;
  // Most rows of the identifier search, findNear, the runway join and getSaa.
  static constexpr int kResultCap = 20;

  static MainDatabaseHelper& instance();

  // Where main.db lies (the data folder's "main.db"); the empty text means no database. Closes the
  // file that was open.
  platform::Task<void> setPath(std::string path);
  const std::string& path() const { return path_; }
  // Closes the file after every statement issued so far; the next call opens it again.
  platform::Task<void> close();

  platform::Task<std::shared_ptr<AirportDestination>> findAirport(std::string identifier);
  platform::Task<std::shared_ptr<NavDestination>> findNav(std::string identifier);
  platform::Task<std::shared_ptr<FixDestination>> findFix(std::string identifier);
  // Of several rows with the identifier, the one nearest `near` (identifiers repeat across the
  // country); the first row when `near` is unset.
  platform::Task<std::shared_ptr<AirportDestination>> findAirport(std::string identifier,
                                                                  std::optional<Coordinate> near);
  platform::Task<std::shared_ptr<NavDestination>> findNav(std::string identifier, std::optional<Coordinate> near);
  platform::Task<std::shared_ptr<FixDestination>> findFix(std::string identifier, std::optional<Coordinate> near);
  platform::Task<std::shared_ptr<AirwayDestination>> findAirway(std::string name);
  platform::Task<std::shared_ptr<ProcedureDestination>> findProcedure(std::string text);

  // Where the settings come from that name the address search service (the shared state gives its
  // own at start-up); read at every address search. Until then, or while the source answers null,
  // the address form finds nothing and the text is searched as identifiers.
  using SettingsSource = std::function<const AppSettings*()>;
  void setSettingsSource(SettingsSource source) { settingsSource_ = std::move(source); }

  // The search parser: radial and distance, "!address!", a coordinate text, else identifiers,
  // airway and procedures. It reads the text's first search::kMaxSearchText characters; "%" and "_"
  // in it are plain characters, never wildcards.
  platform::Task<DestinationList> findDestinations(std::string text, bool exact = false);

  platform::Task<DestinationList> findNear(Coordinate position, double factor = kNearFactor);
  platform::Task<DestinationPtr> findDestinationByCoordinates(Coordinate position);
  platform::Task<DestinationPtr> findNearNavOrFixElseGps(Coordinate position);
  platform::Task<DestinationList> findNearestAirportsWithRunways(Coordinate position, int minimumLength);
  platform::Task<std::vector<std::shared_ptr<NavDestination>>> findNearestVOR(Coordinate position);
  platform::Task<std::vector<Saa>> getSaa(Coordinate position);
  // (geoid height, declination) of the one-degree cell; (0, 0) when unknown.
  platform::Task<std::pair<double, double>> getGeoInfo(Coordinate position);
  platform::Task<std::vector<Coordinate>> findObstacles(Coordinate position, double altitudeFeet);
  platform::Task<std::string> getFaaName(std::string identifier);

  // The GPS point that ends findNear: named by the coordinate text, facility name "GPS".
  static DestinationPtr gpsPoint(const Coordinate& position);

 private:
  MainDatabaseHelper() = default;
  using DatabasePtr = std::shared_ptr<platform::db::Database>;
  using IndexPtr = std::shared_ptr<const NavIndex>;

  // The open database, opening it first; null when there is none.
  platform::Task<DatabasePtr> handle();
  platform::Task<DatabasePtr> open(std::string path, platform::Liveness::Watch latest);
  platform::Task<platform::db::Rows> query(std::string sql, platform::db::Args args);
  using NearPart = detail::NearPart;
  // The union of the parts' rows under the near measure's limit from `position`, then `tail`.
  platform::Task<platform::db::Rows> near(std::vector<NearPart> parts, Coordinate position, double limit,
                                          std::string tail);
  platform::Task<DestinationList> generalSearch(std::string text, bool exact);
  platform::Task<DestinationPtr> radialSearch(std::string text, std::string identifier, int radial, int distance);

  std::string path_;
  SettingsSource settingsSource_;
  DatabasePtr db_;
  IndexPtr index_;  // of db_, built when it was opened; null where it could not be
  std::optional<platform::Task<DatabasePtr>> opening_;
  platform::Liveness latest_;  // moves on at each close: an opening started before it is stale
};

}  // namespace brenmoor::data

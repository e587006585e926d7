#pragma once
// The one active route and everything worked out from it once a second: airway and procedure
// expansion, the split into passed, current and following destinations, one navigation-log leg per
// pair of consecutive destinations (the leg being flown starts at the aircraft), the totals of what
// lies ahead, waypoint passage with automatic advance, and the lines the moving map draws. Routes
// built from a saved plan, a line of identifiers or the route finder are separate PlanRoute objects
// that the caller copies into the active one with copyFrom.
//
// Entries and destinations are matched by identity (the same object), never by value. Every index
// is checked: one out of range changes nothing (change listeners run inside each recomputation, so a
// caller may hold an index from before an edit, or from the middle of a copy).
//
// Main thread only. A recomputation runs from start to end without yielding; the listeners of
// `change` run inside its last step.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/destination/destination.h"
#include "brenmoor/destination/destination_calculations.h"
#include "brenmoor/geo/coordinate.h"
#include "brenmoor/geo/geo_position.h"
#include "brenmoor/plan/passage.h"
#include "brenmoor/plan/waypoint.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/db/database.h"
#include "platform/notify/value_notifier.h"

namespace brenmoor {

class RouteFinder;
class WeatherCache;
struct UnitConversion;

class PlanRoute {
 public:
  static constexpr int kDefaultAltitudeFeet = 3000;
  static constexpr int kDefaultForecastHour = 6;
  static constexpr double kDefaultTrueAirspeed = 100;
  static constexpr double kDefaultFuelBurn = 10;
  // Great-circle step of the fine line under the terrain profile, in distance units.
  static constexpr double kFineStep = 1.0;
  static constexpr const char* kNewPlan = "New Plan";

  // A wind: direction (from, degrees true) and speed (the user's speed unit); each none when unknown.
  struct Wind {
    std::optional<double> direction;
    std::optional<double> speed;
  };

  // What a recomputation reads besides the entries. Each may be empty: no position means no aircraft
  // (legs start at their first destination, nothing is passed); no airspeed or fuel burn their
  // defaults (100 and 10); no winds a calm; no recorder nothing recorded as recent.
  struct Sources {
    std::function<GeoPosition()> position;
    std::function<double()> trueAirspeed;
    std::function<double()> fuelBurn;
    // The forecast wind at a point for the forecast hour (6, 12, 24) and altitude in feet.
    std::function<Wind(const Coordinate& point, int forecastHour, double altitudeFeet)> winds;
    // Records a destination among the recent ones (the user database), without waiting.
    std::function<void(const Destination&)> recordRecent;
  };

  explicit PlanRoute(std::string name, Sources sources = {});
  PlanRoute(const PlanRoute&) = delete;
  PlanRoute& operator=(const PlanRoute&) = delete;
  ~PlanRoute();

  void setSources(Sources sources) { sources_ = std::move(sources); }
  const Sources& sources() const { return sources_; }

  // --- editing; each ends in a recomputation ---

  // Recomputation without re-expansion; the one-second tick calls it.
  void update();
  // Records the destination as recent and appends the entry.
  void addWaypoint(WaypointPtr waypoint);
  void addWaypoint(Waypoint waypoint) { addWaypoint(std::make_shared<Waypoint>(std::move(waypoint))); }
  // As addWaypoint, and the entry becomes current.
  void addDirectTo(WaypointPtr waypoint);
  void addDirectTo(Waypoint waypoint) { addDirectTo(std::make_shared<Waypoint>(std::move(waypoint))); }
  // Records the destination as recent and puts the entry where it fits best: an airway or procedure,
  // or any entry into an empty route, is appended; otherwise in front of the first entry, after the
  // last, or into the leg it lies nearest to, and the first entry becomes current.
  void insertWaypoint(WaypointPtr waypoint);
  void insertWaypoint(Waypoint waypoint) { insertWaypoint(std::make_shared<Waypoint>(std::move(waypoint))); }
  // The removed entry; null for an index out of range (nothing changes then).
  WaypointPtr removeWaypointAt(int index);
  // Moves the entry at `from` to `to`, an index into the list after the removal. Ignored unless both
  // are in range.
  void moveWaypoint(int from, int to);
  // Makes the entry at the index current (an index out of range makes none), then recomputes.
  void setCurrentWaypoint(int index);
  // Makes current the first entry that holds the destination object: a plain entry that is it, or
  // an airway or procedure entry whose expansion holds it (which then flies to that point). Nothing
  // is recomputed until the next update().
  void setCurrentWaypointFromDestination(const DestinationPtr& destination);
  // The same with the destination at the index of allDestinations.
  void setCurrentWaypointFromDestinationIndex(int index);
  // Every entry whose destination is the one at the index (of allDestinations) becomes a "GPS" point
  // at c; the first entry becomes current. Ignored for an index out of range and for a point of an
  // airway or procedure.
  void replaceDestination(int index, Coordinate c);
  // As replaceDestination, with the first destination the navigation database lists near c (a "GPS"
  // point named "GPS" when nothing is near), once it answers; the index is resolved then, against
  // the route as it is. An airport is read in full and replaces every entry holding the destination
  // (nothing changes when it cannot be read); any other kind replaces the first such entry.
  void replaceDestinationFromDb(int index, Coordinate c);
  // Moves on after a passage: to the next point of an airway or procedure entry, else to the next
  // entry (the last stays current); then recomputes. Nothing at all without a current entry.
  void advance();

  // --- reading ---

  // Great-circle points from the position to the current entry's destination; empty when nothing is
  // current or the two coincide. Throws GeodesyError without a unit system.
  std::vector<Coordinate> getPathFromLocation(const GeoPosition& position) const;
  // The entry just before the current one; null when nothing is current or it is the first.
  WaypointPtr getLastWaypoint() const;
  bool isCurrent(int index) const;
  int length() const { return static_cast<int>(waypoints.size()); }
  bool isNotEmpty() const { return !waypoints.empty(); }

  // --- saved plans, text forms, the route finder ---

  // The row of the user database's table `plan`: {"name": name, "route": a JSON array with the row of
  // each entry's effective destination}. The name is the one given, not the route's own.
  platform::db::Row toMap(const std::string& name) const;
  // A new route from such a row, each destination read again from the navigation database (a
  // destination it no longer has comes back as stored); reversed when asked. Fails with
  // std::runtime_error for a row whose name or route is missing or malformed.
  static platform::Task<std::shared_ptr<PlanRoute>> fromMap(platform::db::Row row, bool reverse, Sources sources = {});
  // The plain destinations of a saved route text, in stored order. Throws std::runtime_error (or
  // RowValueError) for a text that is no JSON array of destination rows.
  static DestinationList storedDestinations(const std::string& text);
  // Takes the other route's name and entries (the same objects). Altitude and forecast hour stay;
  // nothing is current until the caller sets it or the next recomputation makes the first current.
  void copyFrom(const PlanRoute& other);
  // The identifiers of the entries' destinations, joined by single blanks.
  std::string toString() const;
  // A new route "New Plan" from a line of words separated by blanks, each the first destination the
  // navigation database names exactly by it; words that name nothing are left out.
  static platform::Task<std::shared_ptr<PlanRoute>> fromLine(std::string text, Sources sources = {});
  // A new route "New Plan" from the route finder's proposal between the text's first two words (the
  // airports); empty when the text has fewer than two words or the finder answers no route.
  static platform::Task<std::shared_ptr<PlanRoute>> fromPreferred(std::string text, std::string lowestAltitude,
                                                                  std::string highestAltitude, RouteFinder finder,
                                                                  Sources sources = {});
  // A new route "New Plan" of the destinations at the points, in order: each the first the
  // navigation database lists near its point, else a "GPS" point there.
  static platform::Task<std::shared_ptr<PlanRoute>> fromPoints(std::vector<Coordinate> points, Sources sources = {});

  // Splits at every single blank, leaving out the empty words.
  static std::vector<std::string> words(const std::string& text);

  std::string name;
  int altitude = kDefaultAltitudeFeet;
  int fore = kDefaultForecastHour;
  std::vector<WaypointPtr> waypoints;
  WaypointPtr currentWaypoint;
  std::optional<Passage> passage;
  DestinationList allDestinations;
  DestinationList nextDestinations;
  std::vector<Coordinate> pathPassed;
  std::vector<Coordinate> pathCurrent;
  std::vector<Coordinate> pathNext;
  std::vector<Coordinate> pathNextFine;
  // The sums of what lies ahead: distance, time, fuel, the mean ground speed and the magnetic heading
  // of the leg being flown. Its own record (from and to are null), never a leg's.
  std::optional<DestinationCalculations> totals;
  // Bumped at the end of every recomputation that runs to its end.
  platform::Counter change;

 private:
  void _update(bool reexpand);
  static DestinationList _expand(const std::vector<WaypointPtr>& entries);
  static void _connect(DestinationList& passed, DestinationList& current, DestinationList& next);
  void _airwayAdjust(std::size_t index);
  void _procedureAdjust(Waypoint& waypoint);
  void _setCurrent(WaypointPtr waypoint);
  void _legs(const DestinationPtr& currentDestination, const std::optional<GeoPosition>& position);
  void _totals(const DestinationList& next, const DestinationPtr& currentDestination);
  static double _quickDistance(const Coordinate& a, const Coordinate& b);
  static std::vector<Coordinate> _makePathPoints(const DestinationList& destinations, bool fine = false);

  // Takes back the leg records this route gave that are still in place.
  void dropFigures();
  void recordRecent(const WaypointPtr& waypoint) const;
  // The position of the entry; -1 when it is not one of the entries.
  int indexOf(const WaypointPtr& waypoint) const;
  // The current entry when it is one of the entries, else null.
  WaypointPtr current() const;
  std::optional<GeoPosition> position() const;
  // The aircraft as the start of the leg being flown, with the magnetic variation of its place.
  DestinationPtr aircraftPoint(const GeoPosition& position);
  // Whether the destination at the index may be replaced, and it; null when not.
  DestinationPtr replaceableAt(int index) const;
  // Replaces the plain entries whose destination is `old`; the first becomes current and the route
  // is recomputed when one was replaced.
  void replaceEntries(const DestinationPtr& old, const DestinationPtr& replacement, bool firstOnly);

  Sources sources_;
  // The destinations this route gave leg figures, each with the record it gave.
  std::vector<std::pair<DestinationPtr, const DestinationCalculations*>> figures_;
  // The whole-degree cell the aircraft was last in and its magnetic variation, and the cell whose
  // variation is being looked up.
  std::optional<std::pair<std::pair<int, int>, double>> aircraftVariation_;
  std::optional<std::pair<int, int>> aircraftCellPending_;
  platform::Liveness alive_;
};

}  // namespace brenmoor

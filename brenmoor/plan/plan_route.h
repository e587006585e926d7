#pragma once
// The one active route and its entries, as far as the shared state and its one-second tick use
// them: entries, the current entry, the expanded destination list, the three route lines and the
// change counter. Legs, totals, waypoint passage and airway/procedure expansion come with the
// flight-planning work and fill update() and the recomputation behind addDirectTo().
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/destination/destination.h"
#include "brenmoor/geo/geo_position.h"
#include "platform/async/liveness.h"
#include "platform/notify/value_notifier.h"

namespace brenmoor {

// One route entry: the destination the user entered and, for an airway or procedure, its points.
struct Waypoint {
  explicit Waypoint(DestinationPtr entered, DestinationList expansion = {}, int expansionIndex = 0)
      : enteredDestination(std::move(entered)), expansion(std::move(expansion)), expansionIndex(expansionIndex) {}

  DestinationPtr enteredDestination;
  DestinationList expansion;
  int expansionIndex = 0;

  // The point of the expansion at the expansion index when there is an expansion, else the entered
  // destination.
  DestinationPtr destination() const;
};

class PlanRoute {
 public:
  static constexpr double kDefaultAltitudeFeet = 3000;
  static constexpr int kDefaultForecastHour = 6;

  // Records a destination as recent (the user database), without waiting.
  using RecentRecorder = std::function<void(const Destination&)>;

  explicit PlanRoute(std::string name);
  PlanRoute(const PlanRoute&) = delete;
  PlanRoute& operator=(const PlanRoute&) = delete;

  void setRecentRecorder(RecentRecorder recorder) { recordRecent_ = std::move(recorder); }

  // Recomputes the route from the entries (the first entry becomes current when none is) and bumps
  // `change`; an empty route only resets its lists. Synchronous; the tick calls it every second.
  void update();
  // Records the destination as recent, appends the entry, makes it current and recomputes.
  void addDirectTo(Waypoint waypoint);
  // The entry just before the current one; null when nothing is current or it is the first.
  std::shared_ptr<Waypoint> getLastWaypoint() const;

  // --- the map's operations on the route (indexes address allDestinations) ---

  // Great-circle points from the position to the current entry's destination; empty when nothing
  // is current or the two coincide. Throws GeodesyError without a unit system.
  std::vector<Coordinate> getPathFromLocation(const GeoPosition& position) const;
  // Makes current the entry that holds the destination at the index (for an airway or procedure
  // entry, that point of it). Nothing is recomputed until the next update(). An index out of range,
  // or a destination no entry holds, changes nothing.
  void setCurrentWaypointFromDestinationIndex(int index);
  // Every entry whose destination is the one at the index becomes a "GPS" point at c; the first
  // entry becomes current and the route is recomputed. Ignored for an index out of range and for a
  // point of an airway or procedure entry.
  void replaceDestination(int index, Coordinate c);
  // As replaceDestination, with the first destination the navigation database lists near c (a
  // "GPS" point at c when nothing is near) once it answers; the index is resolved then, against the
  // route as it is. An airport is read in full and replaces every entry holding the destination; any
  // other kind replaces the first such entry only.
  void replaceDestinationFromDb(int index, Coordinate c);

  std::string name;
  double altitude = kDefaultAltitudeFeet;
  int fore = kDefaultForecastHour;
  std::vector<std::shared_ptr<Waypoint>> waypoints;
  std::shared_ptr<Waypoint> currentWaypoint;
  DestinationList allDestinations;
  std::vector<Coordinate> pathPassed;
  std::vector<Coordinate> pathCurrent;
  std::vector<Coordinate> pathNext;
  platform::Counter change;

 private:
  // Whether the destination at the index may be replaced, and it; null when not.
  DestinationPtr replaceableAt(int index) const;
  void replaceEntries(const DestinationPtr& old, const DestinationPtr& replacement, bool firstOnly);

  RecentRecorder recordRecent_;
  platform::Liveness alive_;
};

}  // namespace brenmoor

#include "brenmoor/plan/plan_route.h"

#include <algorithm>

#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/geo/geo_calculations.h"
#include "platform/log/log.h"

namespace brenmoor {

DestinationPtr Waypoint::destination() const {
  if (!expansion.empty() && expansionIndex >= 0 && static_cast<std::size_t>(expansionIndex) < expansion.size()) {
    return expansion[static_cast<std::size_t>(expansionIndex)];
  }
  return enteredDestination;
}

PlanRoute::PlanRoute(std::string name) : name(std::move(name)) {}

void PlanRoute::update() {
  allDestinations.clear();
  pathPassed.clear();
  pathCurrent.clear();
  pathNext.clear();
  if (waypoints.empty()) {
    currentWaypoint.reset();
  } else {
    if (!currentWaypoint || std::find(waypoints.begin(), waypoints.end(), currentWaypoint) == waypoints.end()) {
      currentWaypoint = waypoints.front();
    }
    for (const auto& w : waypoints) {
      if (w->expansion.empty()) {
        allDestinations.push_back(w->enteredDestination);
      } else {
        allDestinations.insert(allDestinations.end(), w->expansion.begin(), w->expansion.end());
      }
    }
  }
  change.bump();
}

void PlanRoute::addDirectTo(Waypoint waypoint) {
  if (recordRecent_ && waypoint.enteredDestination) recordRecent_(*waypoint.enteredDestination);
  auto entry = std::make_shared<Waypoint>(std::move(waypoint));
  waypoints.push_back(entry);
  currentWaypoint = entry;
  update();
}

std::shared_ptr<Waypoint> PlanRoute::getLastWaypoint() const {
  if (!currentWaypoint) return nullptr;
  const auto it = std::find(waypoints.begin(), waypoints.end(), currentWaypoint);
  if (it == waypoints.end() || it == waypoints.begin()) return nullptr;
  return *(it - 1);
}

std::vector<Coordinate> PlanRoute::getPathFromLocation(const GeoPosition& position) const {
  if (!currentWaypoint) return {};
  const DestinationPtr to = currentWaypoint->destination();
  if (!to) return {};
  return GeoCalculations::instance().findPoints(position.coordinate(), to->coordinate);
}

void PlanRoute::setCurrentWaypointFromDestinationIndex(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= allDestinations.size()) return;
  const DestinationPtr& d = allDestinations[static_cast<std::size_t>(index)];
  for (const auto& w : waypoints) {
    if (w->expansion.empty()) {
      if (w->enteredDestination == d) {
        currentWaypoint = w;
        return;
      }
      continue;
    }
    const auto it = std::find(w->expansion.begin(), w->expansion.end(), d);
    if (it != w->expansion.end()) {
      w->expansionIndex = static_cast<int>(it - w->expansion.begin());
      currentWaypoint = w;
      return;
    }
  }
}

DestinationPtr PlanRoute::replaceableAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= allDestinations.size()) return nullptr;
  const DestinationPtr& d = allDestinations[static_cast<std::size_t>(index)];
  if (!d || Destination::isAirway(d->type) || Destination::isProcedure(d->type)) return nullptr;
  // A point of an airway or procedure entry stays as it is.
  for (const auto& w : waypoints) {
    if (!w->expansion.empty() && std::find(w->expansion.begin(), w->expansion.end(), d) != w->expansion.end()) {
      return nullptr;
    }
  }
  return d;
}

void PlanRoute::replaceEntries(const DestinationPtr& old, const DestinationPtr& replacement, bool firstOnly) {
  bool replaced = false;
  for (auto& w : waypoints) {
    if (w->expansion.empty() && w->enteredDestination == old) {
      w = std::make_shared<Waypoint>(replacement);
      replaced = true;
      if (firstOnly) break;
    }
  }
  if (!replaced) return;
  currentWaypoint = waypoints.front();
  update();
}

void PlanRoute::replaceDestination(int index, Coordinate c) {
  const DestinationPtr d = replaceableAt(index);
  if (!d) return;
  replaceEntries(d, Destination::fromLatLng(c), false);
}

void PlanRoute::replaceDestinationFromDb(int index, Coordinate c) {
  if (!replaceableAt(index)) return;
  auto alive = alive_.watch();
  auto found = data::MainDatabaseHelper::instance().findNear(c, 0.0001);
  found.onDone([this, alive, found, index, c] {
    if (!alive) return;
    DestinationPtr first;
    try {
      const DestinationList list = found.get();
      first = list.empty() ? data::MainDatabaseHelper::gpsPoint(c) : list.front();
    } catch (const std::exception&) {
      platform::log::exception("looking up the moved route point", std::current_exception(), true);
      first = data::MainDatabaseHelper::gpsPoint(c);
    }
    if (!Destination::isAirport(first->type)) {
      if (const DestinationPtr old = replaceableAt(index)) replaceEntries(old, first, true);
      return;
    }
    auto airport = data::MainDatabaseHelper::instance().findAirport(first->locationID, first->coordinate);
    airport.onDone([this, alive, airport, index] {
      if (!alive) return;
      DestinationPtr full;
      try {
        full = airport.get();
      } catch (const std::exception&) {
        platform::log::exception("reading the airport at the moved route point", std::current_exception(), true);
        return;
      }
      if (!full) return;  // not found in full: the route stays
      if (const DestinationPtr old = replaceableAt(index)) replaceEntries(old, full, false);
    });
  });
}

}  // namespace brenmoor

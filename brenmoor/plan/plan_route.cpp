#include "brenmoor/plan/plan_route.h"

#include <algorithm>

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

}  // namespace brenmoor

#pragma once
// One route entry: the destination the user entered and, for an airway or procedure entry, the points
// it stands for, with the one being flown to. Only the route fills the expansion.
//
// Main thread only.

#include <memory>

#include "brenmoor/destination/destination.h"

namespace brenmoor {

struct Waypoint {
  explicit Waypoint(DestinationPtr entered, DestinationList expansion = {}, int expansionIndex = 0)
      : enteredDestination(std::move(entered)), expansion(std::move(expansion)), expansionIndex(expansionIndex) {}

  DestinationPtr enteredDestination;
  DestinationList expansion;
  int expansionIndex = 0;

  // The point of the expansion at the expansion index when there is an expansion, else the entered
  // destination. An index outside the expansion counts as its nearest end.
  DestinationPtr destination() const;
  // Whether the effective destination's type is "Airway" or "Procedure" (their points carry the type
  // of their airway or procedure, so an expanded entry still is one).
  bool isAirwayOrProcedure() const;

  // New lists: the points before the one flown to, that point alone, and the points after it; each
  // empty for an entry without an expansion.
  DestinationList getDestinationsPassed() const;
  DestinationList getDestinationsCurrent() const;
  DestinationList getDestinationsNext() const;

 private:
  // expansionIndex within the expansion; only called for a non-empty expansion.
  std::size_t index() const;
};

using WaypointPtr = std::shared_ptr<Waypoint>;

}  // namespace brenmoor

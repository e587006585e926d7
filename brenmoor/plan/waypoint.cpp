/*
 * Splits a route entry's expansion around the point being flown to, with one clamped index behind
 * every answer so that they agree.
 */
#include "brenmoor/plan/waypoint.h"

#include <algorithm>

namespace brenmoor {

// An index of 9 in an expansion of 5 points becomes 4, and -1 becomes 0. Callers rule out an empty
// expansion first: its upper bound would be -1, below the lower one, which std::clamp does not
// allow.
std::size_t Waypoint::index() const {
  return static_cast<std::size_t>(std::clamp(expansionIndex, 0, static_cast<int>(expansion.size()) - 1));
}

DestinationPtr Waypoint::destination() const {
  if (expansion.empty()) return enteredDestination;
  return expansion[index()];
}

bool Waypoint::isAirwayOrProcedure() const {
  const DestinationPtr d = destination();
  return d && (Destination::isAirway(d->type) || Destination::isProcedure(d->type));
}

DestinationList Waypoint::getDestinationsPassed() const {
  if (expansion.empty()) return {};
  const auto at = static_cast<std::ptrdiff_t>(index());
  return DestinationList(expansion.begin(), expansion.begin() + at);
}

DestinationList Waypoint::getDestinationsCurrent() const {
  if (expansion.empty()) return {};
  return DestinationList{expansion[index()]};
}

DestinationList Waypoint::getDestinationsNext() const {
  if (expansion.empty()) return {};
  const auto at = static_cast<std::ptrdiff_t>(index());
  return DestinationList(expansion.begin() + at + 1, expansion.end());
}

}  // namespace brenmoor

#pragma once
// What the FIND tab lists and how a row tells where the place lies. No toolkit.
//
// With search text the navigation database's search decides; without it the recent list (newest
// first) or the airports nearest the aircraft, all of them or only those with a runway of at least
// 2000 or 4000 feet. Main thread only.

#include <string>

#include "brenmoor/destination/destination.h"
#include "brenmoor/geo/coordinate.h"
#include "platform/async/task.h"

namespace brenmoor {

namespace data {
class UserDatabaseHelper;
}

struct FindQuery {
  std::string searchText;
  bool showRecent = true;
  int minRunwayLength = 0;  // feet, for the nearest airports

  bool operator==(const FindQuery&) const = default;
};

// Runs the query of the mode: the search of the text (not exact), the recent list, or the nearest
// airports to `position`. A failing read fails the task.
platform::Task<DestinationList> runFindQuery(FindQuery query, Coordinate position, data::UserDatabaseHelper& user);

// "273°@12": the magnetic bearing from `own` to the place (its variation, 0 while unknown) and the
// distance in the user's unit, both rounded to whole numbers.
std::string findBearingText(const Coordinate& own, const Destination& place);

}  // namespace brenmoor

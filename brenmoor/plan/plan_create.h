#pragma once
// The routes that the plan actions put in place of the active one: a saved plan (as stored or
// reversed), a line of identifiers and the route finder's proposal. No GTK here.
//
// A route that cannot be made, or is made without any entry, comes back with the reason in words,
// so that the active route is kept and the user is told why.

#include <memory>
#include <string>

#include "brenmoor/plan/plan_route.h"
#include "brenmoor/plan/route_finder.h"
#include "platform/async/task.h"

namespace brenmoor {

namespace data {
class UserDatabaseHelper;
}

struct MadeRoute {
  // Null when `problem` says why there is none.
  std::shared_ptr<PlanRoute> route;
  std::string problem;
};

inline constexpr const char* kNoKnownWaypoint = "No waypoint of the route is known";
inline constexpr const char* kNeedTwoAirports = "Enter the departure and the destination";
inline constexpr const char* kFinderFoundNone = "The route finder found no route";

// The saved plan of that name, reversed when asked.
platform::Task<MadeRoute> loadPlan(data::UserDatabaseHelper& database, std::string name, bool reverse,
                                   PlanRoute::Sources sources);
// The entries the words of the text name (PlanRoute::fromLine); a problem when none is known.
platform::Task<MadeRoute> createAsEntered(std::string text, PlanRoute::Sources sources);
// The route finder's proposal between the text's first two words at the altitude (feet, as decimal
// digits, the lowest and the highest); a problem when there are not two words, the finder gave no
// answer, or the answer holds no point.
platform::Task<MadeRoute> createPreferred(std::string text, std::string altitude, RouteFinder finder,
                                          PlanRoute::Sources sources);

// Takes the made route's name and entries into the active route and makes its first entry current.
void replaceActiveRoute(PlanRoute& active, const PlanRoute& made);

}  // namespace brenmoor

/*
 * Makes a route from a saved plan, from typed text or from the route finder, and copies it into
 * the active one. Each of the three makers gives either a route with an empty message or no route
 * and the text that says why; standard exceptions end as such a text too. The active route stays
 * untouched until replaceActiveRoute is called.
 */
#include "brenmoor/plan/plan_create.h"

#include <exception>
#include <utility>

#include "brenmoor/data/user_database_helper.h"
#include "platform/log/log.h"

namespace brenmoor {

namespace {

std::string failureText(const std::string& what, const std::exception_ptr& failure) {
  platform::log::exception(what, failure, /*asWarning=*/true);
  return what + ": " + platform::log::describe(failure);
}

// A route without waypoints counts as not made, so it is not offered as a replacement for the
// active one.
MadeRoute withEntries(std::shared_ptr<PlanRoute> route, const char* whenEmpty) {
  if (!route || route->waypoints.empty()) {
    platform::log::debug(std::string("no route made: ") + whenEmpty);
    return {nullptr, whenEmpty};
  }
  return {std::move(route), {}};
}

}  // namespace

platform::Task<MadeRoute> loadPlan(data::UserDatabaseHelper& database, std::string name, bool reverse,
                                   PlanRoute::Sources sources) {
  std::exception_ptr failure;
  try {
    // name is not moved, as the failure text below still needs it.
    auto reading = database.getPlan(name);
    auto row = co_await reading;
    auto making = PlanRoute::fromMap(std::move(row), reverse, std::move(sources));
    std::shared_ptr<PlanRoute> route = co_await making;
    co_return MadeRoute{std::move(route), {}};
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  co_return MadeRoute{nullptr, failureText("The plan " + name + " could not be read", failure)};
}

platform::Task<MadeRoute> createAsEntered(std::string text, PlanRoute::Sources sources) {
  std::exception_ptr failure;
  try {
    auto making = PlanRoute::fromLine(std::move(text), std::move(sources));
    std::shared_ptr<PlanRoute> route = co_await making;
    co_return withEntries(std::move(route), kNoKnownWaypoint);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  co_return MadeRoute{nullptr, failureText("The route could not be made", failure)};
}

// finder is taken by value, so it stays in the coroutine's frame while its request runs.
platform::Task<MadeRoute> createPreferred(std::string text, std::string altitude, RouteFinder finder,
                                          PlanRoute::Sources sources) {
  const auto airports = PlanRoute::words(text);
  // The first two words are the airports; in "A B C" the C is ignored.
  if (airports.size() < 2) co_return MadeRoute{nullptr, kNeedTwoAirports};
  std::exception_ptr failure;
  try {
    auto asking = finder.findRoute(airports[0], airports[1], altitude, altitude);
    const RouteFinder::Answer answer = co_await asking;
    if (!answer.failure.empty()) {
      platform::log::debug("route finder: " + answer.failure);
      co_return MadeRoute{nullptr, answer.failure};
    }
    auto making = PlanRoute::fromPoints(answer.points, std::move(sources));
    std::shared_ptr<PlanRoute> route = co_await making;
    co_return withEntries(std::move(route), kFinderFoundNone);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  co_return MadeRoute{nullptr, failureText("The route could not be made", failure)};
}

void replaceActiveRoute(PlanRoute& active, const PlanRoute& made) {
  // Copies into the existing object, so whoever holds a reference to it sees the new route, which
  // then starts at its first waypoint.
  active.copyFrom(made);
  active.setCurrentWaypoint(0);
}

}  // namespace brenmoor

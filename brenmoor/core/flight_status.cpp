/*
 * Decides between taxi and airborne from averaged speed and announces each change through
 * flightStateChange. A change takes two calls of update(): the first switches state and leaves
 * previousState behind, and the next sees that the two differ and acts on it. A take-off is
 * announced directly in that second call, while a landing first goes through _land(), which runs
 * detached and sets the value when it is done.
 */
#include "brenmoor/core/flight_status.h"

#include <algorithm>
#include <numeric>

#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/core/path_utils.h"
#include "platform/log/log.h"

namespace brenmoor {

FlightStatus::FlightStatus(Landing landing, data::MainDatabaseHelper& database)
    : landing_(std::move(landing)), database_(database) {}

FlightStatus::FlightStatus(Landing landing) : FlightStatus(std::move(landing), data::MainDatabaseHelper::instance()) {}

FlightStatus::~FlightStatus() { alive_.end(); }

void FlightStatus::update(double speedMetresPerSecond) {
  const double s = GeoCalculations::convertSpeed(speedMetresPerSecond);
  // Moves the oldest sample to the back, where the new one replaces it.
  std::rotate(speedSamples.begin(), speedSamples.begin() + 1, speedSamples.end());
  speedSamples.back() = s;
  // The samples start at zero and the sum is divided by 10 from the first call on. At a steady 30
  // the mean is 18 after six calls and 21 after seven, which is when the state switches.
  const double mean = std::accumulate(speedSamples.begin(), speedSamples.end(), 0.0) / kSamples;

  // Runs before the switch below, so the call that turns airborne is not counted, but the one that
  // turns back to taxi is.
  if (state == kAirborne) ++flightTime;

  if (state == kTaxi && previousState == kTaxi && mean > kAirborneSpeed) {
    previousState = kTaxi;
    state = kAirborne;
    flightStateChange.setValue(kNoChange);
  } else if (state == kAirborne && previousState == kAirborne && mean < kAirborneSpeed) {
    previousState = kAirborne;
    state = kTaxi;
    flightStateChange.setValue(kNoChange);
  } else if (state == kTaxi && previousState == kAirborne) {
    // Set before the work starts, so that the next call does not start it again.
    previousState = kTaxi;
    platform::detach(landAndReport(), "reporting the landing");
  } else {
    flightStateChange.setValue(state == kAirborne && previousState == kTaxi ? kTookOff : kNoChange);
    previousState = state;
  }
}

platform::Task<void> FlightStatus::landAndReport() {
  auto alive = alive_.watch();
  try {
    auto landing = _land();
    co_await landing;
  } catch (const std::exception&) {
    platform::log::exception("finding the landing airport", std::current_exception(), true);
    co_return;  // a failed read: no landing is reported
  }
  // Also reached when _land() found no airport or no diagram: the landing is still reported, only
  // without a plate.
  if (alive) flightStateChange.setValue(kLanded);
}

platform::Task<void> FlightStatus::_land() {
  auto alive = alive_.watch();
  if (!landing_.position) co_return;
  auto nearest = database_.findNearestAirportsWithRunways(landing_.position(), 0);
  const DestinationList airports = co_await nearest;
  if (!alive || airports.empty()) co_return;
  const DestinationPtr airport = airports.front();
  const std::string dataDir = landing_.dataDir ? landing_.dataDir() : std::string();
  auto diagramLookup = PathUtils::getAirportDiagram(dataDir, airport->locationID);
  const auto diagram = co_await diagramLookup;
  if (!alive || !diagram) co_return;
  std::string plate = PathUtils::filename(*diagram);
  // Cuts at the last dot, so "A.B.png" gives "A.B"; a name whose only dot comes first stays whole.
  if (const auto dot = plate.rfind('.'); dot != std::string::npos && dot > 0) plate.erase(dot);
  if (landing_.showPlate) landing_.showPlate(airport, std::move(plate));
}

}  // namespace brenmoor

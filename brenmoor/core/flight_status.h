#pragma once
// Taxi or airborne, from a moving average of ground speed; the airborne time; and, on landing, the
// nearest airport's airport diagram made the current plate.
//
// Main thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/destination/destination.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/notify/value_notifier.h"

namespace brenmoor {

namespace data {
class MainDatabaseHelper;
}

class FlightStatus {
 public:
  static constexpr const char* kTaxi = "Taxi";
  static constexpr const char* kAirborne = "Airborne";
  // The moving-average threshold, in the user's speed unit (knots or miles per hour).
  static constexpr double kAirborneSpeed = 20;
  static constexpr std::size_t kSamples = 10;
  // Values of flightStateChange.
  static constexpr int kNoChange = 0;
  static constexpr int kLanded = 1;
  static constexpr int kTookOff = 2;

  // What the landing work reads of, and writes into, the shared state.
  struct Landing {
    std::function<Coordinate()> position;
    std::function<std::string()> dataDir;
    // Makes the plate (named without folder or extension) of the airport the current plate.
    std::function<void(DestinationPtr airport, std::string plate)> showPlate;
  };

  FlightStatus(Landing landing, data::MainDatabaseHelper& database);
  explicit FlightStatus(Landing landing);
  ~FlightStatus();
  FlightStatus(const FlightStatus&) = delete;
  FlightStatus& operator=(const FlightStatus&) = delete;

  // Once per tick, with the published position's speed in metres per second.
  void update(double speedMetresPerSecond);
  void resetFlightTime() { flightTime = 0; }
  // The landing work: nearest airport with a runway, its airport diagram, made the current plate.
  // Fails when the database or folder read fails.
  platform::Task<void> _land();

  int flightTime = 0;  // seconds airborne
  std::string state = kTaxi;
  std::string previousState = kTaxi;
  platform::ValueNotifier<int> flightStateChange{kNoChange};
  std::array<double, kSamples> speedSamples{};

 private:
  platform::Task<void> landAndReport();

  Landing landing_;
  data::MainDatabaseHelper& database_;
  platform::Liveness alive_;
};

}  // namespace brenmoor

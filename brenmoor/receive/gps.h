#pragma once
// The platform location service: on this desktop the geolocation service on the system message bus.
//
// Every query is bounded in time: a service that is missing, refuses the program or does not answer
// within the time-out counts as "permission denied" (and, for the last position, gives the fallback
// position 38 N, 97 W). Nothing here blocks the main loop or waits without a limit.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/geo/geo_position.h"
#include "platform/async/task.h"
#include "platform/time/clock.h"

namespace brenmoor {

// A running subscription to the position stream. Handlers may be replaced at any time; cancel() (or
// destruction) ends it, after which no handler runs.
class GpsSubscription {
 public:
  virtual ~GpsSubscription() = default;
  virtual void setOnData(std::function<void(const GeoPosition&)> handler) = 0;
  // Called once when the stream cannot start or the service goes away.
  virtual void setOnError(std::function<void(const std::string&)> handler) = 0;
  virtual void cancel() = 0;
};

class Gps {
 public:
  static constexpr const char* kDesktopId = "com.olvenbury.brenmoor";
  static constexpr double kFallbackLatitude = 38;
  static constexpr double kFallbackLongitude = -97;

  struct Options {
    std::string desktopId = kDesktopId;
    // Bound of each query (permission, enabled state, last position) and of the stream's start.
    unsigned timeoutMs = 3000;
  };

  Gps() : Gps(Options{}) {}
  explicit Gps(Options options, const platform::Clock& clock = platform::RealClock::instance())
      : options_(std::move(options)), clock_(&clock) {}

  // Subscribes to every fix at the best accuracy (no distance filter). The data handler does nothing
  // until the caller sets one.
  std::unique_ptr<GpsSubscription> getStream() const;
  // The service's current fix; the fallback position when there is none or the query fails.
  platform::Task<GeoPosition> getLastPosition() const;
  // True when the service reports itself switched off (no accuracy available) or cannot be reached.
  platform::Task<bool> isDisabled() const;
  // True unless the service grants this program a location.
  platform::Task<bool> isPermissionDenied() const;
  // The desktop service offers no permission request: always fails with std::runtime_error.
  platform::Task<void> requestPermissions() const;

  // 38 N, 97 W, time-stamped now (local), every other number 0, floor unset, not simulated.
  static GeoPosition centerUSAPosition(const platform::Clock& clock = platform::RealClock::instance());
  static GeoPosition orCenterOfUsa(const std::optional<GeoPosition>& position,
                                   const platform::Clock& clock = platform::RealClock::instance());
  static Coordinate toLatLng(const GeoPosition& position);
  // The fix with altitude lowered by `correction` metres, floor unset and not simulated.
  static GeoPosition clone(const GeoPosition& position, double correction);

 private:
  Options options_;
  const platform::Clock* clock_;
};

}  // namespace brenmoor

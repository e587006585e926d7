#pragma once
// The track recorder: thins the fixes of every position source to track points and writes the track
// as a KML file.
//
// Each recorded way-point is the previous reference point, stamped with the time at which the next
// one was accepted; the newest reference point is not in the track yet.
//
// Speeds and distances are in the user's units, read from GeoCalculations on every fix. Main thread
// only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/geo/geo_position.h"
#include "brenmoor/core/track_position.h"
#include "platform/async/task.h"
#include "platform/time/clock.h"

namespace brenmoor {

class GpsRecorder {
 public:
  static constexpr const char* kName = "Tarlow Flight Path";
  static constexpr const char* kDescription = "3-D Flight Position Data";
  // Fixes slower than this (user's speed unit) are not recorded.
  static constexpr double kMinimumSpeed = 3;
  // Least time between two points, milliseconds.
  static constexpr std::int64_t kMinimumIntervalMs = 1000;
  // Triggers: speed change (speed unit), climb (metres), turn (degrees), age (milliseconds).
  static constexpr double kSpeedTrigger = 5;
  static constexpr double kAltitudeTrigger = 30;
  static constexpr double kHeadingTrigger = 15;
  static constexpr std::int64_t kAgeTriggerMs = 30000;
  // Least distance moved (distance unit) without a trigger.
  static constexpr double kMinimumDistance = 0.01;

  struct WayPoint {
    double latitude = 0;
    double longitude = 0;
    double elevation = 0;  // metres
    std::int64_t timeMs = 0;
    std::string description;  // "speed=" and the whole speed
  };

  struct Track {
    std::string name = kName;
    std::string description = kDescription;
    std::int64_t timeMs = 0;  // when the document was made
    std::vector<WayPoint> wayPoints;
  };

  // `dataDir` names the folder that saveKml writes into; it is asked at each save.
  GpsRecorder(const platform::Clock& clock, std::function<std::string()> dataDir);

  // Offers a fix from any source.
  void add(const GeoPosition& fix);
  // Starts a new, empty track document; the reference point is kept.
  void reset();
  std::string getKml() const;
  // Writes the KML into a new "track_<local time>.kml" in the data folder. A failed write fails the
  // task; the track is kept either way, so nothing recorded is lost.
  platform::Task<void> saveKml();
  std::vector<Coordinate> getPoints() const;

  std::optional<TrackPosition> last;
  Track track;

 private:
  TrackPosition positionOf(const GeoPosition& fix, double speed) const;

  const platform::Clock& clock_;
  std::function<std::string()> dataDir_;
};

}  // namespace brenmoor

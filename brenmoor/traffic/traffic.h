#pragma once
// One traffic target: its newest report and what is worked out from the own ship's state: the
// horizontal distance, the altitude difference, the closest approach and the alert level.
//
// Units: distances in the unit system's distance unit (nautical or statute miles), altitudes in
// feet, vertical speeds in feet per minute, times to closest approach in seconds. An altitude or
// vertical speed the report did not carry stays unknown: no altitude difference, no vertical test.
//
// Main thread only.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "brenmoor/geo/geo_position.h"
#include "brenmoor/receive/gdl90/traffic_report_message.h"

namespace brenmoor {

enum class TrafficAlertLevel { none, advisory, resolution };

// "TrafficAlertLevel." and the member's name.
std::string toString(TrafficAlertLevel level);

// What the traffic work reads of the own ship, taken from the shared state at each use.
struct OwnShip {
  GeoPosition position;  // the last published position: altitude in metres, heading true, speed m/s
  bool airborne = true;
  std::optional<double> verticalSpeed;  // feet per minute
  std::int64_t address = 0;             // the own-ship report's address; traffic of it is ourselves
  std::int64_t lastFixMs = 0;           // when the last outside-receiver fix came, ms since the epoch
  std::string unitSystem = "Maritime";
};

// A marker for the map: a box of width × height whose point (anchorX, anchorY) lies on the
// target's position; paint draws it with the box's top-left corner at the origin.
struct TrafficIcon {
  double width = 0;
  double height = 0;
  double anchorX = 0;
  double anchorY = 0;
  std::function<void(cairo_t*)> paint;
};

class Traffic {
 public:
  static constexpr double kNoApproachTime = -1;
  static constexpr double kNoApproachDistance = 999999;
  static constexpr double kMetersToFeet = 3.28084;

  // Keeps the report and works the fields out at once.
  Traffic(std::shared_ptr<const TrafficReportMessage> report, const OwnShip& own);

  // Distance, altitude difference and the alert fields from the own ship's state.
  void updateOwnshipDistancesAndAlertFields(const OwnShip& own);

  // The tooltip: call sign, altitude, speed and vertical speed on four lines; "—" for what the
  // report did not carry.
  std::string toString(std::string_view unitSystem) const;

  // The map marker: alert shape, the symbol turned to the track (less the own heading when the map
  // is not north-up), the muted-speaker mark while alerts are off, relative altitude and label.
  TrafficIcon getIcon(bool northUp, bool alertsEnabled, double ownHeading) const;

  const std::shared_ptr<const TrafficReportMessage> report;
  double distance = 0;
  // Own altitude minus the target's, feet (positive: the target is below); none without its altitude.
  std::optional<double> altitudeDifference;
  double closestApproachTime = kNoApproachTime;
  double closestApproachDistance = kNoApproachDistance;
  TrafficAlertLevel alertLevel = TrafficAlertLevel::none;
};

}  // namespace brenmoor

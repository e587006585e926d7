#pragma once
// The flight-display record: attitude and air data from an outside AHRS, read by the flight display
// at its next paint. All fields start at 0; an attitude message overwrites only the values it
// carries.

namespace brenmoor {

struct PfdData {
  double roll = 0;   // degrees, right wing down positive
  double pitch = 0;  // degrees, nose up positive
  double yaw = 0;    // heading, degrees
  double aoa = 0;    // angle-of-attack ratio
  double slip = 0;
  double airspeed = 0;          // knots
  double pressureAltitude = 0;  // feet
  double verticalSpeed = 0;     // feet per minute
  double turnRate = 0;          // degrees per second

  bool operator==(const PfdData&) const = default;
};

}  // namespace brenmoor

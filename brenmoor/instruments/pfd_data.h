#pragma once
// The flight-display record: attitude and air data from an outside AHRS, and the course values that
// the instrument strip works out while it is on screen, read by the flight display at its next
// paint. All fields start at 0; an attitude message overwrites only the values it carries, and
// nothing resets the record, so the last values stay when reports stop.

namespace brenmoor {

struct PfdData {
  double roll = 0;   // degrees, right wing down positive
  double pitch = 0;  // degrees, nose up positive
  double yaw = 0;    // heading, degrees
  double aoa = 0;    // angle-of-attack ratio, 0 to 1 the indicator's range
  double slip = 0;
  double airspeed = 0;          // knots
  double pressureAltitude = 0;  // feet
  double verticalSpeed = 0;     // feet per minute
  // Dots, -5 to 5, positive when the aircraft is left of the leg's course line with the waypoint
  // ahead; 0 without a leg.
  double courseDeviation = 0;
  double turnRate = 0;  // degrees per second
  // Magnetic bearing to the current waypoint, degrees; 0 when nothing is current.
  double courseTo = 0;
  // Degrees from the aircraft down to the current waypoint when it is an airport with a known
  // elevation, held within 2.3 to 3.7; 0 otherwise (never NaN).
  double glidePathAngle = 0;

  bool operator==(const PfdData&) const = default;
};

}  // namespace brenmoor

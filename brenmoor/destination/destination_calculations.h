#pragma once
// The navigation-log figures of one leg: the caller sets the seven inputs, calculateTo() fills the
// outputs, getLog() gives the log row.
//
// Heading and ground speed solve the wind triangle:
//   wca = asin(ws * sin(wd - tc) / tas),  gs = tas * cos(wca) - ws * cos(wd - tc)
// with wd the direction the wind blows from and tc the true course. When the crosswind exceeds the
// airspeed there is no solution: correction, heading and ground speed are unknown. Time and fuel are
// unknown then, and when the ground speed is 0 or less (the aircraft makes no way along the course).
// Unknown figures are empty optionals; a figure is never infinite or NaN.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/destination/destination.h"

namespace brenmoor {

class DestinationCalculations {
 public:
  // Texts in a log row: FM TO AL TC VR MC WD CA MH DT GS TM FC.
  static constexpr int columns = 13;

  DestinationCalculations(DestinationPtr from, DestinationPtr to, double trueAirspeed, double fuelBurn,
                          std::optional<double> windSpeed, std::optional<double> windDirection, double altitude);

  // Inputs.
  DestinationPtr from;
  DestinationPtr to;
  double trueAirspeed;                  // the user's speed unit
  double fuelBurn;                      // per hour
  std::optional<double> windSpeed;      // the airspeed's unit; unset counts as 0
  std::optional<double> windDirection;  // from, degrees true; unset counts as 0
  double altitude;                      // feet

  // Outputs; a new record has `wind` empty and every figure 0.
  std::string wind;                            // "270@15"
  double distance = 0;                         // the user's distance unit
  std::optional<double> magneticHeading = 0.0; // 0 <= h < 360
  double course = 0;                           // true, at the start of the leg, 0 <= c < 360
  std::optional<double> windCorrectionAngle = 0.0;  // degrees, negative to the left
  double magneticCourse = 0;
  std::optional<double> time = 0.0;            // seconds
  std::optional<double> fuel = 0.0;            // fuelBurn's unit times hours
  std::optional<double> groundSpeed = 0.0;     // the airspeed's unit
  double variation = 0;                        // degrees, east positive

  // Computes the outputs. A leg whose ends are the same place changes nothing.
  void calculateTo();

  // The 13 texts of the log row; "-" for an unknown figure.
  std::vector<std::string> getLog() const;

  // "h:mm" of a time in seconds: 1:05, 0:42, 12:00.
  static std::string formatTime(double seconds);
};

}  // namespace brenmoor

/*
 * Works out one leg's navigation figures from its two ends, the airspeed and the wind, and formats
 * them as log texts. calculateTo() goes from track points to course and distance, then through the
 * wind triangle to heading and ground speed, and last to time and fuel. It stores them in public
 * members that getLog() only reads, so changed inputs show in the log only after another run.
 */
#include "brenmoor/destination/destination_calculations.h"

#include <cmath>
#include <numbers>

#include "brenmoor/geo/geo_calculations.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180;

std::string whole(double v) { return platform::text::toFixed(v, 0); }

std::string wholeOrDash(const std::optional<double>& v) { return v ? whole(*v) : "-"; }

// std::fmod keeps the sign of its first argument, so -10 stays -10 and is lifted to 350. A tiny
// negative such as -1e-20 rounds to exactly 360 in that addition, which the last line turns into
// 0.
double wrap360(double degrees) {
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  return r >= 360.0 ? 0.0 : r;
}

}  // namespace

DestinationCalculations::DestinationCalculations(DestinationPtr from, DestinationPtr to, double trueAirspeed,
                                                 double fuelBurn, std::optional<double> windSpeed,
                                                 std::optional<double> windDirection, double altitude)
    : from(std::move(from)),
      to(std::move(to)),
      trueAirspeed(trueAirspeed),
      fuelBurn(fuelBurn),
      windSpeed(windSpeed),
      windDirection(windDirection),
      altitude(altitude) {}

void DestinationCalculations::calculateTo() {
  const GeoCalculations& geo = GeoCalculations::instance();
  std::vector<Coordinate> points = geo.findPoints(from->coordinate, to->coordinate);
  // Without a first segment there is no course, so every output, the wind text included, keeps its
  // earlier value.
  if (points.size() < 2) return;

  course = geo.calculateBearing(points[0], points[1]);
  distance = 0;
  for (std::size_t i = 1; i < points.size(); ++i) distance += geo.calculateDistance(points[i - 1], points[i]);

  const double ws = windSpeed.value_or(0);
  const double wd = windDirection.value_or(0);
  const double tas = trueAirspeed;
  wind = whole(wd) + "@" + whole(ws);
  variation = (to->variationOrZero() + from->variationOrZero()) / 2;
  magneticCourse = GeoCalculations::getMagneticHeading(course, variation);

  // The wind triangle: the crosswind must be held by turning into it, the rest of the wind slows or
  // speeds the aircraft along the course.
  const double angle = (wd - course) * kDegToRad;
  const double crosswind = ws * std::sin(angle);
  const double headwind = ws * std::cos(angle);
  std::optional<double> wca;
  // Both tests keep asin defined: no division by zero, and a ratio within -1 to 1. With course 0,
  // tas 100 and a wind of 20 from 90, the crosswind is 20, the correction asin(0.2) is about 11.5
  // degrees and the ground speed about 98.
  if (tas > 0 && std::abs(crosswind) <= tas) {
    wca = std::asin(crosswind / tas);
  } else if (std::abs(crosswind) < 1e-9) {
    wca = 0.0;  // no airspeed, and no crosswind to correct for (sin 180 is not exactly 0)
  }
  if (wca) {
    const double gs = tas * std::cos(*wca) - headwind;
    windCorrectionAngle = *wca / kDegToRad;
    magneticHeading = wrap360(magneticCourse + *windCorrectionAngle);
    groundSpeed = gs;
    if (gs > 0 && std::isfinite(distance)) {
      time = distance * 3600 / gs;
      fuel = fuelBurn * *time / 3600;
    } else {
      time.reset();
      fuel.reset();
    }
  } else {
    // The record may be calculated again with other inputs, so figures of an earlier run must not
    // remain.
    windCorrectionAngle.reset();
    magneticHeading.reset();
    groundSpeed.reset();
    time.reset();
    fuel.reset();
  }
}

std::string DestinationCalculations::formatTime(double seconds) {
  // Rounding comes before the split, so 3599.6 becomes 3600 and shows as 1:00. Left-over seconds
  // are dropped: 3959 shows as 1:05.
  const long long s = std::llround(seconds);
  const long long hours = s / 3600;
  long long minutes = s / 60 - 60 * hours;
  if (minutes < 0) minutes += 60;
  return platform::text::intToText(hours) + ":" + (minutes < 10 ? "0" : "") + platform::text::intToText(minutes);
}

std::vector<std::string> DestinationCalculations::getLog() const {
  return {
      from->locationID,
      to->locationID,
      whole(altitude),
      whole(course),
      whole(variation),
      whole(magneticCourse),
      wind,
      wholeOrDash(windCorrectionAngle),
      wholeOrDash(magneticHeading),
      whole(distance),
      wholeOrDash(groundSpeed),
      time ? formatTime(*time) : "-",
      fuel ? platform::text::toFixed(*fuel, 1) : "-",
  };
}

}  // namespace brenmoor

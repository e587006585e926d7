/*
 * Finds sunrise and sunset by working out the sun's position at one instant, then stepping half
 * the day's length to either side of solar noon. One overload only reads the clock and the local
 * offset; the other does the work in days since J2000 and returns to milliseconds at the end.
 */
#include "brenmoor/geo/twilight_calculator.h"

#include <cmath>
#include <numbers>

#include "platform/time/clock.h"

namespace brenmoor {

namespace {

constexpr double kJ2000Ms = 946728000000.0;  // 2000-01-01 12:00 UTC
constexpr double kDayMs = 86400000.0;
constexpr double kObliquity = 0.40927971;     // 23.45 degrees
constexpr double kPerihelion = 1.796593063;   // 102.9372 degrees
constexpr double kDegToRad = 0.017453292519943295;

}  // namespace

Twilight TwilightCalculator::calculateTwilight(double latitude, double longitude, const platform::Clock& clock) {
  const std::int64_t now = clock.nowMs();
  return calculateTwilight(latitude, longitude, now, platform::localOffsetMs(now));
}

Twilight TwilightCalculator::calculateTwilight(double latitude, double longitude, std::int64_t nowMs,
                                               std::int64_t localOffsetMs) {
  const double pi = std::numbers::pi;
  // Fractional days: an instant 36 hours after J2000 gives 1.5.
  const double d = (static_cast<double>(nowMs) - kJ2000Ms) / kDayMs;
  const double m = 6.240059968 + 0.01720197 * d;
  const double c = 0.0334196 * std::sin(m) + 0.000349066 * std::sin(2 * m) + 0.000005236 * std::sin(3 * m);
  // The solar noon nearest to now.
  const double n = std::round(d - 0.0009 + longitude / 360.0);
  const double l = m + c + kPerihelion + pi;
  const double noon = n + 0.0009 - longitude / 360.0 + 0.0053 * std::sin(m) - 0.0069 * std::sin(2 * l);
  const double declination = std::asin(std::sin(l) * std::sin(kObliquity));
  const double phi = latitude * kDegToRad;
  // On the equator phi is 0, so this is 0, halfDay becomes 0.25 and sunrise falls six hours before
  // noon.
  const double cosHourAngle =
      (std::sin(0.0) - std::sin(phi) * std::sin(declination)) / (std::cos(phi) * std::cos(declination));
  // The negated form also catches NaN, and it keeps acos within its domain.
  if (!(cosHourAngle > -1.0 && cosHourAngle < 1.0)) return {};
  const double halfDay = std::acos(cosHourAngle) / (2 * pi);

  auto at = [&](double days) {
    const double ms = std::round(days * kDayMs) + static_cast<double>(localOffsetMs) + kJ2000Ms;
    return platform::DateTime::fromMsUtc(static_cast<std::int64_t>(ms));
  };
  return {at(noon - halfDay), at(noon + halfDay)};
}

}  // namespace brenmoor

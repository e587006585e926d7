#pragma once
// Geodesy: distances, bearings, offsets, great-circle points and magnetic conversion.
//
// The free functions in `geodesy` work in metres and degrees and know nothing of units. The
// `GeoCalculations` singleton answers in the user's unit system, which it reads on every call from the
// units source that start-up wires to the shared state.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/geo/unit_conversion.h"

namespace brenmoor {

namespace geodesy {

// WGS-84.
inline constexpr double kEquatorialRadius = 6378137.0;
inline constexpr double kPolarRadius = 6356752.314245;
inline constexpr double kFlattening = 1 / 298.257223563;
// The sphere of the haversine distance.
inline constexpr double kSphereRadius = 6378137.0;
// Longitude-difference iteration of Vincenty's formulae.
inline constexpr int kMaxIterations = 200;
inline constexpr double kConvergence = 1e-12;

// Vincenty's inverse formula on WGS-84 in metres, unrounded; 0 for coincident points. nullopt when the
// iteration does not converge (nearly antipodal points).
std::optional<double> vincentyDistance(const Coordinate& from, const Coordinate& to);

// Vincenty's direct formula: the point at `metres` along the geodesic leaving `start` at the true
// `bearing` (degrees); longitude in -180..180. nullopt when the iteration does not converge.
std::optional<Coordinate> vincentyDestination(const Coordinate& start, double metres, double bearing);

// Haversine distance on the 6,378,137 m sphere, metres, unrounded.
double haversineDistance(const Coordinate& from, const Coordinate& to);

// Spherical initial bearing in degrees true, 0 <= result < 360.
double initialBearing(const Coordinate& from, const Coordinate& to);

// Rounds metres to whole metres, halves away from zero.
double roundMetres(double metres);

}  // namespace geodesy

// Thrown by the unit-converting calls when no unit system has been set yet, and by calculateOffset when
// Vincenty's direct iteration does not converge.
class GeodesyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GeoCalculations {
 public:
  // The answer of calculateDistance when the distance cannot be computed (no convergence, no units).
  static constexpr double kFailedDistance = 12450;
  // Default step of findPoints, in the user's distance unit.
  static constexpr double kDefaultStep = 100;

  using UnitsSource = std::function<std::shared_ptr<const UnitConversion>()>;

  // The one instance, made on first use.
  static GeoCalculations& instance();

  // Where the current unit system comes from (the shared state's `units`); read on every call.
  void setUnitsSource(UnitsSource source);
  // Shorthand for a source that always answers `units` (tests, and until the shared state exists).
  void setUnits(std::shared_ptr<const UnitConversion> units);

  // Vincenty distance, rounded to whole metres, in the user's distance unit; 12450 on any failure.
  double calculateDistance(const Coordinate& from, const Coordinate& to) const;
  // Haversine distance, rounded to whole metres, in the user's distance unit. Throws GeodesyError
  // without units.
  double calculateFastDistance(const Coordinate& from, const Coordinate& to) const;
  // Initial true bearing, 0 <= result < 360.
  double calculateBearing(const Coordinate& from, const Coordinate& to) const;
  // The point at `distance` (user's distance unit) and true `bearing` from `start`. Throws GeodesyError
  // without units or when the iteration does not converge.
  Coordinate calculateOffset(const Coordinate& start, double distance, double bearing) const;
  // n evenly spaced points on the great circle from `from` to `to`, both ends included, n =
  // round(distance / step) but at least 2; empty for coincident points. `step` in the user's unit.
  // Throws GeodesyError without units.
  std::vector<Coordinate> findPoints(const Coordinate& from, const Coordinate& to, double step = kDefaultStep) const;

  // Magnetic direction from a true one; variation positive east. 0 <= result < 360.
  static double getMagneticHeading(double trueDirection, double variation);
  // Where the point of view lies as seen from the place at `trueBearing`: "SW of", "N of", ...
  static std::string getGeneralDirectionFrom(double trueBearing, double variation);
  // Metres per second to the user's speed unit. Throws GeodesyError without units.
  static double convertSpeed(double metresPerSecond);
  // Metres to feet. Throws GeodesyError without units.
  static double convertAltitude(double metres);

 private:
  GeoCalculations() = default;
  std::shared_ptr<const UnitConversion> units() const;  // null when unset

  UnitsSource unitsSource_;
};

}  // namespace brenmoor

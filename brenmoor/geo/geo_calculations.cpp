/*
 * Computes distances, bearings and points on the earth, on the ellipsoid with Vincenty's formulas
 * and on a sphere with the haversine. The geodesy functions take degrees and metres, and the
 * iterative ones return nothing when they do not settle. GeoCalculations wraps them and converts
 * with the unit system that its source gives at the time of the call. So a source must be set
 * first: without units calculateDistance() returns kFailedDistance, while the other methods that
 * convert throw GeodesyError.
 */
#include "brenmoor/geo/geo_calculations.h"

#include <cmath>

namespace brenmoor {

namespace geodesy {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kRadiansToDegrees = 57.29577951308232;

double toRadians(double degrees) { return degrees * Coordinate::kDegreesToRadians; }

// Vincenty's series coefficients A and B for u^2.
double coefficientA(double u2) { return 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2))); }
double coefficientB(double u2) { return u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2))); }

// The correction, in radians, between the angle on the auxiliary sphere and the one on the
// ellipsoid; both Vincenty formulas use it.
double deltaSigma(double B, double sinSigma, double cosSigma, double cos2SigmaM) {
  const double c2 = cos2SigmaM * cos2SigmaM;
  return B * sinSigma *
         (cos2SigmaM + B / 4 *
                           (cosSigma * (-1 + 2 * c2) -
                            B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * c2)));
}

// Multiplied by cos^2(alpha) this gives the u^2 that the two series take.
double secondEccentricitySquared() {
  const double a2 = kEquatorialRadius * kEquatorialRadius;
  const double b2 = kPolarRadius * kPolarRadius;
  return (a2 - b2) / b2;
}
}  // namespace

// The inverse formula: it refines lambda, the longitude difference on an auxiliary sphere,
// starting from the real difference. Nearly opposite points may not settle and then give no
// result.
std::optional<double> vincentyDistance(const Coordinate& from, const Coordinate& to) {
  if (from == to) return 0.0;
  const double f = kFlattening;
  // Not wrapped at the date line: 179 to -179 gives -358 degrees, whose sine and cosine are those
  // of 2 degrees.
  const double L = toRadians(to.longitude - from.longitude);
  // Reduced latitudes, which carry the ellipsoid's points onto the auxiliary sphere.
  const double U1 = std::atan((1 - f) * std::tan(from.latitudeRadians()));
  const double U2 = std::atan((1 - f) * std::tan(to.latitudeRadians()));
  const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
  const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);

  double lambda = L;
  double previous = 0;
  double sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
  int iterations = 0;
  do {
    const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
    const double t1 = cosU2 * sinLambda;
    const double t2 = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
    sinSigma = std::sqrt(t1 * t1 + t2 * t2);
    // Also keeps the division by sinSigma below from dividing by zero.
    if (sinSigma == 0) return 0.0;  // coincident
    cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
    sigma = std::atan2(sinSigma, cosSigma);
    const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
    cosSqAlpha = 1 - sinAlpha * sinAlpha;
    // On the equator cos^2(alpha) is 0 and the term vanishes.
    cos2SigmaM = cosSqAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha : 0;
    const double C = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha));
    previous = lambda;
    lambda = L + (1 - C) * f * sinAlpha *
                     (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
  } while (std::fabs(lambda - previous) > kConvergence && ++iterations < kMaxIterations);
  // The counter grows only after a pass that has not settled, so reaching the limit means failure.
  // A NaN ends the loop at once, because comparing it gives false, and is caught here.
  if (iterations >= kMaxIterations || !std::isfinite(lambda)) return std::nullopt;

  const double u2 = cosSqAlpha * secondEccentricitySquared();
  const double A = coefficientA(u2);
  const double B = coefficientB(u2);
  const double s = kPolarRadius * A * (sigma - deltaSigma(B, sinSigma, cosSigma, cos2SigmaM));
  if (!std::isfinite(s)) return std::nullopt;
  return s;
}

// The direct formula: the point reached from the start after the given metres, the bearing being
// clockwise from north. Here the angular distance sigma is refined, not lambda.
std::optional<Coordinate> vincentyDestination(const Coordinate& start, double metres, double bearing) {
  const double f = kFlattening;
  const double alpha1 = toRadians(bearing);
  const double sinAlpha1 = std::sin(alpha1), cosAlpha1 = std::cos(alpha1);
  const double tanU1 = (1 - f) * std::tan(start.latitudeRadians());
  const double cosU1 = 1 / std::sqrt(1 + tanU1 * tanU1);
  const double sinU1 = tanU1 * cosU1;
  // The angle along the path from the equator to the start, needed to find the path's midpoint in
  // each pass.
  const double sigma1 = std::atan2(tanU1, cosAlpha1);
  const double sinAlpha = cosU1 * sinAlpha1;
  const double cosSqAlpha = 1 - sinAlpha * sinAlpha;
  const double u2 = cosSqAlpha * secondEccentricitySquared();
  const double A = coefficientA(u2);
  const double B = coefficientB(u2);

  double sigma = metres / (kPolarRadius * A);
  double previous = 0;
  double sinSigma = 0, cosSigma = 0, cos2SigmaM = 0;
  int iterations = 0;
  do {
    cos2SigmaM = std::cos(2 * sigma1 + sigma);
    sinSigma = std::sin(sigma);
    cosSigma = std::cos(sigma);
    previous = sigma;
    sigma = metres / (kPolarRadius * A) + deltaSigma(B, sinSigma, cosSigma, cos2SigmaM);
  } while (std::fabs(sigma - previous) > kConvergence && ++iterations < kMaxIterations);
  if (iterations >= kMaxIterations || !std::isfinite(sigma)) return std::nullopt;

  // The loop changed sigma after taking these values, so they are taken again for the final one.
  sinSigma = std::sin(sigma);
  cosSigma = std::cos(sigma);
  cos2SigmaM = std::cos(2 * sigma1 + sigma);
  const double x = sinU1 * sinSigma - cosU1 * cosSigma * cosAlpha1;
  const double phi2 =
      std::atan2(sinU1 * cosSigma + cosU1 * sinSigma * cosAlpha1, (1 - f) * std::sqrt(sinAlpha * sinAlpha + x * x));
  const double lambda = std::atan2(sinSigma * sinAlpha1, cosU1 * cosSigma - sinU1 * sinSigma * cosAlpha1);
  const double C = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha));
  const double L =
      lambda - (1 - C) * f * sinAlpha *
                   (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
  double longitude = start.longitude + L * kRadiansToDegrees;
  // 181 becomes 721, then 1, then -179. Exactly 180 comes out as -180.
  longitude = std::fmod(longitude + 540, 360) - 180;  // into -180..180
  // fmod keeps the sign of its first argument, so a longitude below -540 leaves a negative
  // remainder and needs one more turn.
  if (longitude < -180) longitude += 360;
  const Coordinate result{phi2 * kRadiansToDegrees, longitude};
  if (!std::isfinite(result.latitude) || !std::isfinite(result.longitude)) return std::nullopt;
  return result;
}

// A closed formula without iteration, so unlike vincentyDistance() it has no empty result; the
// price is that it ignores the flattening.
double haversineDistance(const Coordinate& from, const Coordinate& to) {
  const double phi1 = from.latitudeRadians(), phi2 = to.latitudeRadians();
  const double dPhi = phi2 - phi1;
  const double dLambda = toRadians(to.longitude - from.longitude);
  const double s1 = std::sin(dPhi / 2), s2 = std::sin(dLambda / 2);
  const double h = s1 * s1 + std::cos(phi1) * std::cos(phi2) * s2 * s2;
  const double c = 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
  return c * kSphereRadius;
}

double initialBearing(const Coordinate& from, const Coordinate& to) {
  const double phi1 = from.latitudeRadians(), phi2 = to.latitudeRadians();
  const double dLambda = toRadians(to.longitude - from.longitude);
  // Both arguments are the usual ones divided by cos(phi2), which is not negative for a latitude
  // and so keeps the quadrant. Due west along the equator gives -90, then 270.
  double theta = std::atan2(std::sin(dLambda), std::cos(phi1) * std::tan(phi2) - std::sin(phi1) * std::cos(dLambda)) *
                 kRadiansToDegrees;
  if (theta < 0) theta += 360;
  // A tiny negative angle plus 360 can round to 360 itself, which must read as 0.
  if (theta >= 360) theta -= 360;
  return theta;
}

double roundMetres(double metres) { return std::round(metres); }

}  // namespace geodesy

// Never deleted, so code that runs while the program exits can still use it.
GeoCalculations& GeoCalculations::instance() {
  static GeoCalculations* instance = new GeoCalculations();  // lives for the whole run
  return *instance;
}

// The source is asked at each conversion, so a change of units takes effect without another call
// here.
void GeoCalculations::setUnitsSource(UnitsSource source) { unitsSource_ = std::move(source); }

// Replaces the source with one that keeps giving this same object.
void GeoCalculations::setUnits(std::shared_ptr<const UnitConversion> units) {
  unitsSource_ = [units = std::move(units)] { return units; };
}

std::shared_ptr<const UnitConversion> GeoCalculations::units() const {
  return unitsSource_ ? unitsSource_() : nullptr;
}

namespace {
// For the methods that have no failure value to return.
std::shared_ptr<const UnitConversion> requireUnits(std::shared_ptr<const UnitConversion> u) {
  if (!u) throw GeodesyError("the unit system is not set yet");
  return u;
}
}  // namespace

// Rounded to whole metres before converting, so points less than half a metre apart have distance
// 0.
double GeoCalculations::calculateDistance(const Coordinate& from, const Coordinate& to) const {
  const auto u = units();
  const auto metres = geodesy::vincentyDistance(from, to);
  if (!u || !metres) return kFailedDistance;
  return geodesy::roundMetres(*metres) * u->metersToDistance;
}

double GeoCalculations::calculateFastDistance(const Coordinate& from, const Coordinate& to) const {
  const auto u = requireUnits(units());
  return geodesy::roundMetres(geodesy::haversineDistance(from, to)) * u->metersToDistance;
}

double GeoCalculations::calculateBearing(const Coordinate& from, const Coordinate& to) const {
  return geodesy::initialBearing(from, to);
}

Coordinate GeoCalculations::calculateOffset(const Coordinate& start, double distance, double bearing) const {
  const auto u = requireUnits(units());
  const auto end = geodesy::vincentyDestination(start, distance * u->distanceToMeters, bearing);
  if (!end) throw GeodesyError("Vincenty's direct formula did not converge");
  return *end;
}

// Spreads points evenly over the great circle, both ends included. The step has the unit of
// calculateDistance() and must not be 0. It sets the number of points, not of gaps: 100 with a
// step of 30 gives 3 points, 50 apart.
std::vector<Coordinate> GeoCalculations::findPoints(const Coordinate& from, const Coordinate& to, double step) const {
  constexpr double kEarthRadiusNm = 3440.069;
  const double nmToDistance = requireUnits(units())->nmToDistance;
  const double d = calculateDistance(from, to);
  std::vector<Coordinate> points;
  // Equal ends give an empty list; going on would divide by a sine of 0.
  if (d == 0) return points;
  long n = std::lround(d / step);
  // Two points at least, the ends themselves, which also keeps n - 1 below from being 0.
  if (n < 2) n = 2;
  // The distance as an angle at the earth's centre: 344.0069 nautical miles give 0.1 radians.
  const double delta = (d / nmToDistance) / kEarthRadiusNm;
  const double sinDelta = std::sin(delta);
  const double phi1 = from.latitudeRadians(), lambda1 = from.longitudeRadians();
  const double phi2 = to.latitudeRadians(), lambda2 = to.longitudeRadians();
  constexpr double kToDegrees = 180 / geodesy::kPi;
  points.reserve(static_cast<std::size_t>(n));
  for (long k = 0; k < n; ++k) {
    const double f = static_cast<double>(k) / static_cast<double>(n - 1);
    // Weights of the two ends: at f = 0 they are 1 and 0, at f = 1 they are 0 and 1. The weighted
    // sum of the ends as vectors gives the point between them.
    const double A = std::sin((1 - f) * delta) / sinDelta;
    const double B = std::sin(f * delta) / sinDelta;
    const double x = A * std::cos(phi1) * std::cos(lambda1) + B * std::cos(phi2) * std::cos(lambda2);
    const double y = A * std::cos(phi1) * std::sin(lambda1) + B * std::cos(phi2) * std::sin(lambda2);
    const double z = A * std::sin(phi1) + B * std::sin(phi2);
    points.push_back({std::atan2(z, std::sqrt(x * x + y * y)) * kToDegrees, std::atan2(y, x) * kToDegrees});
  }
  return points;
}

// Easterly variation is positive and is subtracted: 5 true with 10 east gives 355. The result is
// from 0 up to but not including 360.
double GeoCalculations::getMagneticHeading(double trueDirection, double variation) {
  double m = std::fmod(trueDirection - variation + 360, 360);
  if (m < 0) m += 360;
  if (m >= 360) m -= 360;
  return m;
}

// The words name the side one looks from, opposite to the bearing: a magnetic bearing of 90 gives
// "W of". The four main directions span 30 degrees each and the others 60. North lies across 0, so
// it is left to the last return.
std::string GeoCalculations::getGeneralDirectionFrom(double trueBearing, double variation) {
  const double m = getMagneticHeading(trueBearing, variation);
  if (m > 15 && m <= 75) return "SW of";
  if (m > 75 && m <= 105) return "W of";
  if (m > 105 && m <= 165) return "NW of";
  if (m > 165 && m <= 195) return "N of";
  if (m > 195 && m <= 255) return "NE of";
  if (m > 255 && m <= 285) return "E of";
  if (m > 285 && m <= 345) return "SE of";
  return "S of";
}

double GeoCalculations::convertSpeed(double metresPerSecond) {
  return metresPerSecond * requireUnits(instance().units())->mpsToSpeed;
}

double GeoCalculations::convertAltitude(double metres) {
  // Called only for its exception, so that altitude fails like speed while no units are set; the
  // factor is the same for every unit system.
  requireUnits(instance().units());
  return metres * 3.28084;
}

}  // namespace brenmoor

/*
 * Collects touched points in order and computes the leg figures from neighbouring pairs each time
 * they are asked for, so no derived value can go stale. setPointer() takes points only after
 * start(). Each method here that alters the state bumps `change` after doing so.
 */
#include "brenmoor/map/ruler.h"

#include <cmath>

#include "brenmoor/geo/geo_calculations.h"

namespace brenmoor {

Ruler::Ruler() : Ruler(GeoCalculations::instance()) {}

Ruler::Ruler(const GeoCalculations& calculations) : calculations_(calculations) {}

void Ruler::init() {
  points = {};
  active = false;
  change.bump();
}

// Bumps twice: first cleared and inactive through init(), then active.
void Ruler::start() {
  init();
  active = true;
  change.bump();
}

void Ruler::setPointer(const Coordinate& c) {
  if (!active) return;
  points.push_back(Destination::fromLatLng(c));
  change.bump();
}

std::vector<Coordinate> Ruler::getPoints() const {
  std::vector<Coordinate> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back(p->coordinate);
  return out;
}

int magneticBearingLabel(double trueBearing, double variation) {
  double b = std::fmod(trueBearing, 360.0);
  // fmod keeps the sign, so -10 becomes 350 here.
  if (b < 0) b += 360;
  // True 5 with variation 10 gives 355.
  double m = std::fmod(b - variation + 360.0, 360.0);
  if (m < 0) m += 360;
  // Rounded after the fold, so a bearing within half a degree below north reads 360.
  return static_cast<int>(std::lround(m));
}

std::vector<std::pair<int, int>> Ruler::getDistanceBearing() const {
  std::vector<std::pair<int, int>> out;
  // Fewer than two points give an empty result.
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Coordinate p = points[i - 1]->coordinate;
    const Coordinate q = points[i]->coordinate;
    const int distance = static_cast<int>(std::lround(calculations_.calculateDistance(p, q)));
    const int bearing = magneticBearingLabel(calculations_.calculateBearing(p, q), points[i - 1]->variationOrZero());
    out.emplace_back(distance, bearing);
  }
  return out;
}

}  // namespace brenmoor

/*
 * Cuts the stretch between two route points out of an airway's point list. Each end is first
 * turned into a coordinate, then into an index in that list, and the points between the two
 * indexes become new destinations in travel order. The caller gets the list at once, while a
 * detached task fills in the secondary names from the navigation database.
 */
#include "brenmoor/destination/airway.h"

#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/geo/geo_calculations.h"
#include "platform/log/log.h"

namespace brenmoor {

namespace {

// Names the expansion's points one after another; started and not awaited. The list is a copy, so
// the points stay alive while it runs.
platform::Task<void> nameAirwayPoints(DestinationList points) {
  // Each lookup is awaited before the next one starts. The points are shared with the list that
  // `find` returned, so its holder sees the names appear.
  for (const auto& point : points) {
    auto lookup = data::MainDatabaseHelper::instance().findNearNavOrFixElseGps(point->coordinate);
    try {
      DestinationPtr near = co_await lookup;
      if (near) point->secondaryName = near->locationID;
    } catch (...) {
      // A failed lookup leaves the point unnamed; the others still get their names.
      platform::log::exception("naming an airway point", std::current_exception(), true);
    }
  }
}

}  // namespace

int Airway::findIndex(const AirwayDestination& airway, const Coordinate& coordinate) {
  const GeoCalculations& geo = GeoCalculations::instance();
  int best = -1;
  double bestDistance = 0;
  for (std::size_t i = 0; i < airway.points.size(); ++i) {
    const double d = geo.calculateDistance(airway.points[i]->coordinate, coordinate);
    if (best < 0 || d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  // The nearest point counts only at distance 0; one merely close by gives -1. Among equal
  // distances the first index wins.
  return best >= 0 && bestDistance == 0 ? best : -1;
}

std::optional<Coordinate> Airway::findIntersectionOfAirways(const AirwayDestination& first,
                                                            const AirwayDestination& second) {
  const GeoCalculations& geo = GeoCalculations::instance();
  for (const auto& a : first.points) {
    for (const auto& b : second.points) {
      if (geo.calculateDistance(a->coordinate, b->coordinate) == 0) return a->coordinate;
    }
  }
  return std::nullopt;
}

std::optional<Coordinate> Airway::findPoint(const Destination& destination, const AirwayDestination& airway) {
  // An airway's own coordinate is just that of its first point, so another airway has to be met at
  // the crossing instead.
  if (const auto* other = dynamic_cast<const AirwayDestination*>(&destination)) {
    return findIntersectionOfAirways(*other, airway);
  }
  return destination.coordinate;
}

DestinationList Airway::find(const DestinationPtr& from, const AirwayDestination& airway, const DestinationPtr& to) {
  DestinationList result;
  if (airway.points.empty() || !from || !to) return result;
  auto entry = findPoint(*from, airway);
  auto exit = findPoint(*to, airway);
  if (!entry || !exit) return result;
  const int i = findIndex(airway, *entry);
  const int j = findIndex(airway, *exit);
  if (i < 0 || j < 0 || i == j) return result;

  std::vector<Coordinate> slice;
  // With entry 1 and exit 4 this takes points 2, 3; with entry 4 and exit 1 it takes 3, 2.
  // Neighbouring ends leave the slice empty.
  if (i < j) {
    for (int k = i + 1; k < j; ++k) slice.push_back(airway.points[k]->coordinate);
  } else {
    for (int k = i - 1; k > j; --k) slice.push_back(airway.points[k]->coordinate);
  }

  const GeoCalculations& geo = GeoCalculations::instance();
  // The first point is kept unmeasured. A dropped point does not move `last`, so one stray point
  // does not cause its successors to be dropped.
  std::optional<Coordinate> last;
  for (const auto& point : slice) {
    if (last && geo.calculateDistance(*last, point) > kMaxGap) continue;  // not measured from
    last = point;
    result.push_back(std::make_shared<Destination>(airway.locationID, airway.type, airway.facilityName, point));
  }
  if (!result.empty()) platform::detach(nameAirwayPoints(result), "naming the airway's points");
  return result;
}

}  // namespace brenmoor

/*
 * Chooses one of three database reads for a query, and formats a place's bearing and distance as a
 * short text. Search text wins over the recent flag, and the nearest airports are what remains, so
 * the minimum runway length matters only there.
 */
#include "brenmoor/info/find_query.h"

#include <cmath>

#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/geo/geo_calculations.h"
#include "platform/text/number_text.h"

namespace brenmoor {

platform::Task<DestinationList> runFindQuery(FindQuery query, Coordinate position, data::UserDatabaseHelper& user) {
  auto& db = data::MainDatabaseHelper::instance();
  if (!query.searchText.empty()) {
    auto found = db.findDestinations(query.searchText, false);
    co_return co_await found;
  }
  if (query.showRecent) {
    auto recent = user.getRecent([](const data::Row& row) { return Destination::fromMap(row); });
    co_return co_await recent;
  }
  auto nearest = db.findNearestAirportsWithRunways(position, query.minRunwayLength);
  co_return co_await nearest;
}

std::string findBearingText(const Coordinate& own, const Destination& place) {
  const auto& geo = GeoCalculations::instance();
  const double bearing = geo.calculateBearing(own, place.coordinate);
  const double magnetic = GeoCalculations::getMagneticHeading(bearing, place.variationOrZero());
  const double distance = geo.calculateDistance(place.coordinate, own);
  // A distance that cannot be computed arrives as 12450 from calculateDistance, not as an
  // exception, so the row still gets its text.
  return platform::text::intToText(static_cast<std::int64_t>(std::round(magnetic))) + "\u00B0@" +
         platform::text::intToText(static_cast<std::int64_t>(std::round(distance)));
}

}  // namespace brenmoor

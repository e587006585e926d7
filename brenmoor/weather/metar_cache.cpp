/*
 * Reads downloaded observation files into Metar records and searches the held ones for the nearest
 * to a point. A download goes from parse through readFile to database rows, and fromRow turns such
 * rows back into records. A search takes a list from observations, drops distant stations with a
 * cheap box test and measures the rest exactly.
 */
#include "brenmoor/weather/metar_cache.h"

#include <algorithm>
#include <cmath>

#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/weather/weather_file.h"

namespace brenmoor {

namespace {

// A quick test that leaves out only observations certainly farther than kClosestWithin in any
// distance unit (25 nautical miles is under half a degree of latitude); the exact distance decides
// for the rest.
bool mayBeWithin(const Coordinate& a, const Coordinate& b) {
  constexpr double kBoxDegrees = 1.0;
  if (std::fabs(a.latitude - b.latitude) > kBoxDegrees) return false;
  const double nearPole = std::max(std::fabs(a.latitude), std::fabs(b.latitude));
  // Close to the pole the cosine below nears zero and would turn negative past 89 degrees, wrongly
  // leaving stations out.
  if (nearPole > 85) return true;
  double dLon = std::fabs(a.longitude - b.longitude);
  // Takes the short way round: 179.5 and -179.5 differ by 359 degrees, which becomes 1.
  dLon = std::fmod(dLon, 360.0);
  if (dLon > 180) dLon = 360 - dLon;
  // Meridians draw together towards the poles, so the limit widens with latitude. The extra degree
  // keeps it generous: at 60 degrees it is 1 / cos 61, about 2.06 degrees.
  return dLon <= kBoxDegrees / std::cos((nearPole + kBoxDegrees) * Coordinate::kDegreesToRadians);
}

}  // namespace

std::vector<Metar> MetarCache::readFile(std::string_view body, std::int64_t nowMs) {
  std::vector<Metar> out;
  const std::int64_t expires = nowMs + kLifetimeMs;
  forEachWeatherFileRow(body, [&](const platform::text::CsvRow& row) {
    const std::string* raw = textAt(row, 0);
    const std::string* station = textAt(row, 1);
    const std::string* category = textAt(row, 30);
    const auto latitude = numberAt(row, 3);
    const auto longitude = numberAt(row, 4);
    // Leaves only this row's callback; reading goes on with the next row.
    if (!raw || !station || !category || !latitude || !longitude) return;
    out.emplace_back(*station, expires, *raw, *category, Coordinate{*latitude, *longitude});
  });
  return out;
}

// The station argument is unused, as each row of the file names its own.
platform::Task<void> MetarCache::parse(std::vector<std::string> bodies, std::string) {
  return storeFirstBody(
      std::move(bodies), [](std::string_view body, std::int64_t now) { return data::toRows(readFile(body, now)); },
      &data::WeatherDatabaseHelper::addMetars);
}

WeatherCache::RecordPtr MetarCache::fromRow(const data::Row& row) const { return Metar::fromMap(row); }

std::vector<std::shared_ptr<const Metar>> MetarCache::observations() const {
  std::vector<std::shared_ptr<const Metar>> out;
  for (const auto& record : getAll()) {
    // Shares the held records instead of copying them; a record of another type is left out.
    if (auto metar = std::dynamic_pointer_cast<const Metar>(record)) out.push_back(std::move(metar));
  }
  return out;
}

std::shared_ptr<const Metar> MetarCache::closestOf(const std::vector<std::shared_ptr<const Metar>>& metars,
                                                   const Coordinate& point) {
  // Points into `metars`, which must stay unchanged during the loop; the return copies the shared
  // pointer, so the result outlives the list.
  const std::shared_ptr<const Metar>* best = nullptr;
  double bestDistance = kClosestWithin;
  const auto& geo = GeoCalculations::instance();
  for (const auto& metar : metars) {
    if (!mayBeWithin(metar->location, point)) continue;
    const double d = geo.calculateDistance(metar->location, point);
    if (bestDistance > d) {
      bestDistance = d;
      best = &metar;
    }
  }
  return best ? *best : nullptr;
}

std::shared_ptr<const Metar> MetarCache::getClosestMetar(const Coordinate& point) const {
  return closestOf(observations(), point);
}

}  // namespace brenmoor

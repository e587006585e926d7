#include "brenmoor/weather/metar_cache.h"

#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/weather/weather_file.h"

namespace brenmoor {

std::vector<Metar> MetarCache::readFile(std::string_view body, std::int64_t nowMs) {
  std::vector<Metar> out;
  const std::int64_t expires = nowMs + kLifetimeMs;
  forEachWeatherFileRow(body, [&](const platform::text::CsvRow& row) {
    const std::string* raw = textAt(row, 0);
    const std::string* station = textAt(row, 1);
    const std::string* category = textAt(row, 30);
    const auto latitude = numberAt(row, 3);
    const auto longitude = numberAt(row, 4);
    if (!raw || !station || !category || !latitude || !longitude) return;
    out.emplace_back(*station, expires, *raw, *category, Coordinate{*latitude, *longitude});
  });
  return out;
}

platform::Task<void> MetarCache::parse(std::vector<std::string> bodies, std::string) {
  return storeFirstBody(
      std::move(bodies), [](std::string_view body, std::int64_t now) { return data::toRows(readFile(body, now)); },
      &data::WeatherDatabaseHelper::addMetars);
}

WeatherCache::RecordPtr MetarCache::fromRow(const data::Row& row) const { return Metar::fromMap(row); }

std::shared_ptr<const Metar> MetarCache::getClosestMetar(const Coordinate& point) const {
  std::shared_ptr<const Metar> best;
  double bestDistance = kClosestWithin;
  const auto& geo = GeoCalculations::instance();
  for (const auto& record : getAll()) {
    auto metar = std::dynamic_pointer_cast<const Metar>(record);
    if (!metar) continue;
    const double d = geo.calculateDistance(metar->location, point);
    if (bestDistance > d) {
      bestDistance = d;
      best = std::move(metar);
    }
  }
  return best;
}

}  // namespace brenmoor

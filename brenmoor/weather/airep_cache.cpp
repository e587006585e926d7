/*
 * Turns a downloaded CSV body of pilot reports into Airep records that all expire ten minutes
 * after the time passed in, and hands them as rows to the weather database; fromRow rebuilds a
 * record from such a row.
 */
#include "brenmoor/weather/airep_cache.h"

#include "brenmoor/weather/weather_file.h"
#include "platform/text/csv.h"

namespace brenmoor {

std::vector<Airep> AirepCache::readFile(std::string_view body, std::int64_t nowMs) {
  std::vector<Airep> out;
  const std::int64_t expires = nowMs + kLifetimeMs;
  forEachWeatherFileRow(body, [&](const platform::text::CsvRow& row) {
    // Columns 8 to 10 are indexed directly below, so a short row has to leave here first.
    if (row.size() <= 43) return;
    const std::string* raw = textAt(row, 43);
    const auto latitude = numberInTextAt(row, 9);
    const auto longitude = numberInTextAt(row, 10);
    if (!raw || !latitude || !longitude) return;
    // The key is built from the field text of the position, not from the parsed numbers.
    const std::string key = platform::text::csvFieldText(row[8]) + "@" + platform::text::csvFieldText(row[9]) + "," +
                            platform::text::csvFieldText(row[10]);
    out.emplace_back(key, expires, *raw, Coordinate{*latitude, *longitude});
  });
  return out;
}

platform::Task<void> AirepCache::parse(std::vector<std::string> bodies, std::string) {
  return storeFirstBody(
      std::move(bodies), [](std::string_view body, std::int64_t now) { return data::toRows(readFile(body, now)); },
      &data::WeatherDatabaseHelper::addAireps);
}

WeatherCache::RecordPtr AirepCache::fromRow(const data::Row& row) const { return Airep::fromMap(row); }

}  // namespace brenmoor

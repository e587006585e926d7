/*
 * Turns a downloaded forecast file into Taf records and passes their rows to the database; fromRow
 * makes a record of a stored row again.
 */
#include "brenmoor/weather/taf_cache.h"

#include "brenmoor/weather/weather_file.h"
#include "platform/text/csv.h"

namespace brenmoor {

std::vector<Taf> TafCache::readFile(std::string_view body, std::int64_t nowMs) {
  std::vector<Taf> out;
  const std::int64_t expires = nowMs + kLifetimeMs;
  forEachWeatherFileRow(body, [&](const platform::text::CsvRow& row) {
    const auto latitude = numberInTextAt(row, 7);
    const auto longitude = numberInTextAt(row, 8);
    const std::string* station = textAt(row, 1);
    // Skips this row alone; the rows after it are still read.
    if (!latitude || !longitude || !station) return;
    // The report is broken into lines before it is stored, so parseSegments can work on a record
    // from the table directly.
    out.emplace_back(*station, expires, Taf::breakChangeGroups(platform::text::csvFieldText(row[0])),
                     Coordinate{*latitude, *longitude});
  });
  return out;
}

platform::Task<void> TafCache::parse(std::vector<std::string> bodies, std::string) {
  return storeFirstBody(
      std::move(bodies), [](std::string_view body, std::int64_t now) { return data::toRows(readFile(body, now)); },
      &data::WeatherDatabaseHelper::addTafs);
}

WeatherCache::RecordPtr TafCache::fromRow(const data::Row& row) const { return Taf::fromMap(row); }

}  // namespace brenmoor

/*
 * Reads a downloaded CSV body of advisories into AirSigmet records and hands them as rows to the
 * weather database. Each row must yield all five texts and a readable outline before a record is
 * made from it. The key uses the outline text as the file wrote it, so the same points written
 * differently count as another advisory.
 */
#include "brenmoor/weather/airsigmet_cache.h"

#include <map>

#include "brenmoor/weather/weather_file.h"
#include "platform/text/csv.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

// Empty pieces are kept, and an empty text gives one empty piece, so the result has at least one
// element.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(at, start);
    out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

}  // namespace

// The file writes longitude first, so "-100.5:40.25" becomes latitude 40.25, longitude -100.5. A
// semicolon at the end leaves an empty last piece, which rejects the whole outline; anything after
// a second colon in a piece is ignored.
std::optional<std::vector<Coordinate>> AirSigmetCache::readOutline(std::string_view text) {
  std::vector<Coordinate> points;
  for (const auto piece : split(text, ';')) {
    const auto parts = split(piece, ':');
    if (parts.size() < 2) return std::nullopt;
    const auto longitude = platform::text::parseDouble(parts[0]);
    const auto latitude = platform::text::parseDouble(parts[1]);
    if (!longitude || !latitude) return std::nullopt;
    points.push_back({*latitude, *longitude});
  }
  return points;
}

std::vector<AirSigmet> AirSigmetCache::readFile(std::string_view body, std::int64_t nowMs) {
  std::vector<AirSigmet> out;
  // Maps each key to the index of its record in out.
  std::map<std::string, std::size_t> byKey;
  const std::int64_t expires = nowMs + kLifetimeMs;
  forEachWeatherFileRow(body, [&](const platform::text::CsvRow& row) {
    const std::string* raw = textAt(row, 0);
    const std::string* coordinates = textAt(row, 3);
    const std::string* hazard = textAt(row, 8);
    const std::string* severity = textAt(row, 9);
    const std::string* type = textAt(row, 10);
    if (!raw || !coordinates || !hazard || !severity || !type) return;
    auto outline = readOutline(*coordinates);
    if (!outline) return;
    AirSigmet a;
    a.station = AirSigmet::keyOf(*coordinates, *hazard, *type);
    a.expiresMs = expires;
    a.raw = *raw;
    a.polygon = std::move(*outline);
    a.hazard = *hazard;
    a.severity = *severity;
    a.type = *type;
    // out.size() is the index the record will get if its key is new. For a known key the later
    // record replaces the earlier one in that one's place, so the order of first appearance stays.
    const auto [it, added] = byKey.emplace(a.station, out.size());
    if (added) {
      out.push_back(std::move(a));
    } else {
      out[it->second] = std::move(a);
    }
  });
  return out;
}

platform::Task<void> AirSigmetCache::parse(std::vector<std::string> bodies, std::string) {
  return storeFirstBody(
      std::move(bodies), [](std::string_view body, std::int64_t now) { return data::toRows(readFile(body, now)); },
      &data::WeatherDatabaseHelper::addAirSigmets);
}

WeatherCache::RecordPtr AirSigmetCache::fromRow(const data::Row& row) const { return AirSigmet::fromMap(row); }

}  // namespace brenmoor

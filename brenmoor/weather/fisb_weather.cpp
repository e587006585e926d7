/*
 * Files the reports of an uplink in the weather caches. putUplink decodes the uplink, gives NEXRAD
 * blocks straight to the radar cache and starts one put task for each text product. put takes the
 * report type and station from the first two words, finds a position and stores a record of the
 * matching kind. Finding the position may wait for the navigation database, so the tasks own their
 * text and can finish after the decoded products are gone. A METAR, TAF or PIREP without a
 * position is logged and not stored, while winds are stored without one.
 */
#include "brenmoor/weather/fisb_weather.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/receive/gdl90/uplink_message.h"
#include "brenmoor/weather/fisb_product.h"
#include "brenmoor/weather/nexrad_cache.h"
#include "brenmoor/destination/destination.h"
#include "brenmoor/weather/metar.h"
#include "brenmoor/weather/taf.h"
#include "brenmoor/weather/weather_cache.h"
#include "brenmoor/weather/winds_cache.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"
#include "platform/time/date_time.h"

namespace brenmoor {

namespace {

using platform::Task;

constexpr double kEarthRadiusNm = 3440.065;

// Empty pieces are kept and an empty text gives one empty piece, so callers can take element 0
// without a check.
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// The words between runs of blanks.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  for (auto& w : splitAt(line, ' ')) {
    if (!w.empty()) out.push_back(std::move(w));
  }
  return out;
}

// An empty text is not a number, so it gives false.
bool allDigits(const std::string& s) {
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

// The point `distanceNm` from `start` on the true bearing, on a sphere.
Coordinate offsetOnSphere(const Coordinate& start, double distanceNm, double bearingDegrees) {
  // The distance becomes an angle at the centre of the sphere: 60 nautical miles are about 0.0174
  // radians, close to one degree.
  const double d = distanceNm / kEarthRadiusNm;
  const double b = bearingDegrees * Coordinate::kDegreesToRadians;
  const double lat1 = start.latitudeRadians(), lon1 = start.longitudeRadians();
  const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(b));
  const double lon2 = lon1 + std::atan2(std::sin(b) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
  double lon = lon2 / Coordinate::kDegreesToRadians;
  // Adding the offset can carry the longitude across the 180 degree line: 179.5 plus 1 gives
  // 180.5, which becomes -179.5.
  if (lon > 180) lon -= 360;
  if (lon < -180) lon += 360;
  return {lat2 / Coordinate::kDegreesToRadians, lon};
}

// The location of the record the cache holds under the key, when it has one.
std::optional<Coordinate> heldLocation(const WeatherCache& cache, const std::string& key) {
  // The cache returns the common base type, so the casts find out which kind it holds. With no
  // record, or one of another kind, the result is none.
  const auto record = cache.getQuick(key);
  if (auto m = std::dynamic_pointer_cast<const Metar>(record)) return m->location;
  if (auto t = std::dynamic_pointer_cast<const Taf>(record)) return t->location;
  if (auto p = std::dynamic_pointer_cast<const UplinkedPirep>(record)) return p->location;
  return std::nullopt;
}

// A position already held for the station saves the database lookup. Without a locator only the
// cache can answer.
Task<std::optional<Coordinate>> placeStation(const WeatherCache& cache, FisbWeather::StationLocator locate,
                                             std::string station) {
  if (auto held = heldLocation(cache, station)) co_return held;
  if (!locate) co_return std::nullopt;
  // The task is kept in a named variable, so it lives in this coroutine's frame until the wait is
  // over.
  auto locating = locate(station);
  co_return co_await locating;
}

void leftOut(const std::string& kind, const std::string& station) {
  platform::log::debug("uplinked " + kind + " of " + station + " is not held: the station is not in the navigation database");
}

// The nine level columns of an uplinked winds report, lined up with its first data row; none when
// the header and the row do not line up.
std::optional<std::array<std::string, 9>> windsColumns(const std::string& body) {
  static constexpr std::array<const char*, 9> kLevels = {"3000",  "6000",  "9000",  "12000", "18000",
                                                         "24000", "30000", "34000", "39000"};
  const auto lines = splitAt(body, '\n');
  if (lines.size() < 2) return std::nullopt;
  const auto header = words(lines[0]);
  const auto values = words(lines[1]);
  std::size_t at = 0;
  while (at < header.size() && header[at] != "FT") ++at;
  if (at == header.size()) return std::nullopt;
  std::array<std::string, 9> columns;
  std::size_t value = 0;
  for (++at; at < header.size(); ++at) {
    std::size_t level = 0;
    while (level < kLevels.size() && header[at] != kLevels[level]) ++level;
    if (level == kLevels.size() || value >= values.size()) return std::nullopt;
    columns[level] = values[value++];
  }
  // Values left over mean that the two lines do not match.
  if (value != values.size()) return std::nullopt;
  return columns;
}

Task<void> putWinds(FisbWeather::Caches caches, FisbWeather::StationLocator locate, std::string station,
                    std::string body, std::int64_t timeMs) {
  const auto columns = windsColumns(body);
  // The header reads station, valid time, "FT", levels, so the time is the second word.
  const auto header = words(splitAt(body, '\n')[0]);
  const auto suffix = header.size() > 1 ? FisbWeather::windsHourSuffix(header[1], timeMs) : std::nullopt;
  if (!columns || !suffix) {
    platform::log::debug("uplinked winds of " + station + " left out: its levels, values or time do not read");
    co_return;
  }
  std::optional<Coordinate> position;
  // The table of winds stations is asked first; the locator is called only for a station that is
  // not in it.
  for (const auto& [code, at] : WindsCache::windsStationTable()) {
    if (code == station) position = at;
  }
  if (!position && locate) {
    auto locating = locate(station);
    position = co_await locating;
  }
  auto record = std::make_shared<WindsAloft>();
  // The hour suffix is part of the key, so forecasts of one station for different periods are kept
  // apart.
  record->station = station + *suffix;
  record->expiresMs = timeMs + FisbWeather::kLifetimeMs;
  // Only w0k needs the position, so a station that cannot be placed still gets its nine level
  // columns stored.
  record->w0k = position ? WindsCache::getWind0kFromMetar(caches.metar, *position) : "";
  record->w3k = (*columns)[0];
  record->w6k = (*columns)[1];
  record->w9k = (*columns)[2];
  record->w12k = (*columns)[3];
  record->w18k = (*columns)[4];
  record->w24k = (*columns)[5];
  record->w30k = (*columns)[6];
  record->w34k = (*columns)[7];
  record->w39k = (*columns)[8];
  caches.winds->put(std::move(record));
}

}  // namespace

FisbWeather::StationLocator FisbWeather::navigationDatabase() {
  return [](std::string id) -> Task<std::optional<Coordinate>> {
    auto& db = data::MainDatabaseHelper::instance();
    std::vector<std::string> airports{id};
    // Airports may be listed under the four-letter code while the report uses three letters: "BOI"
    // is tried as "BOI" and then as "KBOI". Navaids come last, so an airport wins over a navaid
    // with the same identifier.
    if (id.size() == 3) airports.push_back("K" + id);
    for (const auto& a : airports) {
      auto finding = db.findAirport(a);
      if (auto airport = co_await finding) co_return airport->coordinate;
    }
    auto finding = db.findNav(id);
    if (auto nav = co_await finding) co_return nav->coordinate;
    co_return std::nullopt;
  };
}

// Reads the place after "/OV " up to the next slash. "/OV ABC090030/" is the point 30 nautical
// miles from ABC on bearing 90, and "/OV ABC/" is ABC itself. A place of several words, or one the
// locator does not know, gives none, and put then falls back to the report's station.
Task<std::optional<Coordinate>> FisbWeather::pirepPosition(StationLocator locate, std::string body) {
  const std::size_t at = body.find("/OV ");
  if (at == std::string::npos || !locate) co_return std::nullopt;
  const std::size_t end = body.find('/', at + 4);
  const auto group = words(body.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4));
  if (group.size() != 1) co_return std::nullopt;
  std::string id = group[0];
  std::optional<std::pair<double, double>> radialDistance;
  // Longer than six characters means that something is left as the identifier once the digits are
  // cut off. The digit check also comes before parseInt, whose results are used without a test.
  if (id.size() > 6 && allDigits(id.substr(id.size() - 6))) {
    radialDistance = {static_cast<double>(*platform::text::parseInt(id.substr(id.size() - 6, 3))),
                      static_cast<double>(*platform::text::parseInt(id.substr(id.size() - 3)))};
    id.resize(id.size() - 6);
  }
  if (id.size() < 2 || id.size() > 5) co_return std::nullopt;
  auto locating = locate(id);
  auto fix = co_await locating;
  if (!fix || !radialDistance) co_return fix;
  co_return offsetOnSphere(*fix, radialDistance->second, radialDistance->first);
}

// The text is day, hour and minutes with a Z, as in "191800Z"; the minutes must be digits but are
// not used. Valid hours 6 and 18 give "06H" whatever the time now. For other hours the distance
// decides: 4 hours ahead gives "12H", 16 hours ahead gives "24H".
std::optional<std::string> FisbWeather::windsHourSuffix(const std::string& validTime, std::int64_t nowMs) {
  if (validTime.size() != 7 || validTime[6] != 'Z' || !allDigits(validTime.substr(0, 6))) return std::nullopt;
  const int day = static_cast<int>(*platform::text::parseInt(validTime.substr(0, 2)));
  const int hour = static_cast<int>(*platform::text::parseInt(validTime.substr(2, 2)));
  const auto valid = Taf::dateOf(day, hour, platform::DateTime::fromMsUtc(nowMs));
  if (!valid) return std::nullopt;
  const int validHour = valid->hour();
  if (validHour == 6 || validHour == 18) return std::string("06H");
  return std::string(valid->ms() - nowMs <= 12 * platform::kMsPerHour ? "12H" : "24H");
}

// The counts tell what was decoded, not what was stored: a text is counted before put has looked
// at its type or found its station.
FisbWeather::UplinkCounts FisbWeather::putUplink(const UplinkMessage& uplink, Caches caches,
                                                 const StationLocator& locate, NexradCache& nexrad,
                                                 std::int64_t nowMs, std::vector<Task<void>>* pending) {
  UplinkCounts counts;
  if (!uplink.applicationDataValid) return counts;
  FisBuffer buffer(uplink.applicationData, uplink.groundStation, nowMs);
  buffer.makeProducts();
  counts.failed = buffer.failedFrames;
  for (const auto& product : buffer.products) {
    if (const auto* text = dynamic_cast<const TextualWeatherProduct*>(product.get())) {
      ++counts.texts;
      auto putting = put(caches, locate, text->text, text->timeMs);
      // With a pending list the caller receives the tasks and can wait for them; without one they
      // run detached.
      if (pending) {
        pending->push_back(std::move(putting));
      } else {
        platform::detach(putting, "an uplinked report");
      }
    } else if (const auto* block = dynamic_cast<const NexradProduct*>(product.get())) {
      ++counts.nexrad;
      nexrad.putImg(*block);
    }
  }
  return counts;
}

// The parameters are taken by value because the coroutine can be suspended while the caller's own
// objects go away. A type that is not listed, or one whose cache is not set, is dropped without a
// log line.
Task<void> FisbWeather::put(Caches caches, StationLocator locate, std::string text, std::int64_t timeMs) {
  const auto firstBlank = text.find(' ');
  const auto parts = splitAt(text, ' ');
  // Type, station and at least one more word are needed; this also covers a text without a blank,
  // for which firstBlank would be npos.
  if (parts.size() < 3) co_return;
  const std::string type = parts[0];
  const std::string station = parts[1];
  const std::string body = text.substr(firstBlank + 1);
  const std::int64_t expires = timeMs + kLifetimeMs;

  if ((type == "METAR" || type == "SPECI") && caches.metar) {
    auto placing = placeStation(*caches.metar, locate, station);
    const auto location = co_await placing;
    if (!location) co_return leftOut(type, station);
    // A METAR keeps the full text with its type word, while the TAF and PIREP records below keep
    // only the part after it.
    caches.metar->put(std::make_shared<Metar>(station, expires, text, Metar::getCategory(body), *location));
  } else if ((type == "TAF" || type == "TAF.AMD") && caches.taf) {
    auto placing = placeStation(*caches.taf, locate, station);
    const auto location = co_await placing;
    if (!location) co_return leftOut(type, station);
    caches.taf->put(std::make_shared<Taf>(station, expires, body, *location));
  } else if (type == "PIREP" && caches.airep) {
    auto over = pirepPosition(locate, body);
    auto location = co_await over;
    // The station stands in when the report's own place cannot be read or located, so the position
    // is then that of the station.
    if (!location) {
      auto placing = placeStation(*caches.airep, locate, station);
      location = co_await placing;
    }
    if (!location) co_return leftOut(type, station);
    auto record = std::make_shared<UplinkedPirep>();
    record->station = station;
    record->expiresMs = expires;
    record->raw = body;
    record->location = *location;
    caches.airep->put(std::move(record));
  } else if (type == "WINDS" && caches.winds) {
    auto putting = putWinds(caches, std::move(locate), station, body, timeMs);
    co_await putting;
  }
}

}  // namespace brenmoor

#pragma once
// The winds-aloft cache: reads the twelve forecast bulletins (continental, Alaska, Hawaii and other
// Pacific, each for 6, 12 and 24 hours) into WindsAloft records keyed by station code and forecast
// hour ("BHM06H"), and answers the forecast wind at a position and altitude from the nearest
// forecast station.
//
// Records decoded from received uplinks go in through WeatherCache::put under their bare station
// code; the lookups here only read keys with an hour suffix.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/weather/metar.h"
#include "brenmoor/weather/weather_cache.h"
#include "brenmoor/weather/winds_aloft.h"

namespace brenmoor {

class WindsCache : public WeatherCache {
 public:
  // A downloaded forecast is good for six hours, whatever its own validity.
  static constexpr std::int64_t kLifetimeMs = 6 * 3600 * 1000;
  using Wind = std::pair<std::optional<double>, std::optional<double>>;  // (direction, speed)
  // The surface group at a station position (getWind0kFromMetar bound to a METAR cache).
  using SurfaceWind = std::function<std::string(const Coordinate&)>;

  using WeatherCache::WeatherCache;

  // Where parse takes the surface groups from: the METAR cache of the moment (none: empty groups).
  void setMetarSource(std::function<const WeatherCache*()> metar) { metar_ = std::move(metar); }

  // The records of one bulletin, expiring at nowMs plus six hours; none for a body without a known
  // heading or without a column header line. Throws std::runtime_error for malformed UTF-8.
  static std::vector<WindsAloft> readBulletin(std::string_view body, std::int64_t nowMs,
                                              const SurfaceWind& surfaceWind);

  // The rows of all bulletins, a key read twice keeping its later record; surface groups from the
  // METAR cache (none: empty).
  static data::Rows readBulletins(const std::vector<std::string>& bodies, std::int64_t nowMs,
                                  const WeatherCache* metar);

  // The forecast wind for the hour (6, 12 or 24) at the position and altitude, from the record of the
  // nearest station (through get(), so an expired one starts a download); (none, none) without one.
  static Wind getWindsAt(WeatherCache* winds, const Coordinate& point, int forecastHour, double altitudeFeet,
                         double nmToDistance);
  // (none, none) without a record, else its wind at the altitude.
  static Wind getWindAtAltitude(const WindsAloft* record, double altitudeFeet, double nmToDistance);

  // The nearest station of the winds station table (ties keep the earlier entry); none for an empty
  // table.
  static std::optional<std::string> locateNearestStation(const Coordinate& point);
  // Forecast station code and position, in the fixed table order.
  static const std::vector<std::pair<std::string, Coordinate>>& windsStationTable();
  // The position of a code of the table; none for other codes.
  static std::optional<Coordinate> stationPosition(std::string_view code);

  // The surface wind of the METAR nearest the point (within MetarCache::kClosestWithin) as a group
  // "DDSS": direction / 10 and the speed capped at 99, each at least two digits; "" without such a
  // METAR or for a variable or missing direction or speed.
  static std::string getWind0kFromMetar(const WeatherCache* metar, const Coordinate& point);
  // The same group of one observation ("" for none).
  static std::string surfaceGroup(const Metar* metar);

 protected:
  RecordPtr fromRow(const data::Row& row) const override;
  bool readsDownloads() const override { return true; }
  // Reads every body and replaces the table with all their records (a later one of a key wins).
  platform::Task<void> parse(std::vector<std::string> bodies, std::string station) override;

 private:
  std::function<const WeatherCache*()> metar_;
};

}  // namespace brenmoor

#pragma once
// The METAR cache: reads the data service's gzip CSV file of current observations and finds the
// observation nearest to a point.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/weather/metar.h"
#include "brenmoor/weather/weather_cache.h"

namespace brenmoor {

class MetarCache : public WeatherCache {
 public:
  // A downloaded observation is good for ten minutes.
  static constexpr std::int64_t kLifetimeMs = 600000;
  // getClosestMetar looks this far (in the user's distance unit).
  static constexpr double kClosestWithin = 25;

  using WeatherCache::WeatherCache;

  // The observations of one downloaded file, all expiring at nowMs plus ten minutes. A row is taken
  // when its report (column 0), station (1) and category (30) are texts and its latitude (3) and
  // longitude (4) numbers; other rows (the file's notes and header among them) are left out. Throws
  // platform::http::GzipError for a body that is not gzip data, is damaged or unpacks too large.
  static std::vector<Metar> readFile(std::string_view body, std::int64_t nowMs);

  // The observation nearest to the point and strictly nearer than 25 units (expired ones included;
  // of two at one distance the first held); none when there is none.
  std::shared_ptr<const Metar> getClosestMetar(const Coordinate& point) const;
  // The observations held, in getAll() order; with closestOf, for many searches over one state.
  std::vector<std::shared_ptr<const Metar>> observations() const;
  // What getClosestMetar finds among these observations.
  static std::shared_ptr<const Metar> closestOf(const std::vector<std::shared_ptr<const Metar>>& metars,
                                                const Coordinate& point);

 protected:
  RecordPtr fromRow(const data::Row& row) const override;
  bool readsDownloads() const override { return true; }
  // Reads the first body and replaces the table with its observations (an empty file keeps it).
  platform::Task<void> parse(std::vector<std::string> bodies, std::string station) override;
};

}  // namespace brenmoor

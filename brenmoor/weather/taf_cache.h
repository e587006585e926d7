#pragma once
// The TAF cache: reads the data service's gzip CSV file of terminal forecasts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/weather/taf.h"
#include "brenmoor/weather/weather_cache.h"

namespace brenmoor {

class TafCache : public WeatherCache {
 public:
  // A downloaded forecast is held as good for ten minutes.
  static constexpr std::int64_t kLifetimeMs = 600000;

  using WeatherCache::WeatherCache;

  // The forecasts of one downloaded file, all expiring at nowMs plus ten minutes, each report with its
  // change groups on lines of their own. A row is taken when its station (column 1) is a text and
  // its latitude (7) and longitude (8) read as numbers. Throws platform::http::GzipError as
  // MetarCache::readFile does.
  static std::vector<Taf> readFile(std::string_view body, std::int64_t nowMs);

 protected:
  RecordPtr fromRow(const data::Row& row) const override;
  bool readsDownloads() const override { return true; }
  platform::Task<void> parse(std::vector<std::string> bodies, std::string station) override;
};

}  // namespace brenmoor

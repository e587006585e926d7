#pragma once
// The pilot report cache: reads the data service's gzip CSV file of aircraft reports. Reports decoded
// from received uplinks go in through WeatherCache::put as Airep records.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/weather/airep.h"
#include "brenmoor/weather/weather_cache.h"

namespace brenmoor {

class AirepCache : public WeatherCache {
 public:
  // A downloaded report is shown for ten minutes.
  static constexpr std::int64_t kLifetimeMs = 600000;

  using WeatherCache::WeatherCache;

  // The reports of one downloaded file: key from the aircraft type (column 8) and position (9, 10),
  // text from column 43; a row without a readable position or text is left out (the notes and the
  // header among them). Throws platform::http::GzipError for a body that is not gzip data.
  static std::vector<Airep> readFile(std::string_view body, std::int64_t nowMs);

 protected:
  RecordPtr fromRow(const data::Row& row) const override;
  bool readsDownloads() const override { return true; }
  platform::Task<void> parse(std::vector<std::string> bodies, std::string station) override;
};

}  // namespace brenmoor

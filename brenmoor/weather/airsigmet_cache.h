#pragma once
// The AIRMET/SIGMET cache: reads the data service's gzip CSV file of advisories with their outlines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/weather/airsigmet.h"
#include "brenmoor/weather/weather_cache.h"

namespace brenmoor {

class AirSigmetCache : public WeatherCache {
 public:
  // A downloaded advisory is good for ten minutes.
  static constexpr std::int64_t kLifetimeMs = 600000;

  using WeatherCache::WeatherCache;

  // The advisories of one downloaded file: text (column 0), outline (3: "lon:lat;lon:lat;..."),
  // hazard (8), severity (9), type (10); a row with one of them missing or not a text, or an outline
  // piece without two numbers, is left out. Of two advisories with one key the later stays. Throws
  // platform::http::GzipError for a body that is not gzip data.
  static std::vector<AirSigmet> readFile(std::string_view body, std::int64_t nowMs);

  // "lon:lat;lon:lat;..." as points; none when a piece (an empty one too) lacks two numbers.
  static std::optional<std::vector<Coordinate>> readOutline(std::string_view text);

 protected:
  RecordPtr fromRow(const data::Row& row) const override;
  bool readsDownloads() const override { return true; }
  platform::Task<void> parse(std::vector<std::string> bodies, std::string station) override;
};

}  // namespace brenmoor

#pragma once
// The NOTAM cache: asks the NOTAM search service, one airport at a time and only when a screen wants
// it, for the NOTAMs within 20 miles of the airport's position, and reads the service's HTML answer
// into one Notam record per airport (good for ten minutes).
//
// A search whose answer is an error status, or is not the service's report (no "Data Current as of:"
// cell), stores nothing, so a failed search never reads as "no NOTAMs": the airport keeps its older
// record, or has none. Searches are not guarded against each other: two at once each store their
// record and reload the table, and the last to finish decides. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/weather/notam.h"
#include "brenmoor/weather/weather_cache.h"
#include "platform/http/http_client.h"

namespace brenmoor {

class NotamCache : public WeatherCache {
 public:
  // A search answer is shown for ten minutes.
  static constexpr std::int64_t kLifetimeMs = 600000;
  // The cell that opens the service's report.
  static constexpr std::string_view kReportMarker = "Data Current as of:";

  using WeatherCache::WeatherCache;

  // Searches around the airport (found in the navigation database), stores what the answer lists and
  // reloads the table. An unknown airport asks nothing and reloads nothing. Never fails.
  platform::Task<void> download(std::string airport = {}) override;

  // The airport's record, searched for first (and awaited) when the cache holds none; none when the
  // airport is unknown and nothing was held, when the search failed, or when the held record is
  // expired and a search was started less than a minute ago.
  platform::Task<std::shared_ptr<const Notam>> getSync(std::string airport);

  // The search form for a position: degrees and minutes of each axis with its hemisphere letter
  // (seconds are not sent), a raw report within 20 miles.
  static platform::http::FormFields searchForm(const Coordinate& position);

  // The report text of an answer page (bytes in ISO-8859-1): each section heading as " **** name ****"
  // and each NOTAM, each followed by two line feeds, from the "Data Current as of:" cell to the one
  // holding "End of Report". None for a page without that first cell (an error page, or not HTML).
  static std::optional<std::string> readPage(std::string_view body);

 protected:
  RecordPtr fromRow(const data::Row& row) const override;
  // Reads the first body as a search answer for `airport` and stores its record.
  platform::Task<void> parse(std::vector<std::string> bodies, std::string airport) override;

 private:
  platform::Task<void> search(std::string airport);
  platform::Task<void> askService(std::string airport, Coordinate position);
};

}  // namespace brenmoor

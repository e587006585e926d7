#pragma once
// The temporary flight restriction cache. A download reads the restriction service's list page,
// fetches the XML of every detail page it links (each once, one after another) and keeps one record
// per area and schedule period. Times on the detail pages are UTC.
//
// A detail that does not parse, and an area without an outline or with a position that does not
// read, is left out (logged); a detail that cannot be fetched, or a page that is not UTF-8, fails the
// whole download, so the table keeps what it held.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/weather/tfr.h"
#include "brenmoor/weather/weather_cache.h"

namespace brenmoor {

class TfrPageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TfrCache : public WeatherCache {
 public:
  // A downloaded restriction is fresh for ten minutes.
  static constexpr std::int64_t kLifetimeMs = 600000;
  // The period of an area whose page gives no schedule.
  static constexpr const char* kNoScheduleStart = "2000-01-01T00:00:00";
  static constexpr const char* kNoScheduleEnd = "2100-01-01T00:00:00";

  using WeatherCache::WeatherCache;

  // The detail links of a list page ("save_pages/detail_4_1234.html"), each once, in the order they
  // first appear. Throws TfrPageError for a page that is not UTF-8.
  static std::vector<std::string> readListPage(std::string_view page);
  // Where the XML of a linked detail is: the service's base address, "/" and the link with every
  // ".html" made ".xml".
  static std::string detailAddress(const std::string& base, const std::string& link);
  // The records of one detail's XML, keyed under its address. None for a body that is not XML.
  // Throws TfrPageError for a body that is not UTF-8.
  static std::vector<Tfr> readDetail(std::string_view body, const std::string& address, std::int64_t expiresMs);

 protected:
  RecordPtr fromRow(const data::Row& row) const override;
  bool readsDownloads() const override { return true; }
  platform::Task<void> parse(std::vector<std::string> bodies, std::string station) override;
};

}  // namespace brenmoor

#pragma once
// The text reports of FIS-B uplinks (METAR, SPECI, TAF, PIREP and winds aloft) put into the same
// in-memory weather caches as the downloads. Uplinked records are never written to the weather
// database and are good for ten minutes after reception.
//
// A report is placed where its station is: the position of the record the cache already holds under
// that key, else the station's position in the navigation database (a PIREP at the place its "/OV"
// group names, where that reads). A report whose station cannot be placed is not held: it would
// otherwise stand at a wrong place on the map and in nearest-station searches.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/weather/airep.h"
#include "brenmoor/weather/weather.h"
#include "platform/async/task.h"

namespace brenmoor {

class NexradCache;
class UplinkMessage;
class WeatherCache;

// An uplinked pilot report is an Airep of the pilot-report cache: the report text after its type
// word, where it was made, and its expiry.
using UplinkedPirep = Airep;

class FisbWeather {
 public:
  static constexpr std::int64_t kLifetimeMs = 600000;

  // The position of a station or navaid identifier; none when it is not known.
  using StationLocator = std::function<platform::Task<std::optional<Coordinate>>(std::string identifier)>;
  // The caches the reports go to; a missing one takes no reports. They must outlive every put().
  struct Caches {
    WeatherCache* metar = nullptr;
    WeatherCache* taf = nullptr;
    WeatherCache* airep = nullptr;
    WeatherCache* winds = nullptr;
  };

  // The navigation database's airport of the identifier (a three-letter one also with "K" before
  // it), else its navaid.
  static StationLocator navigationDatabase();

  // What one uplink held.
  struct UplinkCounts {
    std::size_t texts = 0;
    std::size_t nexrad = 0;
    std::size_t failed = 0;  // frames whose product did not read (logged)
  };

  // Decodes the products of an uplink with valid application data received at nowMs: its text
  // reports go to the caches through put() and its NEXRAD blocks to the NEXRAD cache. Each put is
  // appended to `pending` when given, else detached.
  static UplinkCounts putUplink(const UplinkMessage& uplink, Caches caches, const StationLocator& locate,
                                NexradCache& nexrad, std::int64_t nowMs,
                                std::vector<platform::Task<void>>* pending = nullptr);

  // Puts the record of one decoded report text received at timeMs; finishes once it is held (or
  // left out, logged). Texts of other types, or of fewer than three words, change nothing.
  static platform::Task<void> put(Caches caches, StationLocator locate, std::string text, std::int64_t timeMs);

  // The place a PIREP's "/OV" group names, with `locate` for its identifier: "KFAT", or
  // "SJC090020" (20 NM from SJC on radial 090); none for other forms.
  static platform::Task<std::optional<Coordinate>> pirepPosition(StationLocator locate, std::string body);

  // The key suffix ("06H", "12H", "24H") of a winds forecast valid at "DDHHMMZ", received at nowMs:
  // valid at 06 or 18 UTC: 6 hours; else 12 hours when it lies at most 12 hours ahead and 24 hours
  // when further; none for a time that does not read.
  static std::optional<std::string> windsHourSuffix(const std::string& validTime, std::int64_t nowMs);
};

}  // namespace brenmoor

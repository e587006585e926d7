#pragma once
// The weather cache family: one in-memory record map per kind, loaded from the weather database and
// refreshed by downloads, with a change counter that screens follow.
//
// What lives here is what the shared state, its tick and the area information use: making a cache
// (which loads its table), download(), get(), getAll(), the change counter, the winds-aloft record
// with its wind at an altitude, and the two winds helpers. The download addresses and parsers of
// each kind, the full records and the winds station table come with the weather work; until then
// download() only reloads the table and the station table is empty.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/data/row_map.h"
#include "brenmoor/data/weather_database_helper.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/notify/value_notifier.h"
#include "platform/time/clock.h"

namespace brenmoor {

enum class WeatherCacheType { winds, metar, taf, tfr, airep, airSigmet, notam };

// One cached record: its station (the cache key) and the time it is good till.
class Weather {
 public:
  virtual ~Weather() = default;
  std::string station;
  std::int64_t expiresMs = 0;  // "utcMs" of the row, milliseconds since the epoch
  std::string raw;             // the report text, when the kind has one

  bool isExpired(std::int64_t nowMs) const { return nowMs > expiresMs; }
  // The common keys; throws when "station" or "utcMs" is missing or of another kind.
  void readCommon(const data::Row& row);
};

class Metar : public Weather {
 public:
  std::string category;
  Coordinate location;
  static std::shared_ptr<Metar> fromMap(const data::Row& row);
  // The surface wind (direction in degrees, speed as reported); none when the report has none.
  std::optional<std::pair<int, int>> getWind() const;
};

class WindsAloft : public Weather {
 public:
  std::string w0k, w3k, w6k, w9k, w12k, w18k, w24k, w30k, w34k, w39k;
  static std::shared_ptr<WindsAloft> fromMap(const data::Row& row);

  // (direction in degrees, speed in the unit of `nmToDistance` per hour) at the altitude: empty groups
  // are first filled from the next higher level; below 0 ft (0, 0); linear between the bracketing
  // levels (at and above 34000 ft between 34000 and 39000); a group that does not decode gives
  // (none, none).
  std::pair<std::optional<double>, std::optional<double>> getWindAtAltitude(double altitudeFeet, double nmToDistance);
};

class WeatherCache {
 public:
  using RecordPtr = std::shared_ptr<const Weather>;
  // A re-download of an expired record is started at most this often.
  static constexpr std::int64_t kRedownloadIntervalMs = 60000;

  // The cache of that kind over `database`; it starts loading its table at once (not awaited).
  static std::unique_ptr<WeatherCache> make(WeatherCacheType type, data::WeatherDatabaseHelper& database,
                                            const platform::Clock& clock = platform::RealClock::instance());
  WeatherCache(WeatherCacheType type, data::WeatherDatabaseHelper& database, const platform::Clock& clock);
  virtual ~WeatherCache();
  WeatherCache(const WeatherCache&) = delete;
  WeatherCache& operator=(const WeatherCache&) = delete;

  WeatherCacheType type() const { return type_; }
  // Does nothing while a download of this cache runs. A failing download keeps what is cached.
  platform::Task<void> download();
  bool isDownloading() const { return downloading_; }
  // The record of the key; an expired one is returned while a re-download is started, unless one was
  // started less than a minute ago: then none.
  RecordPtr get(const std::string& key);
  std::vector<RecordPtr> getAll() const;
  // The first load from the database.
  const platform::Task<void>& loaded() const { return *loaded_; }

  // Bumped after every (re)load of the records.
  platform::Counter changeCounter;

 protected:
  // The kind's record of one row; throws for a malformed row (which is then left out).
  virtual RecordPtr fromRow(const data::Row& row) const;
  virtual std::string keyOf(const Weather& record) const { return record.station; }

 private:
  platform::Task<data::Rows> readTable();
  platform::Task<void> reload();
  platform::Task<void> runDownload();

  WeatherCacheType type_;
  data::WeatherDatabaseHelper& database_;
  const platform::Clock& clock_;
  std::vector<std::string> order_;
  std::map<std::string, RecordPtr> records_;
  bool downloading_ = false;
  std::optional<std::int64_t> lastRedownloadMs_;
  std::optional<platform::Task<void>> loaded_;
  platform::Liveness alive_;
};

class WindsCache : public WeatherCache {
 public:
  using WeatherCache::WeatherCache;
  // The nearest station of the winds station table; none for an empty table.
  static std::optional<std::string> locateNearestStation(const Coordinate& point);
  static const std::vector<std::pair<std::string, Coordinate>>& windsStationTable();
  // The surface wind of the METAR nearest the point as a four-digit group (direction / 10, speed at
  // most 99), or "" when there is none.
  static std::string getWind0kFromMetar(const WeatherCache* metar, const Coordinate& point);

 protected:
  RecordPtr fromRow(const data::Row& row) const override;
};

class MetarCache : public WeatherCache {
 public:
  using WeatherCache::WeatherCache;

 protected:
  RecordPtr fromRow(const data::Row& row) const override;
};

class TafCache : public WeatherCache {
 public:
  using WeatherCache::WeatherCache;
};
class TfrCache : public WeatherCache {
 public:
  using WeatherCache::WeatherCache;
};
class AirepCache : public WeatherCache {
 public:
  using WeatherCache::WeatherCache;
};
class AirSigmetCache : public WeatherCache {
 public:
  using WeatherCache::WeatherCache;
};
class NotamCache : public WeatherCache {
 public:
  using WeatherCache::WeatherCache;
};

}  // namespace brenmoor

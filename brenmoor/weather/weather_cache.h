#pragma once
// The weather cache family: one in-memory record map per kind, loaded from the kind's table of the
// weather database, refreshed by downloads from the outside services, and watched by screens through
// a change counter.
//
// A download fetches the kind's addresses one after another, hands the bodies to the kind's parse
// (which replaces the table when it read any records) and reloads the table into memory. Loading
// merges: a key that is no longer in the table keeps its old record until the program ends, and a
// row that expired 13 hours or more ago is not loaded. A failed download keeps what is cached.
//
// Kinds plug in by overriding fromRow, parse and readsDownloads (and download itself, for a kind
// that asks its service per key). Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brenmoor/core/service_hosts.h"
#include "brenmoor/data/row_map.h"
#include "brenmoor/data/weather_database_helper.h"
#include "brenmoor/geo/coordinate.h"
#include "brenmoor/weather/weather.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/notify/value_notifier.h"
#include "platform/time/clock.h"

namespace platform::http {
class HttpClient;
}

namespace brenmoor {

enum class WeatherCacheType { winds, metar, taf, tfr, airep, airSigmet, notam };

class WeatherCache {
 public:
  using RecordPtr = std::shared_ptr<const Weather>;
  // get() starts a download for an expired record at most this often.
  static constexpr std::int64_t kRefreshThrottleMs = 60000;
  // put() bumps the change counter at most this often.
  static constexpr std::int64_t kPutNotifyIntervalMs = 20000;
  // Rows that expired this many whole hours ago or fewer are loaded; older ones are left out.
  static constexpr std::int64_t kLoadExpiredHours = 12;

  // What a cache works with; everything must outlive the cache.
  struct Services {
    data::WeatherDatabaseHelper* database = nullptr;
    // The base address ("https://host") of an outside service; "" when the service is not set.
    std::function<std::string(Service)> serviceUrl;
    // None: the client all weather caches share.
    platform::http::HttpClient* http = nullptr;
    const platform::Clock* clock = &platform::RealClock::instance();
  };
  // One download address: a path and query on an outside service.
  struct Source {
    Service service;
    std::string path;
  };

  // The cache of that kind with its addresses; it starts loading its table at once (not awaited).
  static std::unique_ptr<WeatherCache> make(WeatherCacheType type, Services services);
  // The kind's download addresses, in fetch order.
  static std::vector<Source> sourcesOf(WeatherCacheType type);
  // "METAR", "TAF", ... for messages.
  static const char* kindName(WeatherCacheType type);

  WeatherCache(WeatherCacheType type, Services services);
  virtual ~WeatherCache();
  WeatherCache(const WeatherCache&) = delete;
  WeatherCache& operator=(const WeatherCache&) = delete;

  WeatherCacheType type() const { return type_; }
  const std::vector<Source>& urls() const { return urls_; }

  // Fetches, parses and reloads; returns at once while a download of this cache runs. Never fails: a
  // failure is logged and keeps what is cached. `station` is for kinds that ask per key (overrides
  // keep this default).
  virtual platform::Task<void> download(std::string station = {});
  bool isDownloading() const { return downloading_; }

  // Reads the table and merges it into the records, then bumps the change counter. Fails when the
  // table cannot be read (the records and the counter stay as they were).
  platform::Task<void> initialize();
  // The first load, started by make().
  const platform::Task<void>& loaded() const { return *loaded_; }

  // The record of the key. An expired one is returned while a download is started, unless get()
  // started one less than a minute ago: then none. An absent key gives none and starts nothing.
  RecordPtr get(const std::string& key);
  // The record of the key whatever its age; starts nothing.
  RecordPtr getQuick(const std::string& key) const;
  // Holds the record under its station (received records; never written to the table). Bumps the
  // change counter only when more than 20 s passed since put() last did (or since creation).
  void put(RecordPtr record);
  // Every record in the order its key was first held, expired ones included.
  std::vector<RecordPtr> getAll() const;

  // Bumped after every load of the table and by put() as described there.
  platform::Counter changeCounter;

 protected:
  // The kind's record of one row; throws for a malformed row (which is then left out).
  virtual RecordPtr fromRow(const data::Row& row) const;
  // Whether the kind reads what it downloads; a kind that does not (yet) only reloads its table.
  virtual bool readsDownloads() const { return false; }
  // Reads the downloaded bodies and replaces the kind's table when it found records; throws for a
  // body that is not what the kind expects. Does not touch the records in memory.
  virtual platform::Task<void> parse(std::vector<std::string> bodies, std::string station);

  // GET of each address in order: the bodies of the answers that arrived, whatever their status.
  platform::Task<std::vector<std::string>> fetch();

  // A parse of the kinds whose download is one file: reads the first body (none: nothing happens)
  // with `read` and replaces the table through `replace` (which keeps it for no rows).
  using FileReader = std::function<data::Rows(std::string_view body, std::int64_t nowMs)>;
  using TableReplacer = platform::Task<void> (data::WeatherDatabaseHelper::*)(data::Rows rows);
  platform::Task<void> storeFirstBody(std::vector<std::string> bodies, FileReader read, TableReplacer replace);

  data::WeatherDatabaseHelper& database() const { return *services_.database; }
  platform::http::HttpClient& http() const;
  std::string serviceUrl(Service service) const;
  const platform::Clock& clock() const { return *services_.clock; }
  // False once the cache is gone; coroutines of a kind check it after each wait.
  platform::Liveness::Watch aliveWatch() const { return alive_.watch(); }

 private:
  platform::Task<data::Rows> readTable();
  platform::Task<void> runDownload(std::string station);

  WeatherCacheType type_;
  Services services_;
  std::vector<Source> urls_;
  std::vector<std::string> order_;
  std::map<std::string, RecordPtr> records_;
  bool downloading_ = false;
  std::optional<std::int64_t> lastRequestMs_;  // monotonic; one kind per cache
  std::int64_t lastNotifyMs_;                  // monotonic
  std::optional<platform::Task<void>> loaded_;
  platform::Liveness alive_;
};

}  // namespace brenmoor

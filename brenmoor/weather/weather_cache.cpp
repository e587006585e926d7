/*
 * Keeps weather records in memory by key, fills them from a database table and refreshes that
 * table from outside services. make builds the kind's subclass and starts initialize, which turns
 * rows into records through fromRow. get may start download, which runs fetch, parse and then
 * initialize again, so downloaded data reaches memory by way of the table. Loading and put share
 * the records_ map and the order_ list, and downloading_ lets one download run at a time.
 * Coroutines that use members after a wait check the liveness watch first.
 */
#include "brenmoor/weather/weather_cache.h"

#include <chrono>
#include <stdexcept>

#include "brenmoor/weather/airep_cache.h"
#include "brenmoor/weather/airsigmet_cache.h"
#include "brenmoor/weather/metar_cache.h"
#include "brenmoor/weather/notam_cache.h"
#include "brenmoor/weather/taf_cache.h"
#include "brenmoor/weather/tfr_cache.h"
#include "brenmoor/weather/winds_cache.h"
#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"
#include "platform/time/date_time.h"

namespace brenmoor {

namespace {

platform::http::HttpClient& sharedWeatherClient() {
  // Never released: downloads may still be under way when the program ends. The bound is generous:
  // a whole file comes over a slow link in flight.
  static auto* client = new platform::http::HttpClient(platform::http::ClientConfig{
      .userAgent = platform::http::kDefaultUserAgent, .timeout = std::chrono::seconds(120)});
  return *client;
}

// Four regions for each of three fcst values, twelve requests in all. The bodies reach parse in
// this order, but failed requests leave no gap, so a body's position does not tell which address
// it came from.
constexpr const char* kWindsPaths[] = {
    "/cgi-bin/data/windtemp.php?region=all&fcst=06&level=low",
    "/cgi-bin/data/windtemp.php?region=alaska&fcst=06&level=low",
    "/cgi-bin/data/windtemp.php?region=hawaii&fcst=06&level=low",
    "/cgi-bin/data/windtemp.php?region=other_pac&fcst=06&level=low",
    "/cgi-bin/data/windtemp.php?region=all&fcst=12&level=low",
    "/cgi-bin/data/windtemp.php?region=alaska&fcst=12&level=low",
    "/cgi-bin/data/windtemp.php?region=hawaii&fcst=12&level=low",
    "/cgi-bin/data/windtemp.php?region=other_pac&fcst=12&level=low",
    "/cgi-bin/data/windtemp.php?region=all&fcst=24&level=low",
    "/cgi-bin/data/windtemp.php?region=alaska&fcst=24&level=low",
    "/cgi-bin/data/windtemp.php?region=hawaii&fcst=24&level=low",
    "/cgi-bin/data/windtemp.php?region=other_pac&fcst=24&level=low",
};

}  // namespace

std::vector<WeatherCache::Source> WeatherCache::sourcesOf(WeatherCacheType type) {
  switch (type) {
    case WeatherCacheType::metar:
      return {{Service::AviationWeather, "/data/cache/metars.cache.csv.gz"}};
    case WeatherCacheType::taf:
      return {{Service::AviationWeather, "/data/cache/tafs.cache.csv.gz"}};
    case WeatherCacheType::winds: {
      std::vector<Source> sources;
      for (const char* path : kWindsPaths) sources.push_back({Service::AviationWeather, path});
      return sources;
    }
    case WeatherCacheType::tfr:
      return {{Service::Tfr, "/tfr2/list.html"}};
    case WeatherCacheType::airep:
      return {{Service::AviationWeather, "/data/cache/aircraftreports.cache.csv.gz"}};
    case WeatherCacheType::airSigmet:
      return {{Service::AviationWeather, "/data/cache/airsigmets.cache.csv.gz"}};
    case WeatherCacheType::notam:
      return {{Service::Notam, "/dinsQueryWeb/latLongRadiusSearchMapAction.do"}};
  }
  // Reached only for a value outside the enumerators; a cache with no addresses fetches nothing.
  return {};
}

const char* WeatherCache::kindName(WeatherCacheType type) {
  switch (type) {
    case WeatherCacheType::winds:
      return "winds aloft";
    case WeatherCacheType::metar:
      return "METAR";
    case WeatherCacheType::taf:
      return "TAF";
    case WeatherCacheType::tfr:
      return "TFR";
    case WeatherCacheType::airep:
      return "PIREP";
    case WeatherCacheType::airSigmet:
      return "AIRMET/SIGMET";
    case WeatherCacheType::notam:
      return "NOTAM";
  }
  return "weather";
}

WeatherCache::WeatherCache(WeatherCacheType type, Services services)
    : type_(type), services_(std::move(services)), urls_(sourcesOf(type)) {
  // Checked here because database() dereferences the pointer without a test.
  if (!services_.database) throw std::invalid_argument("a weather cache needs the weather database");
  // A caller may pass an explicit null in place of the default clock; it must be replaced before
  // the next line reads the time.
  if (!services_.clock) services_.clock = &platform::RealClock::instance();
  lastNotifyMs_ = services_.clock->monotonicMs();
}

// Turns the watches held by waiting coroutines false, so that they return on resuming instead of
// touching members that are gone.
WeatherCache::~WeatherCache() { alive_.end(); }

std::unique_ptr<WeatherCache> WeatherCache::make(WeatherCacheType type, Services services) {
  std::unique_ptr<WeatherCache> cache;
  switch (type) {
    case WeatherCacheType::metar:
      cache = std::make_unique<MetarCache>(type, std::move(services));
      break;
    case WeatherCacheType::taf:
      cache = std::make_unique<TafCache>(type, std::move(services));
      break;
    case WeatherCacheType::winds:
      cache = std::make_unique<WindsCache>(type, std::move(services));
      break;
    case WeatherCacheType::tfr:
      cache = std::make_unique<TfrCache>(type, std::move(services));
      break;
    case WeatherCacheType::airep:
      cache = std::make_unique<AirepCache>(type, std::move(services));
      break;
    case WeatherCacheType::airSigmet:
      cache = std::make_unique<AirSigmetCache>(type, std::move(services));
      break;
    case WeatherCacheType::notam:
      cache = std::make_unique<NotamCache>(type, std::move(services));
      break;
    // Throwing here keeps the lines below from dereferencing an empty pointer.
    default:
      throw std::logic_error("no weather cache of this kind");
  }
  // Started once the object is whole, so that the load reads rows through the kind's own fromRow.
  cache->loaded_.emplace(cache->initialize());
  platform::detach(*cache->loaded_, std::string("loading the ") + kindName(type) + " table");
  return cache;
}

platform::http::HttpClient& WeatherCache::http() const {
  return services_.http ? *services_.http : sharedWeatherClient();
}

// An unset callback gives the same empty text as an unset service, and fetch skips the address in
// both cases.
std::string WeatherCache::serviceUrl(Service service) const {
  return services_.serviceUrl ? services_.serviceUrl(service) : std::string();
}

// Fills just the shared columns; a kind with fields of its own has to override this, or they are
// lost on loading.
WeatherCache::RecordPtr WeatherCache::fromRow(const data::Row& row) const {
  auto w = std::make_shared<Weather>();
  w->readCommon(row);
  return w;
}

// runDownload comes here only when readsDownloads() is true. The base drops the bodies and leaves
// the table as it is.
platform::Task<void> WeatherCache::parse(std::vector<std::string> bodies, std::string) {
  platform::log::debug(std::string(kindName(type_)) + ": " + platform::text::intToText(std::int64_t(bodies.size())) +
                       " downloaded files are not read");
  return platform::Task<void>::ready();
}

platform::Task<data::Rows> WeatherCache::readTable() {
  auto& db = database();
  switch (type_) {
    case WeatherCacheType::winds:
      return db.getAllWindsAloft();
    case WeatherCacheType::metar:
      return db.getAllMetar();
    case WeatherCacheType::taf:
      return db.getAllTaf();
    case WeatherCacheType::tfr:
      return db.getAllTfr();
    case WeatherCacheType::airep:
      return db.getAllAirep();
    case WeatherCacheType::airSigmet:
      return db.getAllAirSigmet();
    case WeatherCacheType::notam:
      return db.getAllNotams();
  }
  return platform::Task<data::Rows>::ready(data::Rows{});
}

platform::Task<void> WeatherCache::initialize() {
  // Taken before the wait: after it, the cache and alive_ itself may be gone, while the watch
  // lives in the coroutine.
  auto alive = alive_.watch();
  auto reading = readTable();
  const data::Rows rows = co_await reading;
  if (!alive) co_return;
  const std::int64_t now = clock().nowMs();
  std::size_t skipped = 0;
  for (const auto& row : rows) {
    RecordPtr record;
    // A malformed row costs only itself; the loop goes on with the next one.
    try {
      record = fromRow(row);
    } catch (const std::exception&) {
      platform::log::exception(std::string("a ") + kindName(type_) + " row left out", std::current_exception());
      continue;
    }
    // Whole hours to the expiry, cut toward zero: -12 is "expired less than 13 hours ago".
    if ((record->expiresMs - now) / platform::kMsPerHour < -kLoadExpiredHours) {
      ++skipped;
      continue;
    }
    // A known key gets the new record but keeps its place; only a new key is appended, so order_
    // holds every key of records_ exactly once. Of two rows with the same station the later one
    // wins. Readers that hold the old pointer keep the old record.
    auto [it, inserted] = records_.insert_or_assign(record->station, record);
    if (inserted) order_.push_back(it->first);
  }
  if (skipped > 0) {
    platform::log::debug(std::string(kindName(type_)) + ": " + platform::text::intToText(std::int64_t(skipped)) +
                         " rows expired 13 hours ago or more are not loaded");
  }
  // One bump after the whole merge, so watchers are not woken row by row. It comes even when no
  // row was loaded.
  changeCounter.bump();
}

platform::Task<void> WeatherCache::download(std::string station) {
  if (downloading_) return platform::Task<void>::ready();
  // Set before the coroutine is created, so that a second call made while the first one waits
  // turns back above. runDownload clears it.
  downloading_ = true;
  return runDownload(std::move(station));
}

platform::Task<void> WeatherCache::runDownload(std::string station) {
  auto alive = alive_.watch();
  const std::string kind = kindName(type_);
  try {
    if (readsDownloads()) {
      auto fetching = fetch();
      std::vector<std::string> bodies = co_await fetching;
      if (!alive) co_return;
      auto parsing = parse(std::move(bodies), station);
      // The table must be written before the reload below, or initialize would read the old rows.
      co_await parsing;
      if (!alive) co_return;
    }
    // Runs even when parse stored nothing; the table is then merged again and the counter still
    // moves.
    auto reloading = initialize();
    co_await reloading;
    if (!alive) co_return;
  } catch (const std::exception&) {
    // The failure may arrive after the cache is gone, and then downloading_ must not be written.
    if (!alive) co_return;
    platform::log::exception(kind + " download failed; the cache keeps what it held", std::current_exception(), true);
  }
  // Reached after success and after a caught failure alike, so that a failed run does not block
  // later ones.
  downloading_ = false;
}

platform::Task<std::vector<std::string>> WeatherCache::fetch() {
  auto alive = alive_.watch();
  const std::string kind = kindName(type_);
  std::vector<std::string> bodies;
  for (const Source& source : urls_) {
    const std::string base = serviceUrl(source.service);
    if (base.empty()) {
      platform::log::info(kind + ": no host is set for " + source.path);
      continue;
    }
    const std::string url = base + source.path;
    auto getting = http().get(url);
    platform::http::Response response = co_await getting;
    // source refers into urls_, which goes with the cache, so this check has to come before the
    // loop moves on. The caller tests its own watch and drops what is returned.
    if (!alive) co_return bodies;
    // Without a usable answer the address is skipped and the others are still tried. An answer
    // with an error status, below, is merely logged, and its body goes on to parse.
    if (!response.ok()) {
      platform::log::warning(kind + ": " + url + " failed: " + response.errorText);
      continue;
    }
    if (!response.isSuccess()) {
      platform::log::debug(kind + ": " + url + " answered " + platform::text::intToText(response.status));
    }
    bodies.push_back(std::move(response.body));
  }
  co_return bodies;
}

platform::Task<void> WeatherCache::storeFirstBody(std::vector<std::string> bodies, FileReader read,
                                                  TableReplacer replace) {
  const std::string kind = kindName(type_);
  // The list is empty when no host is set or no request got an answer. That is not treated as a
  // failure, so runDownload goes on to its reload.
  if (bodies.empty()) {
    platform::log::info(kind + ": nothing was downloaded");
    co_return;
  }
  data::Rows rows = read(bodies.front(), clock().nowMs());
  if (rows.empty()) {
    platform::log::info(kind + ": the downloaded file holds no records; the table is kept");
    co_return;
  }
  platform::log::debug(kind + ": " + platform::text::intToText(static_cast<std::int64_t>(rows.size())) +
                       " records read");
  // replace is a pointer to a member function of the database helper, so each caller names its own
  // table. The rows are moved away here, which is why their number is logged before.
  auto storing = (database().*replace)(std::move(rows));
  co_await storing;
}

WeatherCache::RecordPtr WeatherCache::get(const std::string& key) {
  const auto it = records_.find(key);
  if (it == records_.end()) return nullptr;
  if (!it->second->isExpired(clock().nowMs())) return it->second;
  const std::int64_t now = clock().monotonicMs();
  // One time stamp serves the whole cache: an expired record of another key is held back too.
  // After a start at 10,000 ms, a call at 69,999 ms gives none and one at 70,000 ms asks again.
  // The monotonic clock keeps changes of the system time out of this, while expiry goes by the
  // calendar clock.
  if (lastRequestMs_ && now - *lastRequestMs_ < kRefreshThrottleMs) return nullptr;
  // Stamped before the call, and also when download finds one already running and does nothing.
  lastRequestMs_ = now;
  platform::detach(download(key), std::string(kindName(type_)) + " download");
  // Insertions do not invalidate std::map iterators, so this one holds even if records were added
  // meanwhile.
  return it->second;
}

WeatherCache::RecordPtr WeatherCache::getQuick(const std::string& key) const {
  const auto it = records_.find(key);
  return it == records_.end() ? nullptr : it->second;
}

void WeatherCache::put(RecordPtr record) {
  if (!record) return;
  auto [it, inserted] = records_.insert_or_assign(record->station, record);
  if (inserted) order_.push_back(it->first);
  const std::int64_t now = clock().monotonicMs();
  // Exactly 20,000 ms after the last bump is still silent; 20,001 ms is not. The record is held
  // either way, but a silent put is not announced later by itself: watchers hear of it with the
  // next bump.
  if (now - lastNotifyMs_ > kPutNotifyIntervalMs) {
    lastNotifyMs_ = now;
    changeCounter.bump();
  }
}

std::vector<WeatherCache::RecordPtr> WeatherCache::getAll() const {
  std::vector<RecordPtr> out;
  out.reserve(order_.size());
  // at() finds every key, since keys enter order_ only together with their record and none is
  // erased.
  for (const auto& key : order_) out.push_back(records_.at(key));
  return out;
}

}  // namespace brenmoor

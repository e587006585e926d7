#include "brenmoor/weather/weather_cache.h"

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/weather/metar.h"
#include "brenmoor/weather/metar_cache.h"
#include "brenmoor/weather/taf_cache.h"
#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"
#include "platform/time/date_time.h"

namespace brenmoor {

namespace {

std::string optionalText(const data::Row& row, const std::string& column) {
  const auto it = row.find(column);
  if (it == row.end()) return "";
  if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
  return "";
}

std::string twoDigits(int v) { return (v < 10 ? "0" : "") + platform::text::intToText(v); }

// A winds-aloft group "DDSS" (optionally followed by a temperature) as (degrees, knots).
std::optional<std::pair<double, double>> decodeGroup(const std::string& group) {
  if (group.size() < 4) return std::nullopt;
  const auto dd = platform::text::parseInt(group.substr(0, 2));
  const auto ss = platform::text::parseInt(group.substr(2, 2));
  if (!dd || !ss || group[0] == '+' || group[0] == '-' || group[2] == '+' || group[2] == '-') return std::nullopt;
  double direction = static_cast<double>(*dd) * 10;
  double speed = static_cast<double>(*ss);
  if (direction == 990 && speed == 0) return std::pair<double, double>{0, 0};
  if (direction >= 510) {
    direction -= 500;
    speed += 100;
  }
  return std::pair<double, double>{direction, speed};
}

platform::http::HttpClient& sharedWeatherClient() {
  // Never released: downloads may still be under way when the program ends. The bound is generous:
  // a whole file comes over a slow link in flight.
  static auto* client = new platform::http::HttpClient(platform::http::ClientConfig{
      .userAgent = platform::http::kDefaultUserAgent, .timeout = std::chrono::seconds(120)});
  return *client;
}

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
  if (!services_.database) throw std::invalid_argument("a weather cache needs the weather database");
  if (!services_.clock) services_.clock = &platform::RealClock::instance();
  lastNotifyMs_ = services_.clock->monotonicMs();
}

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

std::string WeatherCache::serviceUrl(Service service) const {
  return services_.serviceUrl ? services_.serviceUrl(service) : std::string();
}

WeatherCache::RecordPtr WeatherCache::fromRow(const data::Row& row) const {
  auto w = std::make_shared<Weather>();
  w->readCommon(row);
  return w;
}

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
  auto alive = alive_.watch();
  auto reading = readTable();
  const data::Rows rows = co_await reading;
  if (!alive) co_return;
  const std::int64_t now = clock().nowMs();
  std::size_t skipped = 0;
  for (const auto& row : rows) {
    RecordPtr record;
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
    auto [it, inserted] = records_.insert_or_assign(record->station, record);
    if (inserted) order_.push_back(it->first);
  }
  if (skipped > 0) {
    platform::log::debug(std::string(kindName(type_)) + ": " + platform::text::intToText(std::int64_t(skipped)) +
                         " rows expired 13 hours ago or more are not loaded");
  }
  changeCounter.bump();
}

platform::Task<void> WeatherCache::download(std::string station) {
  if (downloading_) return platform::Task<void>::ready();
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
      co_await parsing;
      if (!alive) co_return;
    }
    auto reloading = initialize();
    co_await reloading;
    if (!alive) co_return;
  } catch (const std::exception&) {
    if (!alive) co_return;
    platform::log::exception(kind + " download failed; the cache keeps what it held", std::current_exception(), true);
  }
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
    if (!alive) co_return bodies;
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
  auto storing = (database().*replace)(std::move(rows));
  co_await storing;
}

WeatherCache::RecordPtr WeatherCache::get(const std::string& key) {
  const auto it = records_.find(key);
  if (it == records_.end()) return nullptr;
  if (!it->second->isExpired(clock().nowMs())) return it->second;
  const std::int64_t now = clock().monotonicMs();
  if (lastRequestMs_ && now - *lastRequestMs_ < kRefreshThrottleMs) return nullptr;
  lastRequestMs_ = now;
  platform::detach(download(key), std::string(kindName(type_)) + " download");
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
  if (now - lastNotifyMs_ > kPutNotifyIntervalMs) {
    lastNotifyMs_ = now;
    changeCounter.bump();
  }
}

std::vector<WeatherCache::RecordPtr> WeatherCache::getAll() const {
  std::vector<RecordPtr> out;
  out.reserve(order_.size());
  for (const auto& key : order_) out.push_back(records_.at(key));
  return out;
}

data::Row WindsAloft::toMap() const {
  data::Row row = Weather::toMap();
  row["w0k"] = w0k;
  row["w3k"] = w3k;
  row["w6k"] = w6k;
  row["w9k"] = w9k;
  row["w12k"] = w12k;
  row["w18k"] = w18k;
  row["w24k"] = w24k;
  row["w30k"] = w30k;
  row["w34k"] = w34k;
  row["w39k"] = w39k;
  return row;
}

std::shared_ptr<WindsAloft> WindsAloft::fromMap(const data::Row& row) {
  auto w = std::make_shared<WindsAloft>();
  w->readCommon(row);
  w->w0k = optionalText(row, "w0k");
  w->w3k = optionalText(row, "w3k");
  w->w6k = optionalText(row, "w6k");
  w->w9k = optionalText(row, "w9k");
  w->w12k = optionalText(row, "w12k");
  w->w18k = optionalText(row, "w18k");
  w->w24k = optionalText(row, "w24k");
  w->w30k = optionalText(row, "w30k");
  w->w34k = optionalText(row, "w34k");
  w->w39k = optionalText(row, "w39k");
  return w;
}

std::pair<std::optional<double>, std::optional<double>> WindsAloft::getWindAtAltitude(double altitudeFeet,
                                                                                      double nmToDistance) {
  static constexpr std::array<double, 10> kLevels = {0, 3000, 6000, 9000, 12000, 18000, 24000, 30000, 34000, 39000};
  std::array<std::string*, 10> groups = {&w0k, &w3k, &w6k, &w9k, &w12k, &w18k, &w24k, &w30k, &w34k, &w39k};
  for (int i = 8; i >= 0; --i) {
    if (groups[static_cast<std::size_t>(i)]->empty())
      *groups[static_cast<std::size_t>(i)] = *groups[static_cast<std::size_t>(i) + 1];
  }
  if (altitudeFeet < 0) return {0.0, 0.0};
  std::size_t i = 0;
  while (i < 8 && altitudeFeet >= kLevels[i + 1]) ++i;
  const auto lower = decodeGroup(*groups[i]);
  const auto upper = decodeGroup(*groups[i + 1]);
  if (!lower || !upper) return {std::nullopt, std::nullopt};
  const double fraction = (altitudeFeet - kLevels[i]) / (kLevels[i + 1] - kLevels[i]);
  const double direction = lower->first + (upper->first - lower->first) * fraction;
  const double speed = lower->second + (upper->second - lower->second) * fraction;
  return {direction, std::round(speed * nmToDistance)};
}

WeatherCache::RecordPtr WindsCache::fromRow(const data::Row& row) const { return WindsAloft::fromMap(row); }

const std::vector<std::pair<std::string, Coordinate>>& WindsCache::windsStationTable() {
  // The forecast stations come with the winds-aloft reader.
  static const std::vector<std::pair<std::string, Coordinate>> table;
  return table;
}

std::optional<std::string> WindsCache::locateNearestStation(const Coordinate& point) {
  std::optional<std::string> best;
  double bestDistance = std::numeric_limits<double>::max();
  for (const auto& [code, position] : windsStationTable()) {
    const double d = GeoCalculations::instance().calculateDistance(position, point);
    if (d < bestDistance) {
      bestDistance = d;
      best = code;
    }
  }
  return best;
}

std::string WindsCache::getWind0kFromMetar(const WeatherCache* metar, const Coordinate& point) {
  if (!metar) return "";
  std::shared_ptr<const Metar> nearest;
  double bestDistance = std::numeric_limits<double>::max();
  for (const auto& record : metar->getAll()) {
    auto m = std::dynamic_pointer_cast<const Metar>(record);
    if (!m) continue;
    const double d = GeoCalculations::instance().calculateDistance(m->location, point);
    if (d < bestDistance) {
      bestDistance = d;
      nearest = m;
    }
  }
  if (!nearest) return "";
  const auto direction = nearest->getWindDirection();
  const auto speedText = Metar::getWind(nearest->raw).second;
  const auto speed = speedText ? platform::text::parseInt(*speedText) : std::nullopt;
  if (!direction || !speed) return "";
  return twoDigits(*direction / 10) + twoDigits(static_cast<int>(std::min<std::int64_t>(*speed, 99)));
}

}  // namespace brenmoor

#include "brenmoor/weather/weather_cache.h"

#include <array>
#include <cmath>
#include <limits>
#include <regex>
#include <stdexcept>

#include "brenmoor/destination/row_values.h"
#include "brenmoor/geo/geo_calculations.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

std::int64_t readWhole(const data::Row& row, const std::string& column) {
  const auto it = row.find(column);
  if (it == row.end()) throw RowValueError("missing " + column);
  if (const auto* i = std::get_if<std::int64_t>(&it->second)) return *i;
  throw RowValueError(column + " is not a whole number");
}

std::string optionalText(const data::Row& row, const std::string& column) {
  const auto it = row.find(column);
  if (it == row.end()) return "";
  if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
  return "";
}

std::optional<double> optionalReal(const data::Row& row, const std::string& column) {
  const auto it = row.find(column);
  if (it == row.end()) return std::nullopt;
  if (const auto* d = std::get_if<double>(&it->second)) return *d;
  return std::nullopt;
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

}  // namespace

void Weather::readCommon(const data::Row& row) {
  station = readText(row, "station");
  expiresMs = readWhole(row, "utcMs");
  raw = optionalText(row, "raw");
}

std::shared_ptr<Metar> Metar::fromMap(const data::Row& row) {
  auto m = std::make_shared<Metar>();
  m->readCommon(row);
  m->raw = readText(row, "raw");
  m->category = readText(row, "category");
  const auto lat = optionalReal(row, "ARPLatitude");
  const auto lon = optionalReal(row, "ARPLongitude");
  if (lat && lon) m->location = {*lat, *lon};
  return m;
}

std::optional<std::pair<int, int>> Metar::getWind() const {
  static const std::regex wind("^(([0-2][0-9]|3[0-6])0|///|VRB)P?([0-9]{2,3}|//|///)(G(P)?([0-9]{2,3}))?(KT|MPS)$");
  std::size_t start = 0;
  while (start <= raw.size()) {
    std::size_t end = raw.find(' ', start);
    if (end == std::string::npos) end = raw.size();
    const std::string word = raw.substr(start, end - start);
    std::smatch m;
    if (std::regex_match(word, m, wind) && m[1].matched && m[3].matched) {
      const auto dir = platform::text::parseInt(m[1].str());
      const auto speed = platform::text::parseInt(m[3].str());
      if (!dir || !speed) return std::nullopt;
      return std::pair<int, int>{static_cast<int>(*dir), static_cast<int>(*speed)};
    }
    start = end + 1;
  }
  return std::nullopt;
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

WeatherCache::WeatherCache(WeatherCacheType type, data::WeatherDatabaseHelper& database, const platform::Clock& clock)
    : type_(type), database_(database), clock_(clock) {}

WeatherCache::~WeatherCache() { alive_.end(); }

std::unique_ptr<WeatherCache> WeatherCache::make(WeatherCacheType type, data::WeatherDatabaseHelper& database,
                                                 const platform::Clock& clock) {
  std::unique_ptr<WeatherCache> cache;
  switch (type) {
    case WeatherCacheType::winds:
      cache = std::make_unique<WindsCache>(type, database, clock);
      break;
    case WeatherCacheType::metar:
      cache = std::make_unique<MetarCache>(type, database, clock);
      break;
    case WeatherCacheType::taf:
      cache = std::make_unique<TafCache>(type, database, clock);
      break;
    case WeatherCacheType::tfr:
      cache = std::make_unique<TfrCache>(type, database, clock);
      break;
    case WeatherCacheType::airep:
      cache = std::make_unique<AirepCache>(type, database, clock);
      break;
    case WeatherCacheType::airSigmet:
      cache = std::make_unique<AirSigmetCache>(type, database, clock);
      break;
    case WeatherCacheType::notam:
      cache = std::make_unique<NotamCache>(type, database, clock);
      break;
    default:
      throw std::invalid_argument("unknown weather cache type");
  }
  cache->loaded_.emplace(cache->reload());
  return cache;
}

WeatherCache::RecordPtr WeatherCache::fromRow(const data::Row& row) const {
  auto w = std::make_shared<Weather>();
  w->readCommon(row);
  return w;
}

platform::Task<data::Rows> WeatherCache::readTable() {
  switch (type_) {
    case WeatherCacheType::winds:
      return database_.getAllWindsAloft();
    case WeatherCacheType::metar:
      return database_.getAllMetar();
    case WeatherCacheType::taf:
      return database_.getAllTaf();
    case WeatherCacheType::tfr:
      return database_.getAllTfr();
    case WeatherCacheType::airep:
      return database_.getAllAirep();
    case WeatherCacheType::airSigmet:
      return database_.getAllAirSigmet();
    case WeatherCacheType::notam:
      return database_.getAllNotams();
  }
  return platform::Task<data::Rows>::ready(data::Rows{});
}

platform::Task<void> WeatherCache::reload() {
  auto alive = alive_.watch();
  data::Rows rows;
  try {
    auto reading = readTable();
    rows = co_await reading;
  } catch (const std::exception&) {
    // The database could not be read: keep what is cached.
    platform::log::exception("reading the weather table", std::current_exception(), true);
    co_return;
  }
  if (!alive) co_return;
  std::vector<std::string> order;
  std::map<std::string, RecordPtr> records;
  for (const auto& row : rows) {
    try {
      auto record = fromRow(row);
      const std::string key = keyOf(*record);
      if (records.emplace(key, record).second) {
        order.push_back(key);
      } else {
        records[key] = record;
      }
    } catch (const std::exception&) {
      platform::log::exception("a malformed weather row is left out", std::current_exception());
    }
  }
  order_ = std::move(order);
  records_ = std::move(records);
  changeCounter.bump();
}

platform::Task<void> WeatherCache::download() {
  if (downloading_) return platform::Task<void>::ready();
  return runDownload();
}

platform::Task<void> WeatherCache::runDownload() {
  auto alive = alive_.watch();
  downloading_ = true;
  // Until the kind's addresses and parsers are in place there is nothing to fetch; the records are
  // read again from the weather database, which the datalink and earlier downloads fill.
  auto reloading = reload();
  try {
    co_await reloading;
  } catch (const std::exception&) {
    platform::log::exception("refreshing the weather", std::current_exception(), true);
  }
  if (alive) downloading_ = false;
}

WeatherCache::RecordPtr WeatherCache::get(const std::string& key) {
  const auto it = records_.find(key);
  if (it == records_.end()) return nullptr;
  const std::int64_t now = clock_.nowMs();
  if (!it->second->isExpired(now)) return it->second;
  if (lastRedownloadMs_ && now - *lastRedownloadMs_ < kRedownloadIntervalMs) return nullptr;
  lastRedownloadMs_ = now;
  platform::detach(download(), "downloading expired weather");
  return it->second;
}

std::vector<WeatherCache::RecordPtr> WeatherCache::getAll() const {
  std::vector<RecordPtr> out;
  out.reserve(order_.size());
  for (const auto& key : order_) out.push_back(records_.at(key));
  return out;
}

WeatherCache::RecordPtr WindsCache::fromRow(const data::Row& row) const { return WindsAloft::fromMap(row); }
WeatherCache::RecordPtr MetarCache::fromRow(const data::Row& row) const { return Metar::fromMap(row); }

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
  const auto wind = nearest->getWind();
  if (!wind) return "";
  return twoDigits(wind->first / 10) + twoDigits(std::min(wind->second, 99));
}

}  // namespace brenmoor

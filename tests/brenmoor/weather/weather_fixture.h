#pragma once
// A weather database file in a fresh folder of the test's own, a loopback data service, an HTTP
// client and a fake clock; the caches made here have read their table before the test sees them.
// The folder, the caches and the database go again when the test ends, after the loads the caches
// began have been answered.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/core/service_hosts.h"
#include "brenmoor/data/weather_database_helper.h"
#include "brenmoor/weather/weather_cache.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/http/http_client.h"
#include "platform/http/testing/test_server.h"
#include "platform/time/clock.h"
#include "tests/support/test_folder.h"

namespace brenmoor::test {

class WeatherCacheFixture : public ::testing::Test {
 protected:
  // `service` is the one the caches find at base_; every other service has no address.
  explicit WeatherCacheFixture(Service service = Service::AviationWeather) : service_(service) {}

  void SetUp() override {
    dir_ = freshTestFolder("weather-db");
    std::filesystem::create_directories(dir_);
    db_ = std::make_unique<data::WeatherDatabaseHelper>(dir_.string());
    base_ = server_.baseUrl();
  }
  // A test with caches of its own lets them go before it calls this.
  void TearDown() override {
    caches_.clear();
    platform::testing::runUntilDatabaseQuiet();  // the loads the caches began have been answered
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  WeatherCache::Services services(data::WeatherDatabaseHelper* db = nullptr) {
    WeatherCache::Services s;
    s.database = db ? db : db_.get();
    s.serviceUrl = [this](Service service) { return service == service_ ? base_ : std::string(); };
    s.http = &http_;
    s.clock = &clock_;
    return s;
  }

  // A cache whose table has been read, owned by the caller.
  std::unique_ptr<WeatherCache> open(WeatherCacheType type, data::WeatherDatabaseHelper* db = nullptr) {
    auto cache = WeatherCache::make(type, services(db));
    platform::testing::runTask(cache->loaded());
    return cache;
  }

  // A cache whose table has been read, held until the test ends.
  template <typename T = WeatherCache>
  T& make(WeatherCacheType type, data::WeatherDatabaseHelper* db = nullptr) {
    caches_.push_back(open(type, db));
    return static_cast<T&>(*caches_.back());
  }

  template <typename T>
  static std::vector<std::shared_ptr<const T>> all(const WeatherCache& cache) {
    std::vector<std::shared_ptr<const T>> out;
    for (const auto& r : cache.getAll()) out.push_back(std::dynamic_pointer_cast<const T>(r));
    return out;
  }

  std::filesystem::path dir_;
  std::unique_ptr<data::WeatherDatabaseHelper> db_;
  platform::FakeClock clock_;
  platform::http::testing::TestServer server_;
  platform::http::HttpClient http_;
  std::string base_;  // where the service is found: the loopback server unless a test moves it
  std::vector<std::unique_ptr<WeatherCache>> caches_;

 private:
  Service service_;
};

}  // namespace brenmoor::test

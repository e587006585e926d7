// Reading the twelve winds-aloft bulletins with every forecast station in each, against a METAR
// cache of 5,000 observations for the surface groups (goal: under 50 ms on one core), as a
// download's parse does on the main loop.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brenmoor/data/weather_database_helper.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/geo/unit_conversion.h"
#include "brenmoor/weather/metar_cache.h"
#include "brenmoor/weather/winds_cache.h"
#include "platform/time/clock.h"
#include "tests/brenmoor/weather/winds_bulletins.h"

namespace {

using namespace brenmoor;

// Builds one bulletin for each heading, and each bulletin has a line for all stations of the
// table, wherever the station lies, which makes the input larger than real bulletins.
std::vector<std::string> bulletins() {
  const char* kHeadings[] = {"FBUS31", "FBAK31", "FBOC31", "FBHW31", "FBUS33", "FBAK33",
                             "FBOC33", "FBHW33", "FBUS35", "FBAK35", "FBOC35", "FBHW35"};
  // The groups cover the forms the parser meets: wind without temperature ("2715"), with a signed
  // temperature ("2420+05" is 240 degrees, 20 knots, +5) and the high-level form with the sign
  // left out ("256044" is 250 degrees, 60 knots, -44).
  const test::Groups groups = {"2715", "2420+05", "2530+00", "2535-05", "2545-18", "2555-30", "256044", "257052", "257557"};
  std::vector<std::string> out;
  for (const char* heading : kHeadings) {
    // Letters three and four pick the layout: "FBOC31" gives "OC" and the Pacific header and
    // lines, "FBAK31" gives "AK" and the continental ones.
    const bool pacific = std::string(heading).substr(2, 2) == "OC" || std::string(heading).substr(2, 2) == "HW";
    std::vector<std::string> lines;
    for (const auto& [code, position] : WindsCache::windsStationTable()) {
      lines.push_back(pacific ? test::pacificLine(code, groups) : test::continentalLine(code, groups));
    }
    out.push_back(test::windsBulletin(std::string(heading) + " KWNO 251358",
                                      pacific ? test::kPacificHeader : test::kContinentalHeader, lines));
  }
  return out;
}

void BM_WindsParse(benchmark::State& state) {
  GeoCalculations::instance().setUnits(std::make_shared<const UnitConversion>("Maritime"));
  // The process id keeps runs at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("winds-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner block ends the life of the database helper and the cache before the directory
    // under them is deleted.
    data::WeatherDatabaseHelper db(dir.string());
    platform::FakeClock clock;
    WeatherCache::Services services;
    services.database = &db;
    services.clock = &clock;
    MetarCache metar(WeatherCacheType::metar, services);
    // Observations every few tenths of a degree over North America.
    for (int i = 0; i < 5000; ++i) {
      // A grid of 100 latitudes by 50 longitudes, so no two observations share a position: i = 0
      // is at 20, -160 and i = 4999 at 69.5, -62.
      const Coordinate at{20 + (i % 100) * 0.5, -160 + (i / 100) * 2.0};
      // The time given is ten minutes ahead of the fake clock, which nothing here advances, so it
      // stays ahead however long the run takes.
      metar.put(std::make_shared<const Metar>("K" + std::to_string(i), clock.nowMs() + 600000,
                                              "K" + std::to_string(i) + " 251853Z 27015KT 10SM CLR 10/M01 A3012",
                                              "VFR", at));
    }
    // The texts are built and the METAR cache filled before timing starts; the loop measures
    // reading alone.
    const auto bodies = bulletins();
    std::size_t rows = 0;
    for (auto _ : state) {
      auto read = WindsCache::readBulletins(bodies, clock.nowMs(), &metar);
      rows = read.size();
      benchmark::DoNotOptimize(read);
    }
    state.counters["rows"] = static_cast<double>(rows);
  }
  std::filesystem::remove_all(dir);
  GeoCalculations::instance().setUnitsSource({});
}
BENCHMARK(BM_WindsParse)->Unit(benchmark::kMillisecond);

}  // namespace

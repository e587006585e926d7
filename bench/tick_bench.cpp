// Main-thread time of one tick of the shared state (goal: under 2 ms with every duty): the plain
// tick, and tick 600, which also starts the area update, runs the warning step, empties the radar
// stores and starts the weather refresh. The work those start on the database worker and the pool
// runs outside the measured time.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "brenmoor/core/storage.h"
#include "platform/async/testing/run_loop.h"
#include "platform/http/testing/gzip_file.h"
#include "platform/http/testing/test_server.h"
#include "platform/time/clock.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/brenmoor/weather/weather_files.h"

namespace {

namespace fs = std::filesystem;
using brenmoor::GeoPosition;
using brenmoor::GpsSubscription;
using brenmoor::Storage;

class ReadyLocation final : public Storage::LocationService {
 public:
  std::unique_ptr<GpsSubscription> getStream() override { return nullptr; }
  platform::Task<GeoPosition> getLastPosition() override {
    GeoPosition p;
    p.latitude = 42.36;
    p.longitude = -71.0;
    return platform::Task<GeoPosition>::ready(p);
  }
  platform::Task<bool> isDisabled() override { return platform::Task<bool>::ready(false); }
  platform::Task<bool> isPermissionDenied() override { return platform::Task<bool>::ready(false); }
  platform::Task<void> requestPermissions() override { return platform::Task<void>::ready(); }
};

struct Fixture {
  Fixture() {
    root = fs::temp_directory_path() / ("tick-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // The weather refresh fetches small files from a loopback data service.
    weatherService.reply("/data/cache/metars.cache.csv.gz", 200,
                         platform::http::testing::packGzip(brenmoor::test::metarFile(
                             {{"KBOS 250854Z 28012KT 10SM FEW250 05/M08 A3012", "KBOS", "42.36", "-71.01", "VFR"}})));
    weatherService.reply("/data/cache/tafs.cache.csv.gz", 200,
                         platform::http::testing::packGzip(brenmoor::test::tafFile(
                             {{"TAF KBOS 250520Z 2506/2612 28012KT P6SM FEW250", "KBOS", "42.36", "-71.01"}})));
    brenmoor::test::keepServicesOffline(root / "docs" / Storage::kDataFolderName);
    brenmoor::test::storeServiceHost(root / "docs" / Storage::kDataFolderName, brenmoor::Service::AviationWeather,
                                     weatherService.baseUrl());
    Storage::Config c;
    c.documentsDir = (root / "docs").string();
    c.supportDir = (root / "support").string();
    c.clock = &clock;
    c.ports = {};
    c.location = std::make_shared<ReadyLocation>();
    c.startTimer = false;
    storage = std::make_unique<Storage>(std::move(c));
    platform::testing::runTask(storage->init());
    platform::testing::runFor(std::chrono::milliseconds(200));
  }
  ~Fixture() {
    storage.reset();
    platform::testing::runFor(std::chrono::milliseconds(50));
    fs::remove_all(root);
  }

  // A new fix each second, so that the position is published and the flight status moves.
  void pushFix(int i) {
    GeoPosition p;
    p.latitude = 42.36 + i * 1e-4;
    p.longitude = -71.0;
    p.speed = 50;
    storage->positionStack.push({p, true});
    clock.advanceMs(1000);
  }

  platform::http::testing::TestServer weatherService;
  fs::path root;
  platform::FakeClock clock;
  std::unique_ptr<Storage> storage;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void tickAt(benchmark::State& state, std::int64_t before) {
  Fixture& f = fixture();
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.storage->tickNotifier.setValue(before);
    f.pushFix(++i);
    state.ResumeTiming();
    auto tick = f.storage->tick();
    benchmark::DoNotOptimize(tick.done());
    state.PauseTiming();
    platform::testing::runUntil([&] { return tick.done(); });
    platform::testing::runFor(std::chrono::milliseconds(before + 1 == 600 ? 5 : 0));
    state.ResumeTiming();
  }
}

void BM_PlainTick(benchmark::State& state) { tickAt(state, 0); }
void BM_TickWithEveryDuty(benchmark::State& state) { tickAt(state, 599); }

BENCHMARK(BM_PlainTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickWithEveryDuty)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

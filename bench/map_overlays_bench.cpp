// The moving map's per-event and per-fix model work: the distance tape, recomputed on every event of
// the map view (many times a second during a pan), and the range rings with their labels, rebuilt on
// every fix.

#include <benchmark/benchmark.h>

#include <memory>

#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/map/map_layers.h"
#include "platform/map/camera.h"

namespace {

using namespace brenmoor;

void setUnits() { GeoCalculations::instance().setUnits(std::make_shared<UnitConversion>("Maritime")); }

// A 1280 × 800 view at the zoom given, the aircraft at its centre.
void BM_DistanceTape(benchmark::State& state) {
  setUnits();
  platform::map::MapCamera camera;
  camera.center = {38.5, -97.5};
  camera.zoom = static_cast<double>(state.range(0));
  camera.width = 1280;
  camera.height = 800;
  auto toMap = [&camera](double x, double y) {
    const auto p = camera.screenToLatLng({x, y});
    return Coordinate{p.latitude, p.longitude};
  };
  std::size_t ticks = 0;
  for (auto _ : state) {
    const DistanceTape t = computeDistanceTape({38.5, -97.5}, toMap, 1280, 800, 100, GeoCalculations::instance());
    ticks = t.points.size();
    benchmark::DoNotOptimize(t);
  }
  state.counters["labels"] = static_cast<double>(ticks);
}
BENCHMARK(BM_DistanceTape)->Arg(6)->Arg(9)->Arg(12);

void BM_RingsAndLabels(benchmark::State& state) {
  setUnits();
  const UnitConversion units("Maritime");
  GeoPosition p;
  p.latitude = 38.5;
  p.longitude = -97.5;
  p.speed = 60;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rangeRings(p, units));
    benchmark::DoNotOptimize(ringLabels(p, GeoCalculations::instance()));
  }
}
BENCHMARK(BM_RingsAndLabels);

}  // namespace

// Vincenty inverse calls per second (items_per_second), against haversine as the baseline of the
// same run.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "brenmoor/geo/geo_calculations.h"

using namespace brenmoor;

namespace {

// The fixed seed gives every benchmark here the same 1024 pairs, so their rates compare on equal
// input.
std::vector<std::pair<Coordinate, Coordinate>> pairs() {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> lat(-60, 60), lon(-180, 180), step(-3, 3);
  std::vector<std::pair<Coordinate, Coordinate>> v;
  for (int i = 0; i < 1024; ++i) {
    // Braces evaluate left to right, so latitude is drawn before longitude and the sequence stays
    // repeatable.
    Coordinate a{lat(rng), lon(rng)};
    // The second point lies within 3 degrees on each axis; its longitude is not wrapped here, so
    // 179 + 2 gives 181.
    v.push_back({a, {a.latitude + step(rng), a.longitude + step(rng)}});
  }
  return v;
}

void BM_VincentyInverse(benchmark::State& state) {
  const auto v = pairs();
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index (1024 & 1023 is 0) and must stay one less than the pair count, a
    // power of two.
    const auto& p = v[i++ & 1023];
    benchmark::DoNotOptimize(geodesy::vincentyDistance(p.first, p.second));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_VincentyInverse);

void BM_CalculateDistance(benchmark::State& state) {
  // Set before the loop, so building the conversion is not timed.
  GeoCalculations::instance().setUnits(std::make_shared<const UnitConversion>("Maritime"));
  const auto v = pairs();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& p = v[i++ & 1023];
    benchmark::DoNotOptimize(GeoCalculations::instance().calculateDistance(p.first, p.second));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_CalculateDistance);

void BM_Haversine(benchmark::State& state) {
  const auto v = pairs();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& p = v[i++ & 1023];
    // Without DoNotOptimize the compiler could drop the unused result and its computation.
    benchmark::DoNotOptimize(geodesy::haversineDistance(p.first, p.second));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Haversine);

}  // namespace

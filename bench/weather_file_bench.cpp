// Reading the data service's weather files (goal: a 5,000-row METAR file and a 2,000-row TAF file
// each in under 20 ms on one core): unpacking, the CSV rows and the records, as a download's parse
// does on the main loop before it hands the rows to the database worker. The byte rate is that of
// the unpacked text.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "brenmoor/weather/metar_cache.h"
#include "brenmoor/weather/taf_cache.h"
#include "platform/http/testing/gzip_file.h"
#include "platform/time/clock.h"
#include "tests/brenmoor/weather/weather_files.h"

namespace {


std::string station(int i) {
  std::string s = "K";
  for (int k = 0; k < 3; ++k, i /= 26) s += static_cast<char>('A' + i % 26);
  return s;
}

std::string coordinate(int i, double base, double span) {
  return std::to_string(base + (i % 997) * span / 997.0).substr(0, 8);
}

// Observations as the file has them: position, temperatures, wind, visibility, pressure, flags,
// weather, four sky layers, category and the figures after it.
std::string metarFile(int rows) {
  static const char* kSky[] = {"FEW,4500,,,,,,", "SCT,12000,BKN,25000,,,,", "BKN,800,OVC,1500,,,,", "OVC,300,,,,,,",
                               "CLR,,,,,,,"};
  static const char* kSkyText[] = {"FEW045", "SCT120 BKN250", "BKN008 OVC015", "OVC003", "CLR"};
  static const char* kCategory[] = {"VFR", "VFR", "MVFR", "LIFR", "VFR"};
  std::string text = brenmoor::test::metarFile({});
  for (int i = 0; i < rows; ++i) {
    const std::string id = station(i);
    const std::string wind = std::to_string(100 + i % 260);
    text += id + " 251853Z AUTO " + wind + "12G22KT 10SM " + kSkyText[i % 5] + " 22/11 A2992 RMK AO2 SLP132 T02220106," +
            id + ",2024-01-25T18:53:00Z," + coordinate(i, 25, 24) + "," + coordinate(i * 7, -124, 57) + ",22.2,10.6," +
            wind + ",12,22,10+,29.920275,1013.2,,TRUE,TRUE,,,,,,," + (i % 3 ? "" : "-RA BR") + "," + kSky[i % 5] + "," +
            kCategory[i % 5] + ",-1.2,,,,,0.01,,,,,,METAR," + std::to_string(i % 2000) + "\n";
  }
  return text;
}

// Forecasts with their change groups, and the columns of each forecast group after them.
std::string tafFile(int rows) {
  std::string text = brenmoor::test::tafFile({});
  for (int i = 0; i < rows; ++i) {
    const std::string id = station(i);
    text += "TAF " + id +
            " 251720Z 2518/2624 29012KT P6SM FEW008 BKN015 FM252100 30015G25KT 5SM BR OVC020 TEMPO 2522/2602 3SM -RA "
            "BKN008 FM260300 31010KT P6SM SCT030 BKN080 PROB30 2606/2610 2SM BR FM261200 32008KT P6SM FEW250," +
            id + ",2024-01-25T17:20:00Z,2024-01-25T17:20:00Z,2024-01-25T18:00:00Z,2024-01-26T24:00:00Z,," +
            coordinate(i, 25, 24) + "," + coordinate(i * 7, -124, 57) + "," + std::to_string(i % 2000);
    for (int group = 0; group < 6; ++group) {
      text += ",2024-01-25T18:00:00Z,2024-01-25T21:00:00Z,FM,,,290,12,22,,6.21,,,,BKN,1500,CU,,,";
    }
    text += "\n";
  }
  return text;
}

template <typename Reader>
void readFile(benchmark::State& state, const std::string& text, Reader read) {
  const std::string packed = platform::http::testing::packGzip(text);
  std::size_t records = 0;
  for (auto _ : state) {
    auto out = read(packed, platform::FakeClock::kDefaultStartMs);
    records = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["records"] = static_cast<double>(records);
  state.counters["packed_kB"] = static_cast<double>(packed.size()) / 1024;
  state.counters["unpacked_kB"] = static_cast<double>(text.size()) / 1024;
}

void BM_MetarFile5000(benchmark::State& state) {
  readFile(state, metarFile(5000), &brenmoor::MetarCache::readFile);
}
void BM_TafFile2000(benchmark::State& state) { readFile(state, tafFile(2000), &brenmoor::TafCache::readFile); }

BENCHMARK(BM_MetarFile5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TafFile2000)->Unit(benchmark::kMillisecond);

}  // namespace

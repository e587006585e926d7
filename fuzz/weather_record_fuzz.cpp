// Fuzz harness: downloaded weather records as their rows hold them: a METAR's report text through the
// surface-wind reader, and winds-aloft groups through the wind at an altitude. Input: the first line
// is the METAR text; the second holds the ten winds groups (0 to 39000 ft) separated by blanks.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "brenmoor/weather/weather_cache.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"

namespace {

void require(bool ok, const char* what, std::string_view input) { fuzzRequire(ok, "weather_record_fuzz", what, input); }

constexpr const char* kLevels[] = {"w0k", "w3k", "w6k", "w9k", "w12k", "w18k", "w24k", "w30k", "w34k", "w39k"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto eol = text.find('\n');
  const std::string_view report = text.substr(0, eol);
  std::string_view winds = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);

  brenmoor::data::Row metarRow{{"station", std::string("KXYZ")},
                               {"utcMs", std::int64_t{1706173200000}},
                               {"raw", std::string(report)},
                               {"category", std::string("VFR")}};
  const auto metar = brenmoor::Metar::fromMap(metarRow);
  if (const auto wind = metar->getWind()) {
    require(wind->first >= 0 && wind->first <= 360, "a wind direction outside 0..360", text);
    require(wind->second >= 0 && wind->second <= 999, "a wind speed outside 0..999", text);
  }

  brenmoor::data::Row windsRow{{"station", std::string("OKC")}, {"utcMs", std::int64_t{1706173200000}}};
  for (const char* level : kLevels) {
    const auto blank = winds.find(' ');
    windsRow[level] = std::string(winds.substr(0, blank));
    winds = blank == std::string_view::npos ? std::string_view() : winds.substr(blank + 1);
  }
  for (double altitude : {-100.0, 0.0, 4500.0, 18000.0, 36000.0, 45000.0}) {
    auto aloft = brenmoor::WindsAloft::fromMap(windsRow);
    const auto [direction, speed] = aloft->getWindAtAltitude(altitude, 1.0);
    require(direction.has_value() == speed.has_value(), "a wind with only one part", text);
    if (direction) {
      require(std::isfinite(*direction) && std::isfinite(*speed), "a wind that is not finite", text);
    }
  }
  return 0;
}

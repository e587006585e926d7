// Fuzz harness: the data service's other weather downloads: a winds-aloft bulletin through its reader
// and every record's wind at the levels and between them, and a pilot-report and an advisory file
// (the input packed as gzip first) through their readers and the advisory outline reader. A wind's
// direction lies in [0, 360) and its speed is never below 0; outline points are finite.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "brenmoor/weather/airep_cache.h"
#include "brenmoor/weather/airsigmet_cache.h"
#include "brenmoor/weather/winds_aloft.h"
#include "brenmoor/weather/winds_cache.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"
#include "platform/http/testing/gzip_file.h"

namespace {

void require(bool ok, const char* what, std::string_view input) { fuzzRequire(ok, "weather_bulletins_fuzz", what, input); }

constexpr std::int64_t kNowMs = 1706173200000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  try {
    const auto records = brenmoor::WindsCache::readBulletin(text, kNowMs, [](const brenmoor::Coordinate&) {
      return std::string("2710");
    });
    for (const auto& r : records) {
      for (const double feet : {-100.0, 0.0, 1500.0, 3000.0, 20000.0, 34000.0, 39000.0, 45000.0}) {
        const auto [direction, speed] = r.getWindAtAltitude(feet, 1.0);
        if (direction) require(*direction >= 0 && *direction < 360, "a wind direction outside [0, 360)", text);
        if (speed) require(*speed >= 0 && std::isfinite(*speed), "a wind speed below 0", text);
      }
      (void)r.toList(1.0);
    }
  } catch (const std::runtime_error&) {
    // Malformed UTF-8: the reader's stated refusal.
  }

  if (const auto outline = brenmoor::AirSigmetCache::readOutline(text)) {
    for (const auto& c : *outline) require(std::isfinite(c.latitude) && std::isfinite(c.longitude), "an outline point that is not finite", text);
  }
  const std::string packed = platform::http::testing::packGzip(text);
  for (const auto& a : brenmoor::AirSigmetCache::readFile(packed, kNowMs)) {
    for (const auto& c : a.polygon) require(std::isfinite(c.latitude) && std::isfinite(c.longitude), "an advisory point that is not finite", text);
  }
  for (const auto& p : brenmoor::AirepCache::readFile(packed, kNowMs)) {
    require(std::isfinite(p.location.latitude) && std::isfinite(p.location.longitude), "a report position that is not finite", text);
  }
  return 0;
}

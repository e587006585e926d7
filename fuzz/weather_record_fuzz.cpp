// Fuzz harness: downloaded weather records as their rows hold them: a METAR's report text through the
// surface-wind and flight-category readers, the same text as a TAF through its segments and clock pie,
// and winds-aloft groups through the wind at an altitude. Input: the first line is the report text;
// the second holds the ten winds groups (0 to 39000 ft) separated by blanks.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <cairo.h>

#include "brenmoor/weather/metar.h"
#include "brenmoor/weather/taf.h"
#include "brenmoor/weather/time_segment_pie_chart.h"
#include "brenmoor/weather/winds_aloft.h"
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
  if (const auto direction = metar->getWindDirection()) {
    require(*direction >= 0 && *direction <= 360, "a wind direction outside 0..360", text);
    require(brenmoor::Metar::getWind(metar->raw).second.has_value(), "a wind direction without a speed", text);
  }
  const std::string category = brenmoor::Metar::getCategory(metar->raw);
  require(category == "VFR" || category == "MVFR" || category == "IFR" || category == "LIFR",
          "a category that is none of the four", text);

  // 2024-01-30, so that day groups near the month's end roll over.
  brenmoor::Taf taf("KXYZ", 1706600000000, brenmoor::Taf::breakChangeGroups(std::string(report)), {});
  taf.parseSegments(1706600000000);
  require(taf.segmentStarts.size() == taf.segmentColors.size(), "segment lists of two lengths", text);
  const brenmoor::PieChartPainter pie(taf.segmentStarts, taf.segmentColors);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  cairo_t* cr = cairo_create(surface);
  pie.paint(cr, 32, 32, 7);
  require(cairo_status(cr) == CAIRO_STATUS_SUCCESS, "the pie left its canvas in error", text);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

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

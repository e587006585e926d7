// Fuzz harness: a report's text as the weather files and FIS-B bring it: as a TAF through the change
// groups' line breaks and the flight-category segments of the clock pie (dated at a few instants, the
// month's ends among them), and as a METAR through its flight category and surface wind. Segments
// come with one colour each, a category's or the unknown one.

#include <cstdint>
#include <string>
#include <string_view>

#include "brenmoor/weather/metar.h"
#include "brenmoor/weather/taf.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"

namespace {

void require(bool ok, const char* what, std::string_view input) { fuzzRequire(ok, "weather_text_fuzz", what, input); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::string broken = brenmoor::Taf::breakChangeGroups(text);
  require(broken.size() <= text.size(), "line breaks that lengthen the text", text);
  // 2024-01-25 09:00, 2024-02-29 23:59 and 2024-12-31 23:30 UTC.
  for (const std::int64_t nowMs : {1706173200000LL, 1709251140000LL, 1735687800000LL}) {
    const brenmoor::Taf taf("KXYZ", nowMs + 3600000, broken, {});
    taf.parseSegments(nowMs);
    require(taf.parsed, "segments not marked as worked out", text);
    require(taf.segmentStarts.size() == taf.segmentColors.size(), "segment starts and colours that differ in count", text);
    for (const std::uint32_t colour : taf.segmentColors) {
      require(colour == brenmoor::Taf::kVfrColor || colour == brenmoor::Taf::kMvfrColor ||
                  colour == brenmoor::Taf::kIfrColor || colour == brenmoor::Taf::kLifrColor ||
                  colour == brenmoor::Taf::kUnknownColor || colour == brenmoor::Taf::kNoSegmentColor,
              "a segment colour that is no category's", text);
    }
  }

  const std::string category = brenmoor::Metar::getCategory(text);
  require(category == "VFR" || category == "MVFR" || category == "IFR" || category == "LIFR",
          "a category that is none of the four", text);
  (void)brenmoor::Metar::getWind(text);
  return 0;
}

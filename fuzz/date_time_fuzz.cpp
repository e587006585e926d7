// Fuzz harness: date texts from outside (service replies, stored texts, the chart cycle range) through
// the ISO 8601 reader and the pattern reader, and the written form of each instant read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"
#include "platform/time/date_time.h"

namespace {

void require(bool ok, const char* what, std::string_view input) { fuzzRequire(ok, "date_time_fuzz", what, input); }

// The patterns the program reads dates with, and a few more of the same letters.
constexpr std::string_view kPatterns[] = {"MM/dd/yyyy", "yyyy-MM-dd HH:mm:ss.SSS", "d.M.y H:m:s", "'Cycle' yyyyMMdd'T'HHmm",
                                          "yyyy''MM"};

bool inSupportedYears(const platform::DateTime& t) { return t.year() >= 1 && t.year() <= 9999; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (bool local : {false, true}) {
    const auto t = platform::parseIso8601(text, local);
    if (!t) continue;
    (void)platform::toDisplayText(*t);
    if (t->isUtc() && inSupportedYears(*t)) {
      // A UTC value's text names its zone, so it reads back to the same instant.
      const auto back = platform::parseIso8601(platform::toIso8601(*t), false);
      require(back && *back == *t, "toIso8601 does not read back", text);
    }
  }

  for (std::string_view pattern : kPatterns) {
    for (bool local : {false, true}) {
      const auto t = platform::parseDateTime(text, pattern, local);
      if (!t) continue;
      require(inSupportedYears(*t) || local, "a UTC date outside years 1..9999", text);
      if (!local && inSupportedYears(*t) && pattern == "yyyy-MM-dd HH:mm:ss.SSS") {
        const auto back = platform::parseDateTime(platform::formatDateTime(*t, pattern), pattern, false);
        require(back && *back == *t, "formatDateTime does not read back", text);
      }
      (void)platform::formatDateTime(*t, "EEEE, MMMM d yyyy h:mm a ZZZZZ D");
    }
  }
  return 0;
}

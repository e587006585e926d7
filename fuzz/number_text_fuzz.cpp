// Fuzz harness: number texts as settings values, JSON reals and comment parts carry them, through the
// strict parsers; the written form of every parsed or raw number back through them; and outside
// text through the UTF-8 repair and counting helpers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"

namespace {

void require(bool ok, const char* what, std::string_view input) { fuzzRequire(ok, "number_text_fuzz", what, input); }

bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// The stored form of a number reads back to exactly that number.
void roundTrip(double v, int decimals, std::string_view input) {
  const std::string text = platform::text::doubleToText(v);
  const auto back = platform::text::parseDouble(text, /*allowSpecial=*/true);
  require(back && sameDouble(*back, v), "doubleToText does not read back", input);
  const std::string fixed = platform::text::toFixed(v, decimals);
  require(!fixed.empty(), "toFixed gave no text", input);
  if (std::isfinite(v)) {
    require(platform::text::parseDouble(fixed).has_value(), "toFixed text is not a number", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int decimals = static_cast<int>(size % 25) - 2;

  for (bool special : {false, true}) {
    if (auto v = platform::text::parseDouble(text, special)) {
      require(special || std::isfinite(*v), "a non-finite value without allowSpecial", text);
      roundTrip(*v, decimals, text);
    }
  }
  if (auto i = platform::text::parseInt(text)) {
    require(platform::text::parseInt(platform::text::intToText(*i)) == i, "intToText does not read back", text);
  }

  // The first eight bytes as a double and as a whole number: every bit pattern has a text form.
  if (size >= 8) {
    double d;
    std::int64_t n;
    std::memcpy(&d, data, sizeof d);
    std::memcpy(&n, data, sizeof n);
    roundTrip(d, decimals, text);
    require(platform::text::parseInt(platform::text::intToText(n)) == n, "intToText of raw bits", text);
  }

  const std::string repaired = platform::text::makeValidUtf8(text);
  require(platform::text::isValidUtf8(repaired), "makeValidUtf8 left invalid text", text);
  if (platform::text::isValidUtf8(text)) require(repaired == text, "makeValidUtf8 changed valid text", text);
  require(platform::text::codePointCount(repaired) == platform::text::codePointCount(text),
          "repair changed the code point count", text);
  const std::size_t n = size % 9;
  const std::string cut = platform::text::cutCodePoints(repaired, n);
  require(repaired.compare(0, cut.size(), cut) == 0, "cutCodePoints is not a prefix", text);
  require(platform::text::codePointCount(cut) == std::min(n, platform::text::codePointCount(repaired)),
          "cutCodePoints kept the wrong count", text);
  require(platform::text::isValidUtf8(platform::text::latin1ToUtf8(text)), "latin1ToUtf8 gave invalid text", text);
  return 0;
}

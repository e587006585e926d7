// Fuzz harness: a NOTAM search answer through the report reader. The report is valid UTF-8 without
// carriage returns, made of pieces that each end in two line feeds (or empty).
#include <cstdint>
#include <string>
#include <string_view>

#include "brenmoor/weather/notam_cache.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"
#include "platform/text/utf8.h"

namespace {

void require(bool ok, const char* what, std::string_view input) { fuzzRequire(ok, "notam_page_fuzz", what, input); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto report = brenmoor::NotamCache::readPage(body);
  if (!report) return 0;
  const std::string_view text = *report;
  require(platform::text::isValidUtf8(text), "a report that is not UTF-8", body);
  require(text.find('\r') == std::string_view::npos, "a carriage return in the report", body);
  require(text.empty() || text.ends_with("\n\n"), "a report piece without its two line feeds", body);
  return 0;
}

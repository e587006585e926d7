// Fuzz harness: the data service's weather files. The input is packed as a gzip file and read as a
// METAR file and as a TAF file; the same bytes are also offered to the gzip unpacker as they are.
#include <cstdint>
#include <string>
#include <string_view>

#include "brenmoor/weather/metar_cache.h"
#include "brenmoor/weather/taf_cache.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"
#include "platform/http/gzip_body.h"
#include "platform/http/testing/gzip_file.h"
#include "platform/text/csv.h"
#include "platform/text/utf8.h"

namespace {

void require(bool ok, const char* what, std::string_view input) { fuzzRequire(ok, "weather_file_fuzz", what, input); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  try {
    const std::string unpacked = platform::http::unpackGzip(text, 1 << 20);
    require(unpacked.size() <= (1 << 20), "unpacked beyond the limit", text);
  } catch (const platform::http::GzipError& e) {
    // Not gzip data, damaged or too large: the answer for most inputs, always with its reason.
    require(std::string_view(e.what()).size() > 0, "a gzip refusal without a reason", text);
  }

  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  const auto rows = platform::text::readCsv(text);
  require(rows.size() <= lines, "more rows than lines", text);

  const std::string packed = platform::http::testing::packGzip(text);
  const auto metars = brenmoor::MetarCache::readFile(packed, 1706173200000);
  const auto tafs = brenmoor::TafCache::readFile(packed, 1706173200000);
  require(metars.size() <= rows.size() && tafs.size() <= rows.size(), "more records than rows", text);
  for (const auto& m : metars) {
    require(platform::text::isValidUtf8(m.raw) && platform::text::isValidUtf8(m.station), "a text that is not UTF-8",
            text);
    require(m.expiresMs == 1706173200000 + 600000, "an observation that does not expire in ten minutes", text);
  }
  for (const auto& t : tafs) {
    require(t.raw.find(" FM") == std::string::npos && t.raw.find(" TEMPO") == std::string::npos,
            "a change group left on the line before", text);
  }
  return 0;
}

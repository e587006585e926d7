// Fuzz harness: the restriction service's pages: the input as a list page through the link reader,
// then as a detail's XML through the area reader. Checks that links are whole and distinct, and that
// every record has an outline, a label point inside it and its detail's key.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "brenmoor/weather/tfr_cache.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"
#include "platform/text/utf8.h"

namespace {

void require(bool ok, const char* what, std::string_view input) { fuzzRequire(ok, "tfr_page_fuzz", what, input); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool utf8 = platform::text::isValidUtf8(text);
  try {
    const auto links = brenmoor::TfrCache::readListPage(text);
    std::set<std::string> seen;
    for (const auto& link : links) {
      require(link.starts_with("save_pages/detail_") && link.ends_with("html"), "a link cut wrong", text);
      require(text.find(link) != std::string_view::npos, "a link the page does not hold", text);
      require(seen.insert(link).second, "a link given twice", text);
    }
    const auto tfrs = brenmoor::TfrCache::readDetail(text, "d", 600000);
    std::set<std::string> keys;
    for (const auto& t : tfrs) {
      require(!t.shape.empty(), "a restriction without an outline", text);
      require(t.labelCoordinate >= 0 && t.labelCoordinate < static_cast<std::int64_t>(t.shape.size()),
              "a label point outside the outline", text);
      require(t.station.starts_with("d@"), "a key without its detail", text);
      require(keys.insert(t.station).second, "two records under one key", text);
      require(t.expiresMs == 600000, "a record with another expiry", text);
      (void)t.toString();
      (void)brenmoor::Tfr::fromMap(t.toMap());
    }
  } catch (const brenmoor::TfrPageError&) {
    require(!utf8, "a UTF-8 page refused", text);
    return 0;
  }
  require(utf8, "a page that is not UTF-8 read", text);
  return 0;
}

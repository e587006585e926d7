// Fuzz harness: an uplink's application data through the walk over its information frames and every
// product kind the program reads (DLAC text, NEXRAD blocks, NOTAM and advisory graphics), and the
// DLAC text decoder over the bytes themselves. A NEXRAD run-length block has its 128 cells, each a
// level's colour; graphics points are finite and within what their reading gives.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>

#include "brenmoor/weather/dlac.h"
#include "brenmoor/weather/fisb_product.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"

namespace {

void require(bool ok, const char* what, std::string_view input) { fuzzRequire(ok, "fisb_products_fuzz", what, input); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  (void)brenmoor::Dlac::format(brenmoor::Dlac::decodeText(bytes));

  brenmoor::FisBuffer buffer(bytes, brenmoor::Coordinate{37.32, -121.76}, 1706173200000);
  buffer.makeProducts();
  for (const auto& product : buffer.products) {
    require(product != nullptr, "an empty product", input);
    if (const auto* nexrad = dynamic_cast<const brenmoor::NexradProduct*>(product.get())) {
      require(nexrad->bins.empty() || nexrad->bins.size() == brenmoor::NexradProduct::kCells,
              "a NEXRAD block of other than 128 cells", input);
      for (const std::uint32_t colour : nexrad->bins) {
        require(std::find(std::begin(brenmoor::NexradProduct::kIntensity), std::end(brenmoor::NexradProduct::kIntensity),
                          colour) != std::end(brenmoor::NexradProduct::kIntensity),
                "a NEXRAD cell of no level's colour", input);
      }
    } else if (const auto* graphics = dynamic_cast<const brenmoor::GraphicsProduct*>(product.get())) {
      for (const auto& c : graphics->graphics.coordinates) {
        // The reading's rule (above 90 less 180) leaves a latitude of up to 180 for codes no station
        // sends; nothing draws these points yet.
        require(std::isfinite(c.latitude) && std::isfinite(c.longitude) && c.latitude > -90 && c.latitude < 181 &&
                    std::fabs(c.longitude) <= 180,
                "a graphics point beyond what its reading gives", input);
      }
    }
  }
  return 0;
}

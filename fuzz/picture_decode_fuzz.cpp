// Fuzz harness: the bytes of a downloaded tile or plate through the header's size reader and the
// decoder with its size limit, as the tile providers and the plate load use them.
#include <cstdint>
#include <string_view>

#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"
#include "platform/image/picture_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::image;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const PictureSize limit{256, 256};
  const auto header = pictureSize(bytes);
  if (header) fuzzRequire(header->width >= 0 && header->height >= 0, "picture_decode_fuzz", "a negative size", bytes);
  if (const auto picture = decodePixbuf(bytes, limit)) {
    const PictureSize made{gdk_pixbuf_get_width(picture.get()), gdk_pixbuf_get_height(picture.get())};
    fuzzRequire(fits(made, limit), "picture_decode_fuzz", "a decoded picture over the limit", bytes);
  }
  return 0;
}

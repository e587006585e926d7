// Fuzz harness: a plate picture's bytes through the EXIF user-comment reader and the comment through
// the geo-reference reader, as a plate load does after the picture decodes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "brenmoor/charts/plate_loader.h"
#include "fuzz/driver/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto raw = brenmoor::PlateLoader::readUserComment(bytes);
  if (!raw) return 0;
  const std::string text = brenmoor::PlateLoader::userCommentText(*raw);
  if (text.empty()) return 0;
  if (const auto g = brenmoor::PlateLoader::parseGeoReference(text)) {
    bool ok = g->size() == 4 || g->size() == 6;
    for (double v : *g) ok = ok && std::isfinite(v);
    if (!ok) {
      std::fprintf(stderr, "plate_picture_fuzz: an unusable geo-reference for input of %zu bytes\n", size);
      std::abort();
    }
  }
  return 0;
}

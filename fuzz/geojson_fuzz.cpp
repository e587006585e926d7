// Fuzz harness: a user's GeoJSON file through the layer parser, and picture comment text through the
// plate geo-reference reader.
#include <cstdint>
#include <string>

#include "brenmoor/geo/geojson_parser.h"
#include "brenmoor/charts/plate_loader.h"
#include "fuzz/driver/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  brenmoor::GeoJsonParser layer;
  auto parsed = layer.parse(text);  // runs to its end without waiting
  (void)parsed.failed();
  for (const auto& p : layer.polygons) (void)p.label.size();

  const std::string comment = brenmoor::PlateLoader::userCommentText(text);
  (void)brenmoor::PlateLoader::parseGeoReference(comment);
  return 0;
}

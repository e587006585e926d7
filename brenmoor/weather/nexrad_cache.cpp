#include "brenmoor/weather/nexrad_cache.h"

namespace brenmoor {

std::pair<Coordinate, Coordinate> NexradImage::getBounds() const {
  return {topLeft, Coordinate{topLeft.latitude - heightScale * 4 / 60, topLeft.longitude + widthScale * 32 / 60}};
}

void NexradCache::putUplink(const UplinkMessage& /*uplink*/) {
  // The NEXRAD blocks of the uplink's FIS-B products are decoded by the FIS-B product reader.
}

void NexradCache::putImage(NexradImage image, bool conus) {
  auto& images = conus ? conus_ : national_;
  const std::int64_t block = image.block;
  images[block] = std::move(image);
}

std::vector<NexradImage> NexradCache::fresh(std::map<std::int64_t, NexradImage>& images) {
  std::vector<NexradImage> out;
  const std::int64_t now = clock_.nowMs();
  for (auto& [block, image] : images) {
    if (now - image.receivedMs >= kMaxAgeMs) image.pngBytes.reset();
    if (image.pngBytes) out.push_back(image);
  }
  return out;
}

std::vector<NexradImage> NexradCache::getNexrad() { return fresh(national_); }
std::vector<NexradImage> NexradCache::getNexradConus() { return fresh(conus_); }

}  // namespace brenmoor

#pragma once
// The received radar images, by block number, of the national (product 64) and regional (product 63)
// NEXRAD products. Decoding the blocks out of FIS-B uplinks comes with the FIS-B work and fills
// putUplink().
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/receive/gdl90/uplink_message.h"
#include "platform/time/clock.h"

namespace brenmoor {

struct NexradImage {
  std::int64_t block = 0;
  Coordinate topLeft;
  double widthScale = 1;
  double heightScale = 1;
  std::int64_t receivedMs = 0;
  std::optional<std::string> pngBytes;  // none when the block has no echoes

  // From the top-left corner to (lat - heightScale * 4 / 60, lon + widthScale * 32 / 60).
  std::pair<Coordinate, Coordinate> getBounds() const;
};

class NexradCache {
 public:
  // An image this old (or older) loses its picture.
  static constexpr std::int64_t kMaxAgeMs = 601000;

  explicit NexradCache(const platform::Clock& clock = platform::RealClock::instance()) : clock_(clock) {}
  NexradCache(const NexradCache&) = delete;
  NexradCache& operator=(const NexradCache&) = delete;

  void putUplink(const UplinkMessage& uplink);
  void putImage(NexradImage image, bool conus);

  std::vector<NexradImage> getNexrad();
  std::vector<NexradImage> getNexradConus();

 private:
  std::vector<NexradImage> fresh(std::map<std::int64_t, NexradImage>& images);

  const platform::Clock& clock_;
  std::map<std::int64_t, NexradImage> national_;
  std::map<std::int64_t, NexradImage> conus_;
};

}  // namespace brenmoor

#pragma once
// The received radar images: one picture per NEXRAD block, kept apart for the national (product 64)
// and the regional (product 63) products, aged out after ten minutes.
//
// Main thread only.

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "platform/time/clock.h"

namespace brenmoor {

class NexradProduct;

struct NexradImage {
  // North-west corner and base cell width (arc-minutes of longitude) of a block. Blocks below
  // 405,000 lie in rows of 450 blocks of 4' by 48'; from 405,000 on (north of 60 degrees) in rows of
  // 225 blocks of 4' by 96', each number pair naming one block.
  static std::pair<Coordinate, double> _convertBlockNumberToLatLon(std::int64_t block);

  // The image of a block's 128 cells (ARGB, row by row from the north); a picture is drawn only
  // when a cell is not 0.
  NexradImage(std::vector<std::uint32_t> bins, std::int64_t blockNumber, bool conus, std::int64_t timeMs);

  std::int64_t timeMs = 0;
  std::int64_t blockNumber = 0;
  bool conus = false;  // made from a national product
  std::vector<std::uint32_t> bins;
  double widthScale = 1;   // arc-minutes of longitude per cell
  double heightScale = 1;  // block height in units of 4 arc-minutes of latitude
  Coordinate topLeft;
  std::optional<std::string> pngBytes;  // 32 x 4 PNG; none without a visible cell or once aged out

  // From the top-left corner to (lat - heightScale * 4 / 60, lon + widthScale * 32 / 60).
  std::pair<Coordinate, Coordinate> getBounds() const;
};

class NexradCache {
 public:
  // An image this many whole seconds old or older is no longer shown and loses its picture.
  static constexpr std::int64_t kShownBelowSeconds = 601;
  // An image this many whole minutes old or older is removed at the next product of its kind.
  static constexpr std::int64_t kRemovedAtMinutes = 11;
  // The map shows the regional images below this zoom and the national ones from it on.
  static constexpr double kNationalFromZoom = 7;

  explicit NexradCache(const platform::Clock& clock = platform::RealClock::instance()) : clock_(clock) {}
  NexradCache(const NexradCache&) = delete;
  NexradCache& operator=(const NexradCache&) = delete;

  // Applies one decoded product to the images of its kind: its empty blocks are removed, its cells
  // replace the block's image, and images 11 minutes old are removed.
  void putImg(const NexradProduct& product);

  // The national images that have a picture and are younger than 601 s, in the order they came.
  std::vector<NexradImage> getNexrad();
  // The same for the regional images.
  std::vector<NexradImage> getNexradConus();
  // What the map shows at a zoom.
  std::vector<NexradImage> imagesForZoom(double zoom) {
    return zoom < kNationalFromZoom ? getNexradConus() : getNexrad();
  }

 private:
  // Images in insertion order with an index by block number.
  struct Images {
    std::list<NexradImage> order;
    std::unordered_map<std::int64_t, std::list<NexradImage>::iterator> byBlock;
    void remove(std::int64_t block);
  };
  std::vector<NexradImage> fresh(Images& images);

  const platform::Clock& clock_;
  Images national_;
  Images regional_;
};

}  // namespace brenmoor

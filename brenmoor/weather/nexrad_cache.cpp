/*
 * Keeps received radar blocks as small pictures with their place on the map. putImg removes blocks
 * reported empty, builds a NexradImage for new cells and drops old entries; the image's
 * constructor works out its corner and encodes the PNG. National and regional blocks are held
 * apart, each in a list in order of arrival with an index by block number, and the two must change
 * together.
 */
#include "brenmoor/weather/nexrad_cache.h"

#include <cairo.h>

#include <cstring>

#include "brenmoor/weather/fisb_product.h"
#include "platform/log/log.h"

namespace brenmoor {

namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 4;
constexpr std::int64_t kPolarFirstBlock = 405000;

// Cairo may hand over the PNG in several pieces, so each is appended to the string behind
// `closure`.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The cells as a 32 x 4 PNG; none when cairo cannot make one (logged).
std::optional<std::string> encodePng(const std::vector<std::uint32_t>& bins) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    platform::log::warning(std::string("radar picture: ") + cairo_status_to_string(cairo_surface_status(surface)));
    // A failed create still returns a surface object, which has to be released like any other.
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards.
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  // In bytes, and possibly more than the width needs, so rows are found by stride.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int j = 0; j < kHeight; ++j) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels + j * stride);
    for (int k = 0; k < kWidth; ++k) {
      const std::uint32_t c = bins[static_cast<std::size_t>(kWidth * j + k)];
      // cairo keeps colours premultiplied by their alpha.
      const std::uint32_t a = c >> 24;
      // Adding 127 rounds to the nearest: 200 at alpha 128 gives 25727 / 255 = 100.
      const auto premultiply = [a](std::uint32_t v) { return (v * a + 127) / 255; };
      row[k] = (a << 24) | (premultiply((c >> 16) & 0xFF) << 16) | (premultiply((c >> 8) & 0xFF) << 8) |
               premultiply(c & 0xFF);
    }
  }
  cairo_surface_mark_dirty(surface);
  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendPng, &png);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    platform::log::warning(std::string("radar picture: ") + cairo_status_to_string(status));
    return std::nullopt;
  }
  return png;
}

}  // namespace

// Below kPolarFirstBlock a row has 450 blocks, each 4 minutes high and 48 wide; row + 1 gives the
// northern edge. Block 451 is row 1, column 1: latitude 0.133, longitude 0.8.
std::pair<Coordinate, double> NexradImage::_convertBlockNumberToLatLon(std::int64_t block) {
  Coordinate corner;
  double width = 0;
  if (block < kPolarFirstBlock) {
    const std::int64_t row = block / 450, column = block % 450;
    corner.latitude = static_cast<double>(row + 1) * 4 / 60;
    corner.longitude = static_cast<double>(column) * 48 / 60;
    width = 1.5;
  } else {
    // The lower range ends at 405000 / 450 = 900 rows, or 60 degrees, where this one starts. Its
    // blocks are twice as wide and take two numbers each: 405002 gives n = 1, longitude 1.6.
    const std::int64_t n = (block - kPolarFirstBlock) / 2;
    const std::int64_t row = n / 225, column = n % 225;
    corner.latitude = static_cast<double>(row + 1) * 4 / 60 + 60;
    corner.longitude = static_cast<double>(column) * 96 / 60;
    width = 3;
  }
  // Columns count eastwards from 0 to 360 degrees: column 300 is 240, which becomes -120.
  if (corner.longitude > 180) corner.longitude -= 360;
  return {corner, width};
}

NexradImage::NexradImage(std::vector<std::uint32_t> cells, std::int64_t block, bool national, std::int64_t now)
    : timeMs(now), blockNumber(block), conus(national), bins(std::move(cells)) {
  const auto [corner, width] = _convertBlockNumberToLatLon(block);
  topLeft = corner;
  widthScale = national ? width * 5 : width;
  heightScale = national ? 5 : 1;
  // encodePng indexes the cells without a check, so a short vector must stop here; the image then
  // has no picture.
  if (bins.size() < NexradProduct::kCells) return;
  bool visible = false;
  for (std::size_t i = 0; i < NexradProduct::kCells; ++i) visible = visible || bins[i] != 0;
  if (visible) pngBytes = encodePng(bins);
}

std::pair<Coordinate, Coordinate> NexradImage::getBounds() const {
  return {topLeft, Coordinate{topLeft.latitude - heightScale * 4 / 60, topLeft.longitude + widthScale * 32 / 60}};
}

void NexradCache::Images::remove(std::int64_t block) {
  const auto it = byBlock.find(block);
  if (it == byBlock.end()) return;
  // The list entry goes first because its iterator is stored in the index entry erased next.
  order.erase(it->second);
  byBlock.erase(it);
}

void NexradCache::putImg(const NexradProduct& product) {
  Images& images = product.national() ? national_ : regional_;
  for (const std::int64_t block : product.emptyBlocks) images.remove(block);
  const std::int64_t now = clock_.nowMs();
  if (!product.bins.empty()) {
    // Without this a repeated block would stay in the list twice, the older one no longer
    // reachable through the index.
    images.remove(product.blockNumber);
    images.order.emplace_back(product.bins, product.blockNumber, product.national(), now);
    images.byBlock[product.blockNumber] = std::prev(images.order.end());
  }
  for (auto it = images.order.begin(); it != images.order.end();) {
    if ((now - it->timeMs) / 60000 >= kRemovedAtMinutes) {
      // Must come before the list erase, which destroys the image holding the number.
      images.byBlock.erase(it->blockNumber);
      it = images.order.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<NexradImage> NexradCache::fresh(Images& images) {
  std::vector<NexradImage> out;
  const std::int64_t now = clock_.nowMs();
  for (auto& image : images.order) {
    if ((now - image.timeMs) / 1000 >= kShownBelowSeconds) {
      // Frees only the picture; the entry itself stays until putImg replaces or removes it.
      image.pngBytes.reset();
      continue;
    }
    if (image.pngBytes) out.push_back(image);
  }
  return out;
}

std::vector<NexradImage> NexradCache::getNexrad() { return fresh(national_); }
std::vector<NexradImage> NexradCache::getNexradConus() { return fresh(regional_); }

}  // namespace brenmoor

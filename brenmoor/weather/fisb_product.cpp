/*
 * Takes the application data of one uplink apart into parsed products. FisBuffer::makeProducts
 * cuts out each frame, ProductFactory::buildProduct reads the bit-packed header through
 * BitInputStream and picks the class by product id, and that class's parse decodes a copy of the
 * remaining bytes. Errors travel as exceptions up to makeProducts, which counts them and goes on
 * with the next frame. Products of a kind not read here come back as null and do not count as
 * failures.
 */
#include "brenmoor/weather/fisb_product.h"

#include <stdexcept>

#include "brenmoor/weather/dlac.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

// Bit 0 of the stream is the 0x80 bit of the first byte. The position moves only after a
// successful read.
int BitInputStream::readBit() {
  const std::size_t byte = bitsRead_ / 8;
  if (byte >= bytes_.size()) throw std::out_of_range("FIS-B product header is cut short");
  const int bit = (bytes_[byte] >> (7 - bitsRead_ % 8)) & 1;
  ++bitsRead_;
  return bit;
}

// The first bit read ends up highest. The result holds 32 bits, so a larger n would lose the first
// ones.
std::uint32_t BitInputStream::getBits(int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | static_cast<std::uint32_t>(readBit());
  return v;
}

void TextualWeatherProduct::parse() { text = Dlac::format(Dlac::decodeText(data)); }

// Both output lists are cleared first, so after a successful parse only the one that matches the
// block kind is filled.
void NexradProduct::parse() {
  if (data.size() < 3) throw std::out_of_range("NEXRAD block is cut short");
  blockNumber = (static_cast<std::int64_t>(data[0] & 0x0F) << 16) | (static_cast<std::int64_t>(data[1]) << 8) | data[2];
  bins.clear();
  emptyBlocks.clear();
  if (data[0] & 0x80) {
    // Cells that the runs do not reach keep the colour of level 0.
    bins.assign(kCells, kIntensity[0]);
    std::size_t filled = 0;
    for (std::size_t at = 3; at < data.size(); ++at) {
      // The byte 0x3A is a run of 7 + 1 = 8 cells of level 2.
      const std::size_t run = static_cast<std::size_t>(data[at] >> 3) + 1;
      if (filled + run > kCells) {
        // The partly filled cells are dropped so that a failed block does not look like a decoded
        // one.
        bins.clear();
        throw std::out_of_range("NEXRAD block " + platform::text::intToText(blockNumber) + " runs past 128 cells");
      }
      for (std::size_t k = 0; k < run; ++k) bins[filled++] = kIntensity[data[at] & 0x07];
    }
    return;
  }
  // The block named in the header is itself reported empty, even when no list follows.
  emptyBlocks.push_back(blockNumber);
  if (data.size() < 4) return;
  const std::uint8_t first = data[3];
  for (int k = 0; k < 4; ++k) {
    if (first & (0x10 << k)) emptyBlocks.push_back(blockNumber + k + 1);
  }
  // The count includes the byte at 3 that holds it, so 0 and 1 both mean no further bytes.
  const std::size_t count = first & 0x0F;
  for (std::size_t i = 1; i < count; ++i) {
    if (3 + i >= data.size()) throw std::out_of_range("NEXRAD empty-block list is cut short");
    const std::uint8_t bits = data[3 + i];
    for (int k = 0; k < 8; ++k) {
      // The numbers go on where the first byte stopped at + 4: with i = 1 the bits stand for + 5
      // to + 12, with i = 2 for + 13 to + 20.
      if (bits & (1 << k)) emptyBlocks.push_back(blockNumber + 8 * static_cast<std::int64_t>(i) + k - 3);
    }
  }
}

// A raw coarse longitude of 400000 is 274.8 degrees, which becomes -85.2.
Coordinate FisGraphics::_parseLatLon(std::uint32_t a, std::uint32_t b, bool fine) {
  const double scale = fine ? 0.001373 : 6.87e-4;
  double latitude = a * scale, longitude = b * scale;
  if (latitude > 90) latitude -= 180;
  if (longitude > 180) longitude -= 360;
  return {latitude, longitude};
}

void FisGraphics::decode(std::span<const std::uint8_t> d) {
  if (d.size() < 5 || (d[1] >> 4) != 1) return;
  const auto group = [&d](std::size_t at) {
    const auto c = Dlac::decode(d[at], d[at + 1], d[at + 2]);
    return std::string(c.begin(), c.end());
  };
  // The location is set before the format is looked at, so it stays even when the rest of the
  // record is not read.
  location = Dlac::format(group(2));
  const int format = d[0] >> 4;
  if (format == 2) {
    if (d.size() < 8) return;
    const std::size_t n = (static_cast<std::size_t>(d[6]) << 8) | d[7];
    // n below 8 would wrap around in the unsigned n - 8 of the loop below and let it run to the
    // end of the data.
    if (d.size() < n + 6 || n < 8) return;
    std::string joined;
    // With n = 14 the groups at 11 and 14 are read, since their distances 0 and 3 are below 6.
    for (std::size_t at = 11; at - 11 < n - 8 && at + 3 <= d.size(); at += 3) joined += group(at);
    text = Dlac::format(joined);
    return;
  }
  if (format != 8) return;
  const std::size_t g = 6;
  if (d.size() < g + 7) return;
  std::size_t rest = 0;
  // The flag decides both the form of the label and where the rest begins: byte 20 after a text
  // label, byte 13 after a number.
  if (d[g + 4] & 0x01) {
    if (d.size() < g + 14) return;
    label = Dlac::format(group(g + 5) + group(g + 8) + group(g + 11));
    rest = g + 14;
  } else {
    label = platform::text::intToText(d[g + 5] * 256 + d[g + 6]);
    rest = g + 7;
  }
  if (rest >= d.size()) return;
  const std::size_t o = rest + ((d[rest] & 0x40) ? 5 : 2);
  if (o + 2 > d.size()) return;
  const int dates = d[o] >> 6;
  geometry = d[o] & 0x0F;
  const std::size_t points = static_cast<std::size_t>(d[o + 1] & 0x3F) + 1;
  // The points begin after the two overlay bytes and 0, 4 or 8 bytes of dates.
  const std::size_t at = o + 2 + (dates == 0 ? 0 : dates == 3 ? 8 : 4);
  // Reads six bytes as one 48-bit number: longitude in the top 19 bits, latitude in the next 19,
  // the low 10 unused. The caller must have checked that all six bytes are there.
  const auto coarse = [&d](std::size_t p) {
    const std::uint64_t v = (static_cast<std::uint64_t>(d[p]) << 40) | (static_cast<std::uint64_t>(d[p + 1]) << 32) |
                            (static_cast<std::uint64_t>(d[p + 2]) << 24) | (static_cast<std::uint64_t>(d[p + 3]) << 16) |
                            (static_cast<std::uint64_t>(d[p + 4]) << 8) | d[p + 5];
    const auto lon = static_cast<std::uint32_t>(v >> 29) & 0x7FFFF;
    const auto lat = static_cast<std::uint32_t>(v >> 10) & 0x7FFFF;
    return _parseLatLon(lat, lon, false);
  };
  if (geometry == 3) {
    // The point count comes from the record, so the data length is checked for each point and only
    // whole points are added.
    for (std::size_t i = 0; i < points && at + 6 * (i + 1) <= d.size(); ++i) coordinates.push_back(coarse(at + 6 * i));
  } else if ((geometry == 7 || geometry == 8) && at + 14 <= d.size()) {
    // Both values have 18 bits and share the byte at + 6: its low 2 bits begin the latitude, its
    // top 6 bits end the longitude.
    const std::uint32_t lat = (static_cast<std::uint32_t>(d[at + 6] & 0x03) << 16) |
                              (static_cast<std::uint32_t>(d[at + 7]) << 8) | d[at + 8];
    const std::uint32_t lon = (static_cast<std::uint32_t>(d[at + 4] & 0x0F) << 14) |
                              (static_cast<std::uint32_t>(d[at + 5]) << 6) | (d[at + 6] >> 2);
    coordinates.push_back(_parseLatLon(lat, lon, true));
  } else if (geometry == 9 && at + 6 <= d.size()) {
    coordinates.push_back(coarse(at));
  }
}

std::unique_ptr<Product> ProductFactory::buildProduct(std::span<const std::uint8_t> frameData,
                                                      Coordinate groundStation, std::int64_t nowMs) {
  // The header has no fixed layout, so each field must be read in order even when its value is not
  // used; skipping one would shift everything after it.
  BitInputStream in(frameData);
  const bool a = in.readBit();
  const bool g = in.readBit();
  in.readBit();  // flag P
  const int id = static_cast<int>(in.getBits(11));
  if (a) in.getBits(8);
  if (g) in.getBits(20);
  const bool segmented = in.readBit();
  const std::uint32_t t = in.getBits(2);
  if (t >= 2) in.getBits(4 + 5);  // month, day
  in.getBits(5 + 6);              // hours, minutes
  if (t == 1 || t == 3) in.getBits(6);
  if (segmented) return nullptr;  // segmented products are not put together again
  // With flags A and G clear and T = 0 the header takes 28 bits and the data starts at byte 4; the
  // seconds of T = 1 make it 34 bits and move the start to byte 5.
  const std::size_t start = in.nextWholeByte();
  std::vector<std::uint8_t> data(frameData.begin() + static_cast<std::ptrdiff_t>(std::min(start, frameData.size())),
                                 frameData.end());
  std::unique_ptr<Product> product;
  switch (id) {
    case Product::kTextId:
      product = std::make_unique<TextualWeatherProduct>(id, nowMs, std::move(data), groundStation);
      break;
    case Product::kNexradRegionalId:
    case Product::kNexradNationalId:
      product = std::make_unique<NexradProduct>(id, nowMs, std::move(data), groundStation);
      break;
    case 8:
    case 11:
    case 12:
    case 13:
      product = std::make_unique<GraphicsProduct>(id, nowMs, std::move(data), groundStation);
      break;
    default:
      return nullptr;
  }
  product->parse();
  return product;
}

void FisBuffer::makeProducts() {
  std::size_t offset = 0;
  while (offset + 1 < bytes_.size()) {
    // The length has 9 bits: header bytes 0x0A 0x80 give 10 * 2 + 1 = 21 data bytes and frame type
    // 0.
    const std::size_t length = (static_cast<std::size_t>(bytes_[offset]) << 1) | (bytes_[offset + 1] >> 7);
    const int type = bytes_[offset + 1] & 0x0F;
    // A length of 0 ends the walk, so bytes of zero padding are not taken for frames.
    if (length == 0) break;
    if (offset + 2 + length > bytes_.size()) {
      platform::log::debug("FIS-B frame at " + platform::text::intToText(static_cast<std::int64_t>(offset)) +
                           " runs past the uplink; the rest is not read");
      ++failedFrames;
      break;
    }
    if (type == 0) {
      // The frame length is already known here, so a product that fails costs only itself and the
      // walk can step to the next frame.
      try {
        auto product = ProductFactory::buildProduct(bytes_.subspan(offset + 2, length), groundStation_, nowMs_);
        if (product) products.push_back(std::move(product));
      } catch (const std::exception&) {
        ++failedFrames;
        platform::log::exception("a FIS-B product left out", std::current_exception());
      }
    }
    offset += 2 + length;
  }
}

}  // namespace brenmoor

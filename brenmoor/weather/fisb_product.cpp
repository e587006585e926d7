#include "brenmoor/weather/fisb_product.h"

#include <stdexcept>

#include "brenmoor/weather/dlac.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

int BitInputStream::readBit() {
  const std::size_t byte = bitsRead_ / 8;
  if (byte >= bytes_.size()) throw std::out_of_range("FIS-B product header is cut short");
  const int bit = (bytes_[byte] >> (7 - bitsRead_ % 8)) & 1;
  ++bitsRead_;
  return bit;
}

std::uint32_t BitInputStream::getBits(int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | static_cast<std::uint32_t>(readBit());
  return v;
}

void TextualWeatherProduct::parse() { text = Dlac::format(Dlac::decodeText(data)); }

void NexradProduct::parse() {
  if (data.size() < 3) throw std::out_of_range("NEXRAD block is cut short");
  blockNumber = (static_cast<std::int64_t>(data[0] & 0x0F) << 16) | (static_cast<std::int64_t>(data[1]) << 8) | data[2];
  bins.clear();
  emptyBlocks.clear();
  if (data[0] & 0x80) {
    bins.assign(kCells, kIntensity[0]);
    std::size_t filled = 0;
    for (std::size_t at = 3; at < data.size(); ++at) {
      const std::size_t run = static_cast<std::size_t>(data[at] >> 3) + 1;
      if (filled + run > kCells) {
        bins.clear();
        throw std::out_of_range("NEXRAD block " + platform::text::intToText(blockNumber) + " runs past 128 cells");
      }
      for (std::size_t k = 0; k < run; ++k) bins[filled++] = kIntensity[data[at] & 0x07];
    }
    return;
  }
  emptyBlocks.push_back(blockNumber);
  if (data.size() < 4) return;
  const std::uint8_t first = data[3];
  for (int k = 0; k < 4; ++k) {
    if (first & (0x10 << k)) emptyBlocks.push_back(blockNumber + k + 1);
  }
  const std::size_t count = first & 0x0F;
  for (std::size_t i = 1; i < count; ++i) {
    if (3 + i >= data.size()) throw std::out_of_range("NEXRAD empty-block list is cut short");
    const std::uint8_t bits = data[3 + i];
    for (int k = 0; k < 8; ++k) {
      if (bits & (1 << k)) emptyBlocks.push_back(blockNumber + 8 * static_cast<std::int64_t>(i) + k - 3);
    }
  }
}

std::unique_ptr<Product> ProductFactory::buildProduct(std::span<const std::uint8_t> frameData,
                                                      Coordinate groundStation, std::int64_t nowMs) {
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
    default:
      return nullptr;
  }
  product->parse();
  return product;
}

void FisBuffer::makeProducts() {
  std::size_t offset = 0;
  while (offset + 1 < bytes_.size()) {
    const std::size_t length = (static_cast<std::size_t>(bytes_[offset]) << 1) | (bytes_[offset + 1] >> 7);
    const int type = bytes_[offset + 1] & 0x0F;
    if (length == 0) break;
    if (offset + 2 + length > bytes_.size()) {
      platform::log::debug("FIS-B frame at " + platform::text::intToText(static_cast<std::int64_t>(offset)) +
                           " runs past the uplink; the rest is not read");
      ++failedFrames;
      break;
    }
    if (type == 0) {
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

/*
 * Cuts frames from the front of one byte vector by moving a head index, so get copies nothing and
 * put does the actual erasing.
 */
#include "brenmoor/receive/gdl90/gdl90_buffer.h"

#include <cstring>

namespace brenmoor {

bool ReceiveBuffer::put(gdl90::Bytes bytes) {
  if (size() > kMaxHeldBytes) {
    clear();
    return false;
  }
  // Moving the held bytes to the front ends the life of any view that get returned.
  if (head_ > 0) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return true;
}

void ReceiveBuffer::clear() {
  bytes_.clear();
  head_ = 0;
}

namespace {

std::size_t find(gdl90::Bytes b, std::size_t from, std::uint8_t value) {
  if (from >= b.size()) return b.size();
  const void* p = std::memchr(b.data() + from, value, b.size() - from);
  return p ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(p) - b.data()) : b.size();
}

}  // namespace

std::optional<gdl90::Bytes> Gdl90Buffer::get() {
  const gdl90::Bytes b = held();
  std::size_t start = find(b, 0, kFlag);
  if (start == b.size()) return std::nullopt;
  while (start < b.size() && b[start] == kFlag) ++start;
  if (start == b.size()) return std::nullopt;
  const std::size_t close = find(b, start, kFlag);
  // Without a closing flag nothing is consumed, so a frame split over datagrams completes after a
  // later put.
  if (close == b.size()) return std::nullopt;
  // The closing flag stays: it opens the next frame.
  consume(close);
  return b.subspan(start, close - start);
}

}  // namespace brenmoor

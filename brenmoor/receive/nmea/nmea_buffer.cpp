/*
 * Cuts the next sentence out of the held bytes by finding its line feed first and then walking
 * back to the nearest "$".
 */
#include "brenmoor/receive/nmea/nmea_buffer.h"

#include <cstring>

namespace brenmoor {

std::optional<gdl90::Bytes> NmeaBuffer::get() {
  const gdl90::Bytes b = held();
  if (b.empty()) return std::nullopt;
  const auto* first = static_cast<const std::uint8_t*>(std::memchr(b.data(), kStart, b.size()));
  if (!first) return std::nullopt;
  const std::size_t from = static_cast<std::size_t>(first - b.data());
  const auto* lf = static_cast<const std::uint8_t*>(std::memchr(first, kLineFeed, b.size() - from));
  if (!lf) return std::nullopt;
  const std::size_t end = static_cast<std::size_t>(lf - b.data()) + 1;
  // With "$x$GPGGA,..." the walk ends at the second "$", and "$x" is removed along with the
  // sentence.
  std::size_t start = end - 1;
  while (b[start] != kStart) --start;  // stops at `from` at the latest
  consume(end);
  return b.subspan(start, end - start);
}

}  // namespace brenmoor

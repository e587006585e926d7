#pragma once
// Byte views and bounds-checked big-endian reads for the receiver's decoders. Every read names its
// offset from the start of the view and yields nullopt when any byte it needs lies past the end, so
// a short or malformed message can never be read beyond its length.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace brenmoor::gdl90 {

using Bytes = std::span<const std::uint8_t>;

inline std::optional<std::uint8_t> readU8(Bytes b, std::size_t offset) {
  if (offset >= b.size()) return std::nullopt;
  return b[offset];
}

inline std::optional<std::uint16_t> readBE16(Bytes b, std::size_t offset) {
  if (offset > b.size() || b.size() - offset < 2) return std::nullopt;
  return static_cast<std::uint16_t>((b[offset] << 8) | b[offset + 1]);
}

inline std::optional<std::uint32_t> readBE24(Bytes b, std::size_t offset) {
  if (offset > b.size() || b.size() - offset < 3) return std::nullopt;
  return (static_cast<std::uint32_t>(b[offset]) << 16) | (static_cast<std::uint32_t>(b[offset + 1]) << 8) |
         b[offset + 2];
}

// The two's complement value of the low `bits` bits of `raw` (1 to 31 bits).
constexpr std::int32_t signExtend(std::uint32_t raw, unsigned bits) {
  const std::uint32_t full = 1u << bits;
  raw &= full - 1u;
  return (raw & (full >> 1)) ? static_cast<std::int32_t>(raw) - static_cast<std::int32_t>(full)
                             : static_cast<std::int32_t>(raw);
}

}  // namespace brenmoor::gdl90

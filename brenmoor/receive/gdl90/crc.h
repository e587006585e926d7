#pragma once
// The GDL 90 frame check sequence: CRC-16 with polynomial 0x1021, most significant bit first, start
// value 0, no final XOR. It covers the message id and the payload (escapes removed); on the wire it
// follows them low byte first.

#include <array>
#include <cstddef>
#include <cstdint>

#include "brenmoor/receive/gdl90/bytes.h"

namespace brenmoor {

namespace gdl90 {

constexpr std::array<std::uint16_t, 256> makeCrcTable(std::uint16_t polynomial) {
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    auto crc = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ polynomial : (crc << 1));
    }
    t[i] = crc;
  }
  return t;
}

}  // namespace gdl90

class Crc {
 public:
  static constexpr std::uint16_t kPolynomial = 0x1021;

  // Entry i is the CRC of the single byte i.
  static constexpr std::array<std::uint16_t, 256> _crcTable = gdl90::makeCrcTable(kPolynomial);

  static constexpr std::uint16_t compute(gdl90::Bytes bytes) {
    std::uint16_t crc = 0;
    for (std::uint8_t b : bytes) {
      crc = static_cast<std::uint16_t>(_crcTable[crc >> 8] ^ (crc << 8) ^ b);
    }
    return crc;
  }

  // True when the check over the first `length` bytes equals `value`; false when there are fewer.
  static constexpr bool checkCrc(gdl90::Bytes bytes, std::size_t length, std::uint16_t value) {
    if (length > bytes.size()) return false;
    return compute(bytes.first(length)) == value;
  }
};

}  // namespace brenmoor

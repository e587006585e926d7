#pragma once
// Builds FIS-B uplinks for tests: DLAC text, product headers, information frames and the uplink
// message payload around them.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/brenmoor/receive/gdl90/frame_builder.h"

namespace brenmoor::test {

// The DLAC codes of a text: A-Z, blank to '?', line feed, record separator (30); a tab ('\t') takes
// the next byte of the text as its count.
inline std::vector<int> dlacCodes(const std::string& text) {
  std::vector<int> codes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t') {
      codes.push_back(28);
      codes.push_back(static_cast<unsigned char>(text[++i]) & 0x3F);
    } else if (c >= 'A' && c <= 'Z') {
      codes.push_back(c - 'A' + 1);
    } else if (c == '\n') {
      codes.push_back(30);
    } else if (c == 30) {
      codes.push_back(29);
    } else {
      codes.push_back(static_cast<unsigned char>(c) & 0x3F);
    }
  }
  return codes;
}

// Codes packed four to three bytes; a last part group is padded with end-of-text codes.
inline ByteVector dlacBytes(std::vector<int> codes) {
  while (codes.size() % 4 != 0) codes.push_back(0);
  ByteVector out;
  for (std::size_t i = 0; i < codes.size(); i += 4) {
    const std::uint32_t v = (static_cast<std::uint32_t>(codes[i]) << 18) | (static_cast<std::uint32_t>(codes[i + 1]) << 12) |
                            (static_cast<std::uint32_t>(codes[i + 2]) << 6) | static_cast<std::uint32_t>(codes[i + 3]);
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

inline ByteVector dlacText(const std::string& text) { return dlacBytes(dlacCodes(text)); }

// A product: header (flags clear, the id, not segmented unless asked, time option 0, 12:34) and data.
inline ByteVector fisbProduct(int id, const ByteVector& data, bool segmented = false) {
  // 3 flag bits, 11 id bits, segmentation, 2 time-option bits, 5 hour bits, 6 minute bits: 28 bits.
  const std::uint32_t bits = (static_cast<std::uint32_t>(id & 0x7FF) << 14) | ((segmented ? 1u : 0u) << 13) |
                             (12u << 6) | 34u;
  const std::uint32_t header = bits << 4;
  ByteVector out{static_cast<std::uint8_t>(header >> 24), static_cast<std::uint8_t>(header >> 16),
                 static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// An information frame of a type around its data.
inline ByteVector informationFrame(int type, const ByteVector& data) {
  ByteVector out{static_cast<std::uint8_t>(data.size() >> 1),
                 static_cast<std::uint8_t>(((data.size() & 1) << 7) | (type & 0x0F))};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The payload of an uplink message (id 7) from a ground station, with valid application data made
// of the frames, padded with zeros to the 432 bytes of an uplink.
inline ByteVector uplinkPayload(double latitude, double longitude, std::initializer_list<ByteVector> frames) {
  auto units = [](double degrees) {
    return static_cast<std::uint32_t>(std::lround((degrees < 0 ? degrees + 360 : degrees) / (180.0 / 8388608.0)));
  };
  const std::uint32_t la = units(latitude) & 0x7FFFFF, lo = units(longitude) & 0xFFFFFF;
  ByteVector p{0, 0, 0,
               static_cast<std::uint8_t>(la >> 15), static_cast<std::uint8_t>(la >> 7),
               static_cast<std::uint8_t>(((la & 0x7F) << 1) | (lo >> 23)),
               static_cast<std::uint8_t>(lo >> 15), static_cast<std::uint8_t>(lo >> 7),
               static_cast<std::uint8_t>(((lo & 0x7F) << 1) | 1), 0x20, 0};
  for (const auto& f : frames) p.insert(p.end(), f.begin(), f.end());
  if (p.size() < 3 + 432) p.resize(3 + 432, 0);
  return p;
}

// A NEXRAD run-length block's data: the flag, the block number and the run bytes.
inline ByteVector nexradRuns(std::uint32_t block, const ByteVector& runs) {
  ByteVector out{static_cast<std::uint8_t>(0x80 | ((block >> 16) & 0x0F)), static_cast<std::uint8_t>(block >> 8),
                 static_cast<std::uint8_t>(block)};
  out.insert(out.end(), runs.begin(), runs.end());
  return out;
}

// A NEXRAD empty-block list's data: the block number and the bitmap bytes from byte 3 on.
inline ByteVector nexradEmpty(std::uint32_t block, const ByteVector& bitmaps) {
  ByteVector out{static_cast<std::uint8_t>((block >> 16) & 0x0F), static_cast<std::uint8_t>(block >> 8),
                 static_cast<std::uint8_t>(block)};
  out.insert(out.end(), bitmaps.begin(), bitmaps.end());
  return out;
}

}  // namespace brenmoor::test

#pragma once
// Builds GDL 90 frames for tests: computes the check value and escapes, so a fault test is one line.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "brenmoor/receive/gdl90/crc.h"

namespace brenmoor::test {

using ByteVector = std::vector<std::uint8_t>;

// id, payload and the check value (low byte first), unescaped.
inline ByteVector frameBody(std::uint8_t id, const ByteVector& payload) {
  ByteVector b{id};
  b.insert(b.end(), payload.begin(), payload.end());
  const std::uint16_t crc = Crc::compute(b);
  b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  b.push_back(static_cast<std::uint8_t>(crc >> 8));
  return b;
}

inline ByteVector escape(const ByteVector& body) {
  ByteVector out;
  for (std::uint8_t c : body) {
    if (c == 0x7E || c == 0x7D) {
      out.push_back(0x7D);
      out.push_back(c ^ 0x20);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A whole frame on the wire: flag, escaped body, flag.
inline ByteVector frame(std::uint8_t id, const ByteVector& payload) {
  ByteVector out{0x7E};
  const ByteVector e = escape(frameBody(id, payload));
  out.insert(out.end(), e.begin(), e.end());
  out.push_back(0x7E);
  return out;
}

// The same frame with its check value broken.
inline ByteVector frameWithBadCheck(std::uint8_t id, const ByteVector& payload) {
  ByteVector body = frameBody(id, payload);
  body[body.size() - 2] ^= 0x01;
  ByteVector out{0x7E};
  const ByteVector e = escape(body);
  out.insert(out.end(), e.begin(), e.end());
  out.push_back(0x7E);
  return out;
}

inline ByteVector concat(std::initializer_list<ByteVector> parts) {
  ByteVector out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The traffic report of the public interface document's example (payload, without the id 0x14):
// address 0xAB4549, 44.90707 N, 122.99486 W, 5,000 ft, airborne, 123 kt, +64 ft/min, track 45,
// call sign "N825V".
inline ByteVector exampleTrafficPayload() {
  return {0x00, 0xAB, 0x45, 0x49, 0x1F, 0xEF, 0x15, 0xA8, 0x89, 0x78, 0x0F, 0x09, 0xA9, 0x07,
          0xB0, 0x01, 0x20, 0x01, 0x4E, 0x38, 0x32, 0x35, 0x56, 0x20, 0x20, 0x20, 0x00};
}

// The fields of an own-ship (id 10) or traffic (id 20) report, as a receiver sends them.
struct ReportFieldsSpec {
  std::uint32_t address = 0xAB4549;
  double latitude = 0;
  double longitude = 0;
  int altitudeFeet = 5000;
  bool airborne = true;
  int knots = 100;
  double track = 0;
  std::string callSign = "N825V";
};

inline ByteVector reportPayload(const ReportFieldsSpec& r) {
  auto semicircles = [](double degrees) {
    const auto v = static_cast<std::int32_t>(std::lround(degrees / (180.0 / 8388608.0)));
    return static_cast<std::uint32_t>(v) & 0xFFFFFF;
  };
  const std::uint32_t la = semicircles(r.latitude), lo = semicircles(r.longitude);
  const auto alt = static_cast<std::uint16_t>((r.altitudeFeet + 1000) / 25);
  const auto kt = static_cast<std::uint16_t>(r.knots);
  ByteVector p{0x00,
               std::uint8_t(r.address >> 16), std::uint8_t(r.address >> 8), std::uint8_t(r.address),
               std::uint8_t(la >> 16), std::uint8_t(la >> 8), std::uint8_t(la),
               std::uint8_t(lo >> 16), std::uint8_t(lo >> 8), std::uint8_t(lo),
               std::uint8_t(alt >> 4), std::uint8_t(((alt & 0xF) << 4) | (r.airborne ? 0x09 : 0x01)), 0xA9,
               std::uint8_t(kt >> 4), std::uint8_t((kt & 0xF) << 4), 0x00,
               std::uint8_t(std::lround(r.track * 256 / 360) & 0xFF), 0x01};
  std::string sign = r.callSign;
  sign.resize(8, ' ');
  p.insert(p.end(), sign.begin(), sign.end());
  p.push_back(0x00);
  return p;
}

// An own-ship report frame (id 10) of the position, the track in degrees and the ground speed in
// knots; the other fields as ReportFieldsSpec has them.
inline ByteVector ownShipReport(double lat, double lon, double track, int knots = 100) {
  ReportFieldsSpec r;
  r.latitude = lat;
  r.longitude = lon;
  r.track = track;
  r.knots = knots;
  return frame(10, reportPayload(r));
}

}  // namespace brenmoor::test

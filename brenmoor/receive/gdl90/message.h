#pragma once
// Decoded GDL 90 messages. A message is made by MessageFactory from one frame whose check value was
// right; `parse` fills it from the payload (the unescaped frame without its id byte and its two
// check bytes) and returns false when the payload is shorter than what the kind reads, in which case
// the message is dropped.

#include <cstdint>
#include <optional>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/receive/gdl90/bytes.h"
#include "platform/time/date_time.h"

namespace brenmoor {

class Message {
 public:
  // Message ids (first byte of the unescaped frame).
  static constexpr int kHeartbeatId = 0;
  static constexpr int kUplinkId = 7;
  static constexpr int kOwnShipId = 10;
  static constexpr int kOwnShipGeometricAltitudeId = 11;
  static constexpr int kTrafficReportId = 20;
  static constexpr int kAhrsId = 0x4C;

  Message(int id, platform::DateTime time) : id(id), time(time) {}
  virtual ~Message() = default;

  virtual bool parse(gdl90::Bytes payload) = 0;

  int id;
  platform::DateTime time;  // reception time, UTC
};

namespace gdl90 {

// The fields shared by the own-ship report (id 10) and the traffic report (id 20), as sent.
//
//  offset  bits  content
//   0       8    status, address type (not read)
//   1-3    24    participant address
//   4-6    24    latitude, two's complement, x 180/2^23 degrees, north positive
//   7-9    24    longitude, as latitude, east positive
//   10,11h 12    altitude: x 25 - 1000 ft; 0xFFF none
//   11l     4    miscellaneous: 0x08 airborne
//   12      8    integrity and accuracy (not read)
//   13,14h 12    horizontal velocity, knots; 0xFFF none
//   14l,15 12    vertical velocity, two's complement x 64 ft/min; 0x800..0xF00 (sign set, byte 15 zero) none
//   16      8    track, x 360/256 degrees
//   17      8    emitter category (traffic)
//   18-25  64    call sign, eight characters (traffic)
//   26      8    emergency and priority code (not read)
struct ReportFields {
  static constexpr std::uint32_t kAltitudeNone = 0xFFF;
  static constexpr std::uint32_t kHorizontalVelocityNone = 0xFFF;
  static constexpr std::uint8_t kMiscAirborne = 0x08;
  static constexpr double kLatLonScale = 180.0 / 8388608.0;  // degrees per unit, 180/2^23
  static constexpr double kAltitudeStepFeet = 25;
  static constexpr double kAltitudeOffsetFeet = -1000;
  static constexpr double kVerticalStepFpm = 64;
  static constexpr double kTrackStepDegrees = 360.0 / 256.0;
  static constexpr double kKnotsToMps = 0.514444;
  static constexpr std::size_t kOwnShipLength = 17;
  static constexpr std::size_t kTrafficLength = 26;

  std::uint32_t address = 0;
  Coordinate coordinate;
  std::optional<double> altitudeFeet;
  bool airborne = false;
  std::optional<double> speedMps;
  std::optional<double> verticalSpeedFpm;
  double track = 0;             // degrees, 0 to below 360

  // Decodes offsets 0 to 16; nullopt when the payload is shorter than 17 bytes.
  static std::optional<ReportFields> decode(Bytes payload);
};

}  // namespace gdl90
}  // namespace brenmoor

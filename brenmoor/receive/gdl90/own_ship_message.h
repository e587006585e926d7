#pragma once
// The own-ship report (id 10) and the own-ship geometric altitude (id 11). Byte table of the report:
// gdl90::ReportFields in message.h (offsets 0 to 16 are read).

#include <cstdint>
#include <optional>

#include "brenmoor/receive/gdl90/message.h"

namespace brenmoor {

class OwnShipMessage : public Message {
 public:
  static constexpr double kAltitudeNoneMeters = -305;
  static constexpr double kFeetToMeters = 0.3048;

  explicit OwnShipMessage(platform::DateTime time) : Message(kOwnShipId, time) {}
  bool parse(gdl90::Bytes payload) override;

  double altitude = kAltitudeNoneMeters;  // metres; kAltitudeNoneMeters when not sent
  Coordinate coordinate;
  std::uint32_t address = 0;  // 24 bits
  double speed = 0;           // metres per second; 0 when not sent
  std::optional<double> verticalSpeed;  // feet per minute; none when not sent
  double track = 0;           // degrees, 0 to below 360
  bool airborne = false;
};

// Recognised and carried no further: only its id and time are kept.
//  offset  bits  content
//   0-1    16    geometric altitude (not read)
//   2-3    16    vertical metrics (not read)
class OwnShipGeometricAltitudeMessage : public Message {
 public:
  static constexpr std::size_t kMinLength = 2;

  explicit OwnShipGeometricAltitudeMessage(platform::DateTime time) : Message(kOwnShipGeometricAltitudeId, time) {}
  bool parse(gdl90::Bytes payload) override { return payload.size() >= kMinLength; }
};

}  // namespace brenmoor

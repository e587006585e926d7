#pragma once
// The traffic report (id 20). Byte table: gdl90::ReportFields in message.h; offsets 0 to 25 are read
// (17 emitter category, 18-25 call sign).

#include <cstdint>
#include <optional>
#include <string>

#include "brenmoor/receive/gdl90/message.h"

namespace brenmoor {

class TrafficReportMessage : public Message {
 public:
  static constexpr std::size_t kEmitterCategoryOffset = 17;
  static constexpr std::size_t kCallSignOffset = 18;
  static constexpr std::size_t kCallSignLength = 8;

  explicit TrafficReportMessage(platform::DateTime time) : Message(kTrafficReportId, time) {}
  bool parse(gdl90::Bytes payload) override;

  std::optional<double> altitude;  // feet; none when not sent
  Coordinate coordinate;
  std::uint32_t address = 0;  // 24 bits
  double speed = 0;           // metres per second; 0 when not sent
  std::optional<double> verticalSpeed;  // feet per minute; none when not sent
  double track = 0;           // degrees, 0 to below 360
  std::string callSign;       // letters and digits only
  bool airborne = false;
  int emitterCategory = 0;  // 0 to 255
};

}  // namespace brenmoor

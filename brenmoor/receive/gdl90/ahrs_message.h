#pragma once
// The attitude and air data message (id 0x4C).
//
//  offset  bits  content
//   0       8    marker, 0x45; any other value: the message carries no values
//   1       8    sub-kind: 1 attitude and air data, 2 angle of attack; others carry no values
//   2       8    not used
//  sub-kind 2:
//   3       8    angle-of-attack ratio in hundredths; 0xFF none
//  sub-kind 1, nine 16-bit big-endian values; 0x7FFF means none:
//   3-4    16    roll, signed, 1/10 degree
//   5-6    16    pitch, signed, 1/10 degree
//   7-8    16    heading, signed, 1/10 degree
//   9-10   16    slip, signed, 1/10
//   11-12  16    turn rate, signed, 1/10 degree per second
//   13-14  16    not used
//   15-16  16    airspeed, signed, 1/10 knot
//   17-18  16    pressure altitude, unsigned, feet + 5000; 0xFFFF none
//   19-20  16    vertical speed, signed, feet per minute

#include <optional>

#include "brenmoor/receive/gdl90/message.h"
#include "brenmoor/instruments/pfd_data.h"

namespace brenmoor {

class AhrsMessage : public Message {
 public:
  static constexpr std::uint8_t kMarker = 0x45;
  static constexpr std::uint8_t kSubKindAttitude = 1;
  static constexpr std::uint8_t kSubKindAngleOfAttack = 2;
  static constexpr std::size_t kMinLength = 2;
  static constexpr std::size_t kAttitudeLength = 21;
  static constexpr std::size_t kAngleOfAttackLength = 4;
  static constexpr std::uint16_t kSignedNone = 0x7FFF;
  static constexpr std::uint16_t kPressureAltitudeNone = 0xFFFF;
  static constexpr std::uint8_t kAngleOfAttackNone = 0xFF;
  static constexpr double kPressureAltitudeOffsetFeet = -5000;

  explicit AhrsMessage(platform::DateTime time) : Message(kAhrsId, time) {}
  bool parse(gdl90::Bytes payload) override;

  // Copies the values this message carries into the record; absent ones leave it unchanged.
  void setPfd(PfdData& pfd) const;

  std::optional<double> aoa;      // ratio, 0 to 2.54
  std::optional<double> heading;  // degrees
  std::optional<double> roll;     // degrees
  std::optional<double> pitch;    // degrees
  std::optional<double> slip;
  std::optional<double> turnRate;          // degrees per second
  std::optional<double> pressureAltitude;  // feet
  std::optional<double> verticalSpeed;     // feet per minute
  std::optional<double> airspeed;          // knots
};

}  // namespace brenmoor

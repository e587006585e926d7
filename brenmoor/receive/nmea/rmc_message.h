#pragma once
// RMC, the recommended minimum sentence.
//
//  field  content                         read
//   1     UTC time of fix                 no
//   2     status, "A" valid, "V" warning  yes: anything but "A" makes the sentence carry no fix
//   3,4   latitude ddmm.mmmm, N/S         yes
//   5,6   longitude dddmm.mmmm, E/W       yes
//   7     speed over ground, knots        yes
//   8     track made good, degrees true   yes
//   9..   date, magnetic variation, mode  no

#include <string_view>

#include "brenmoor/receive/nmea/nmea_message.h"

namespace brenmoor {

struct RMCMessage : NmeaMessage {
  static constexpr std::size_t kMinFields = 9;
  static constexpr double kKnotsToMps = 0.514446;

  explicit RMCMessage(platform::DateTime time) : NmeaMessage(kRmc, time) {}
  void parse(std::string_view text);

  bool hasFix() const { return coordinateRead && statusValid; }

  Coordinate coordinate;
  int speed = 0;  // whole metres per second
  int track = 0;  // whole degrees
  bool statusValid = false;
  bool coordinateRead = false;
};

}  // namespace brenmoor

#pragma once
// GGA, the fix data sentence.
//
//  field  content                         read
//   1     UTC time of fix                 no
//   2,3   latitude ddmm.mmmm, N/S         yes
//   4,5   longitude dddmm.mmmm, E/W       yes
//   6     fix quality, 0 = no fix         yes: 0 (or not a number) makes the sentence carry no fix
//   7,8   satellites, dilution            no
//   9,10  altitude above mean sea level, unit ("M" metres, "F" feet)   yes
//   11..  geoid separation, DGPS data     no

#include <string_view>

#include "brenmoor/receive/nmea/nmea_message.h"

namespace brenmoor {

struct GGAMessage : NmeaMessage {
  static constexpr std::size_t kMinFields = 11;
  static constexpr int kAltitudeNone = -100;
  static constexpr double kFeetToMeters = 0.3048;

  explicit GGAMessage(platform::DateTime time) : NmeaMessage(kGga, time) {}
  void parse(std::string_view text);

  // True when the sentence reported a fix and its coordinate was read.
  bool hasFix() const { return coordinateRead && fixQuality > 0; }

  Coordinate coordinate;
  int altitude = kAltitudeNone;  // whole metres above mean sea level
  int fixQuality = 0;
  bool coordinateRead = false;
};

}  // namespace brenmoor

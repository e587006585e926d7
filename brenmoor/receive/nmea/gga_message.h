#pragma once
// GGA, the fix data sentence.
//
//  field  content                         read
//   1     UTC time of fix                 no
//   2,3   latitude ddmm.mmmm, N/S         yes
//   4,5   longitude dddmm.mmmm, E/W       yes
//   6     fix quality                     yes: only 1 to 5 are fixes (GPS, differential, PPS, RTK,
//                                                 float RTK); 0 is none, 6 estimated, 7 manual input and
//                                                 8 simulation are no position of the aircraft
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

  static constexpr int kFirstFixQuality = 1;
  static constexpr int kLastFixQuality = 5;

  // True when the sentence reported a measured fix and its coordinate was read.
  bool hasFix() const { return coordinateRead && fixQuality >= kFirstFixQuality && fixQuality <= kLastFixQuality; }

  Coordinate coordinate;
  int altitude = kAltitudeNone;  // whole metres above mean sea level
  int fixQuality = 0;
  bool coordinateRead = false;
};

}  // namespace brenmoor

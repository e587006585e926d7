#pragma once
// RTM, a whole fix with an identifier in one sentence.
//
//  field  content                                   read
//   1     (not used)                                no
//   2     identifier, decimal                       yes
//   3,4   latitude ddmm.mmmm, N/S                   yes
//   5,6   longitude dddmm.mmmm, E/W                 yes
//   7     altitude, metres                          yes
//   8     track, degrees                            yes
//   9     speed, in the user's speed unit           yes

#include <string_view>

#include "brenmoor/receive/nmea/nmea_message.h"

namespace brenmoor {

struct RTMMessage : NmeaMessage {
  static constexpr std::size_t kMinFields = 10;
  static constexpr int kAltitudeNone = -100;

  explicit RTMMessage(platform::DateTime time) : NmeaMessage(kRtm, time) {}
  // `speedToMps` converts the sentence's speed (the user's speed unit) to metres per second.
  void parse(std::string_view text, double speedToMps);

  bool hasFix() const { return coordinateRead; }

  int id = 0;
  Coordinate coordinate;
  int altitude = kAltitudeNone;  // whole metres
  int speed = 0;                 // whole metres per second
  int track = 0;                 // whole degrees
  bool coordinateRead = false;
};

}  // namespace brenmoor

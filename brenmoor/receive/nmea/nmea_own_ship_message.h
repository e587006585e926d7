#pragma once
// One own-ship fix from NMEA: merged from the newest GGA and RMC, or taken from one RTM.

#include <optional>

#include "brenmoor/receive/nmea/gga_message.h"
#include "brenmoor/receive/nmea/nmea_message.h"
#include "brenmoor/receive/nmea/rmc_message.h"
#include "brenmoor/receive/nmea/rtm_message.h"

namespace brenmoor {

struct NmeaOwnShipMessage : NmeaMessage {
  static constexpr double kAltitudeNone = -100;

  explicit NmeaOwnShipMessage(platform::DateTime time) : NmeaMessage(kOwnShip, time) {}

  // Coordinate from the newer of the two (the GGA's only when it was made at least 1 ms after the
  // RMC), altitude from the GGA, speed and track from the RMC; either may be absent. The records are
  // merged whatever their age. The fix takes the time of the newer record.
  static NmeaOwnShipMessage fromGgaRmc(const GGAMessage* gga, const RMCMessage* rmc);
  static NmeaOwnShipMessage fromRtm(const RTMMessage& rtm);

  double altitude = kAltitudeNone;  // metres
  Coordinate coordinate;
  int id = 0;        // the RTM identifier; 0 for merged GGA and RMC
  double speed = 0;  // metres per second
  double track = 0;  // degrees
};

}  // namespace brenmoor

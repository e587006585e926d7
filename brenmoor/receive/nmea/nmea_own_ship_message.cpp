/*
 * Builds an own-ship fix either by merging GGA and RMC records or from one RTM. The merge writes
 * the RMC's values first, then lets the GGA add the altitude and perhaps replace the coordinate.
 */
#include "brenmoor/receive/nmea/nmea_own_ship_message.h"

namespace brenmoor {

NmeaOwnShipMessage NmeaOwnShipMessage::fromGgaRmc(const GGAMessage* gga, const RMCMessage* rmc) {
  platform::DateTime time;
  if (gga && rmc) {
    time = gga->time.ms() > rmc->time.ms() ? gga->time : rmc->time;
  } else if (gga) {
    time = gga->time;
  } else if (rmc) {
    time = rmc->time;
  }
  NmeaOwnShipMessage fix(time);
  if (rmc) {
    fix.coordinate = rmc->coordinate;
    fix.speed = rmc->speed;
    fix.track = rmc->track;
  }
  if (gga) {
    fix.altitude = gga->altitude;
    // Equal times keep the RMC's coordinate; a GGA without an RMC supplies its own.
    if (!rmc || gga->time.ms() - rmc->time.ms() > 0) fix.coordinate = gga->coordinate;
  }
  return fix;
}

NmeaOwnShipMessage NmeaOwnShipMessage::fromRtm(const RTMMessage& rtm) {
  NmeaOwnShipMessage fix(rtm.time);
  fix.coordinate = rtm.coordinate;
  fix.altitude = rtm.altitude;
  fix.speed = rtm.speed;
  fix.track = rtm.track;
  fix.id = rtm.id;
  return fix;
}

}  // namespace brenmoor

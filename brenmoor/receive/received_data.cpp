/*
 * Turns each receiver datagram into calls on the sink. dispatchReceivedData() puts the bytes into
 * both buffers, then routes the GDL 90 frames before any NMEA sentence. routeFrame() picks the
 * sink method by message id, while routeSentence() yields own-ship fixes only, built by a factory
 * that lives as long as the dispatcher.
 */
#include "brenmoor/receive/received_data.h"

#include "brenmoor/receive/gdl90/ahrs_message.h"
#include "brenmoor/receive/gdl90/message_factory.h"
#include "brenmoor/receive/gdl90/own_ship_message.h"
#include "brenmoor/receive/gdl90/traffic_report_message.h"
#include "brenmoor/receive/gdl90/uplink_message.h"

namespace brenmoor {

namespace {

// Altitude, heading and speed are all doubles, so swapped arguments would still compile. Both
// callers pass the track as the heading.
GeoPosition makePosition(Coordinate c, double altitude, double heading, double speed, std::int64_t nowMs) {
  GeoPosition p;
  p.latitude = c.latitude;
  p.longitude = c.longitude;
  p.timestamp = Timestamp{nowMs, true};
  p.altitude = altitude;
  p.heading = heading;
  p.speed = speed;
  return p;
}

}  // namespace

ReceivedDataDispatcher::ReceivedDataDispatcher(ReceivedDataSink& sink, const platform::Clock& clock,
                                               SpeedToMps speedToMps)
    : sink_(sink), clock_(clock), speedToMps_(std::move(speedToMps)) {}

void ReceivedDataDispatcher::dispatchReceivedData(gdl90::Bytes datagram) {
  gdl90Buffer_.put(datagram);
  nmeaBuffer_.put(datagram);
  // Read once, so everything routed during this call carries the same reception time.
  const std::int64_t nowMs = clock_.nowMs();
  while (auto frame = gdl90Buffer_.get()) routeFrame(*frame, nowMs);
  if (nmeaBuffer_.empty()) return;
  // Asked anew on each call that gets here, so the factor is not cached between datagrams.
  const double speedToMps = speedToMps_ ? speedToMps_() : kMaritimeSpeedToMps;
  while (auto sentence = nmeaBuffer_.get()) routeSentence(*sentence, nowMs, speedToMps);
}

void ReceivedDataDispatcher::routeFrame(gdl90::Bytes frame, std::int64_t nowMs) {
  auto message = MessageFactory::buildMessage(frame, nowMs);
  if (!message) return;
  switch (message->id) {
    case Message::kOwnShipId: {
      const auto& m = static_cast<const OwnShipMessage&>(*message);
      // A receiver without a position of its own reports exactly 0, 0; that is no fix.
      if (m.coordinate == Coordinate{}) return;
      OwnShipFix fix;
      fix.address = m.address;
      fix.verticalSpeed = m.verticalSpeed;
      fix.airborne = m.airborne;
      fix.position = makePosition(m.coordinate, m.altitude, m.track, m.speed, nowMs);
      fix.nowMs = nowMs;
      sink_.putOwnShip(fix);
      return;
    }
    case Message::kTrafficReportId:
      // release() gives up ownership, so the sink's pointer is the only owner; the id has already
      // settled the cast.
      sink_.putTraffic(std::unique_ptr<TrafficReportMessage>(static_cast<TrafficReportMessage*>(message.release())));
      return;
    case Message::kAhrsId:
      // The message dies when this method returns, so a sink must copy what it wants to keep.
      sink_.putAttitude(static_cast<const AhrsMessage&>(*message));
      return;
    case Message::kUplinkId: {
      const auto& m = static_cast<const UplinkMessage&>(*message);
      if (m.applicationDataValid) sink_.putUplink(m);
      return;
    }
    default:
      return;
  }
}

void ReceivedDataDispatcher::routeSentence(gdl90::Bytes sentence, std::int64_t nowMs, double speedToMps) {
  const auto fix = nmeaFactory_.buildMessage(sentence, nowMs, speedToMps);
  if (!fix) return;
  OwnShipFix out;
  out.address = fix->id;
  out.verticalSpeed = 0.0;
  // Strictly above: 100 m counts as on the ground, 101 m as airborne, and a fix left at -100 for
  // want of an altitude as on the ground.
  out.airborne = fix->altitude > kNmeaAirborneAboveMeters;
  out.position = makePosition(fix->coordinate, fix->altitude, fix->track, fix->speed, nowMs);
  out.nowMs = nowMs;
  sink_.putOwnShip(out);
}

}  // namespace brenmoor

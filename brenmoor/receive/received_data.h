#pragma once
// The datagram handler: every datagram from the receiver feeds both the GDL 90 and the NMEA byte
// buffer; the frames and sentences cut from them are decoded and routed to a ReceivedDataSink.
//
// Main thread only: one call per datagram, in arrival order, each run to its end.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "brenmoor/receive/gdl90/bytes.h"
#include "brenmoor/receive/gdl90/gdl90_buffer.h"
#include "brenmoor/geo/geo_position.h"
#include "brenmoor/receive/nmea/nmea_buffer.h"
#include "brenmoor/receive/nmea/nmea_message_factory.h"
#include "platform/time/clock.h"

namespace brenmoor {

class AhrsMessage;
class TrafficReportMessage;
class UplinkMessage;

// An own-ship fix from an outside receiver (a GDL 90 own-ship report or an NMEA fix), with what is
// stored beside the position.
struct OwnShipFix {
  std::int64_t address = 0;  // 24-bit own-ship address, or the NMEA identifier (0 when merged)
  std::optional<double> verticalSpeed;  // feet per minute; none when the report carried none
  bool airborne = false;
  GeoPosition position;    // time stamp = nowMs, UTC; accuracies 0; not simulated
  std::int64_t nowMs = 0;  // reception time, milliseconds since the epoch
};

// Where decoded messages go. Called synchronously from dispatchReceivedData.
class ReceivedDataSink {
 public:
  virtual ~ReceivedDataSink() = default;
  // Stamp the last-position and last-outside-fix times, push the position, store address, vertical
  // speed and air/ground state, and hand the position to the track recorder.
  virtual void putOwnShip(const OwnShipFix& fix) = 0;
  // Into the traffic table, which keeps the report objects it accepts.
  virtual void putTraffic(std::unique_ptr<TrafficReportMessage> report) = 0;
  // Into the flight-display record (AhrsMessage::setPfd).
  virtual void putAttitude(const AhrsMessage& attitude) = 0;
  // An uplink whose application data is valid: its FIS-B products, NEXRAD images among them.
  virtual void putUplink(const UplinkMessage& uplink) = 0;
};

class ReceivedDataDispatcher {
 public:
  // Speed-to-metres-per-second factor of the user's unit system, for RTM sentences.
  using SpeedToMps = std::function<double()>;
  static constexpr double kMaritimeSpeedToMps = 0.514446;
  // An NMEA fix counts as airborne above this altitude.
  static constexpr double kNmeaAirborneAboveMeters = 100;

  ReceivedDataDispatcher(ReceivedDataSink& sink, const platform::Clock& clock, SpeedToMps speedToMps = nullptr);

  void dispatchReceivedData(gdl90::Bytes datagram);

  Gdl90Buffer& gdl90Buffer() { return gdl90Buffer_; }
  NmeaBuffer& nmeaBuffer() { return nmeaBuffer_; }
  const NmeaMessageFactory& nmeaFactory() const { return nmeaFactory_; }

 private:
  void routeFrame(gdl90::Bytes frame, std::int64_t nowMs);
  void routeSentence(gdl90::Bytes sentence, std::int64_t nowMs, double speedToMps);

  ReceivedDataSink& sink_;
  const platform::Clock& clock_;
  SpeedToMps speedToMps_;
  Gdl90Buffer gdl90Buffer_;
  NmeaBuffer nmeaBuffer_;
  NmeaMessageFactory nmeaFactory_;
};

}  // namespace brenmoor

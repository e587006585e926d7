/*
 * Feeds whole datagrams to ReceivedDataDispatcher and looks at what arrives in a recording sink.
 * The same bytes go to two buffers, one for GDL 90 frames and one for NMEA text, and both kinds of
 * position end as own-ship fixes in one list. State lasts between calls: incomplete input stays
 * buffered, and a later NMEA sentence is merged with values from an earlier one. The tests
 * therefore depend on the order in which datagrams are sent.
 */
#include "brenmoor/receive/received_data.h"

#include <gtest/gtest.h>

#include <string>

#include "brenmoor/receive/gdl90/ahrs_message.h"
#include "brenmoor/receive/gdl90/traffic_report_message.h"
#include "brenmoor/receive/gdl90/uplink_message.h"
#include "tests/brenmoor/receive/gdl90/frame_builder.h"
#include "tests/brenmoor/receive/gdl90/recording_sink.h"

namespace brenmoor {
namespace {

using test::ByteVector;
using test::concat;
using test::frame;

// The bytes of the text without a closing zero, as they would stand in a datagram.
ByteVector text(const std::string& s) { return ByteVector(s.begin(), s.end()); }

ByteVector ownShipPayload() {
  ByteVector p(27, 0x00);
  p[1] = 0xAB;
  p[2] = 0xCD;
  p[3] = 0xEF;
  p[4] = 0x20;  // 45 N
  p[7] = 0xE0;  // 45 W
  p[10] = 0x0F;
  p[11] = 0x09;  // 5,000 ft, airborne
  p[13] = 0x06;
  p[14] = 0x4F;  // 100 kt, vertical 0xFFF = -64 ft/min
  p[15] = 0xFF;
  p[16] = 0x40;  // 90 degrees
  return p;
}

class Dispatcher : public ::testing::Test {
 protected:
  platform::FakeClock clock;
  test::RecordingSink sink;
  // Declared last, because members are built in order and the dispatcher needs the sink and the
  // clock.
  ReceivedDataDispatcher dispatcher{sink, clock};
};

TEST_F(Dispatcher, OwnShipReportBecomesAFix) {
  dispatcher.dispatchReceivedData(frame(Message::kOwnShipId, ownShipPayload()));
  ASSERT_EQ(sink.fixes.size(), 1u);
  const OwnShipFix& f = sink.fixes[0];
  EXPECT_EQ(f.address, 0xABCDEF);
  EXPECT_EQ(f.verticalSpeed, -64.0);
  EXPECT_TRUE(f.airborne);
  EXPECT_EQ(f.nowMs, clock.nowMs());
  EXPECT_DOUBLE_EQ(f.position.latitude, 45);
  EXPECT_DOUBLE_EQ(f.position.longitude, -45);
  // 5,000 ft * 0.3048 = 1524 m. The vertical speed above stays in ft/min.
  EXPECT_NEAR(f.position.altitude, 1524, 1e-9);
  EXPECT_DOUBLE_EQ(f.position.heading, 90);
  EXPECT_NEAR(f.position.speed, 51.4444, 1e-9);
  EXPECT_EQ(f.position.timestamp, (Timestamp{clock.nowMs(), true}));
  EXPECT_EQ(f.position.accuracy, 0);
  EXPECT_FALSE(f.position.simulated);
}

TEST_F(Dispatcher, OwnShipReportAtZeroZeroIsNoFix) {
  ByteVector p = ownShipPayload();
  // Clears latitude and longitude, bytes 4 to 9, and nothing else, so the position alone makes the
  // report unusable.
  std::fill(p.begin() + 4, p.begin() + 10, 0);
  dispatcher.dispatchReceivedData(frame(Message::kOwnShipId, p));
  EXPECT_TRUE(sink.fixes.empty());
}

TEST_F(Dispatcher, RoutesEachKindAndSkipsTheRest) {
  ByteVector uplinkValid(20, 0x00), uplinkInvalid(20, 0x00);
  uplinkValid[9] = 0x20;
  // The noise stands before the first flag and is skipped. Of two uplinks one is valid, and of two
  // traffic reports one has a good check value, so one of each must arrive. The geometric altitude
  // and the heartbeat (id 0) have correct frames but reach no list of the sink.
  const ByteVector datagram =
      concat({text("noise"), frame(Message::kTrafficReportId, test::exampleTrafficPayload()),
              frame(Message::kAhrsId, {0x45, 0x02, 0x00, 50}), frame(Message::kUplinkId, uplinkValid),
              frame(Message::kUplinkId, uplinkInvalid), frame(Message::kOwnShipGeometricAltitudeId, {0, 0, 0, 0}),
              test::frameWithBadCheck(Message::kTrafficReportId, test::exampleTrafficPayload()),
              frame(0, {0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02})});
  dispatcher.dispatchReceivedData(datagram);
  ASSERT_EQ(sink.traffic.size(), 1u);
  EXPECT_EQ(sink.traffic[0]->callSign, "N825V");
  ASSERT_EQ(sink.attitudes.size(), 1u);
  EXPECT_DOUBLE_EQ(*sink.attitudes[0].aoa, 0.5);
  EXPECT_EQ(sink.uplinks, 1);
  EXPECT_TRUE(sink.fixes.empty()) << "traffic, attitude and uplinks are no own-ship fixes";
}

TEST_F(Dispatcher, NmeaSentencesInTheSameStreamGiveFixes) {
  const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
  const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
  // A GDL 90 frame and NMEA text in one datagram: both are read.
  dispatcher.dispatchReceivedData(concat({frame(Message::kOwnShipId, ownShipPayload()), text(gga)}));
  dispatcher.dispatchReceivedData(text(rmc));
  // One fix from the GDL 90 frame, then one from each sentence, in this order.
  ASSERT_EQ(sink.fixes.size(), 3u);
  const OwnShipFix& ggaFix = sink.fixes[1];
  EXPECT_EQ(ggaFix.address, 0);
  EXPECT_EQ(ggaFix.verticalSpeed, 0.0);
  EXPECT_TRUE(ggaFix.airborne) << "545 m is above 100 m";
  // 4807.038 is 48 degrees and 7.038 minutes: 48 + 7.038 / 60 = 48.1173.
  EXPECT_NEAR(ggaFix.position.latitude, 48.1173, 1e-9);
  EXPECT_DOUBLE_EQ(ggaFix.position.altitude, 545);
  const OwnShipFix& merged = sink.fixes[2];
  // An RMC sentence has no altitude; the 545 m are kept from the GGA sentence before it.
  EXPECT_DOUBLE_EQ(merged.position.altitude, 545);
  EXPECT_DOUBLE_EQ(merged.position.speed, 12);  // 22.4 kt rounded to whole m/s
  EXPECT_DOUBLE_EQ(merged.position.heading, 84);
}

TEST_F(Dispatcher, RtmIdentifierBecomesTheAddressAndUsesTheUnitSystem) {
  test::RecordingSink imperialSink;
  // The function gives the size of one speed unit in m/s, here a mile per hour: 100 * 0.44704 =
  // 44.704, rounded to 45.
  ReceivedDataDispatcher imperial(imperialSink, clock, [] { return 0.44704; });
  std::string body = "GPRTM,x,4711,4807.038,S,01131.000,W,50,270,100";
  unsigned sum = 0;
  // The NMEA check value is the exclusive or of the characters between "$" and "*", written as two
  // hexadecimal digits.
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  const char* hex = "0123456789ABCDEF";
  const std::string sentence = "$" + body + "*" + hex[sum >> 4] + hex[sum & 15] + "\r\n";
  imperial.dispatchReceivedData(text(sentence));
  ASSERT_EQ(imperialSink.fixes.size(), 1u);
  const OwnShipFix& f = imperialSink.fixes[0];
  EXPECT_EQ(f.address, 4711);
  EXPECT_NEAR(f.position.latitude, -48.1173, 1e-9);
  EXPECT_NEAR(f.position.longitude, -11.516666666666667, 1e-9);
  EXPECT_DOUBLE_EQ(f.position.altitude, 50);
  // 50 m lies below the 100 m from which an NMEA fix counts as airborne.
  EXPECT_FALSE(f.airborne);
  EXPECT_DOUBLE_EQ(f.position.heading, 270);
  EXPECT_DOUBLE_EQ(f.position.speed, 45) << "100 mph, read after the check digits are cut off";
}

TEST_F(Dispatcher, EachBufferIsCappedOnItsOwn) {
  // NMEA-only noise fills the GDL 90 buffer, which has no flags to cut at.
  const ByteVector noise(65537, 'x');
  dispatcher.dispatchReceivedData(noise);
  EXPECT_EQ(dispatcher.gdl90Buffer().size(), 65537u);
  EXPECT_EQ(dispatcher.nmeaBuffer().size(), 65537u);
  // Over the cap: both are emptied and this datagram is dropped from both.
  dispatcher.dispatchReceivedData(frame(Message::kOwnShipId, ownShipPayload()));
  EXPECT_TRUE(sink.fixes.empty());
  EXPECT_EQ(dispatcher.gdl90Buffer().size(), 0u);
  EXPECT_EQ(dispatcher.nmeaBuffer().size(), 0u);
  // The same frame again: the emptied buffers work as before.
  dispatcher.dispatchReceivedData(frame(Message::kOwnShipId, ownShipPayload()));
  EXPECT_EQ(sink.fixes.size(), 1u);
}

}  // namespace
}  // namespace brenmoor

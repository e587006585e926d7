/*
 * Checks how payload bytes turn into fields for the traffic, own-ship, attitude and uplink
 * messages. Payloads are written by hand or packed by small helpers, then sent through the
 * template build, which wraps them in a valid frame and has the factory decode it, so framing and
 * check value take part in each decode. Most expectations concern scaling, sign and the bit
 * patterns that stand for "no value". Attitude messages are tested by their effect: setPfd writes
 * into a record, and values that are absent must leave it as it was.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "brenmoor/receive/gdl90/ahrs_message.h"
#include "brenmoor/receive/gdl90/message_factory.h"
#include "brenmoor/receive/gdl90/own_ship_message.h"
#include "brenmoor/receive/gdl90/traffic_report_message.h"
#include "brenmoor/receive/gdl90/uplink_message.h"
#include "tests/brenmoor/receive/gdl90/frame_builder.h"

namespace brenmoor {
namespace {

using test::ByteVector;

// Any time would do: no test here looks at the message's time.
constexpr std::int64_t kNowMs = 1706173200000;
// An empty optional, for the table rows that expect no vertical speed.
constexpr std::optional<double> kNone;

// Returns null both when the factory builds nothing and when it builds another kind, so a wrong
// kind fails the caller's null check.
template <typename T>
std::unique_ptr<T> build(std::uint8_t id, const ByteVector& payload) {
  const ByteVector wire = test::frame(id, payload);
  auto m = MessageFactory::buildMessage(ByteVector(wire.begin() + 1, wire.end() - 1), kNowMs);
  if (!m) return nullptr;
  auto* typed = dynamic_cast<T*>(m.get());
  if (!typed) return nullptr;
  // Ownership is given up only after the cast has succeeded; on the returns above, m still frees
  // the message.
  m.release();
  return std::unique_ptr<T>(typed);
}

TEST(TrafficReportMessage, InterfaceDocumentExample) {
  const auto m = build<TrafficReportMessage>(Message::kTrafficReportId, test::exampleTrafficPayload());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->address, 0xAB4549u);
  EXPECT_NEAR(m->coordinate.latitude, 44.90707, 1e-5);
  EXPECT_NEAR(m->coordinate.longitude, -122.99486, 1e-5);
  // Bytes 0F 09 hold the 12-bit altitude 0x0F0 = 240, and 240 * 25 - 1000 = 5000. A traffic report
  // keeps feet, while the own-ship message below gives metres.
  EXPECT_EQ(m->altitude, 5000.0);
  EXPECT_TRUE(m->airborne);
  // The knots are 0x07B = 123, taken from byte 13 and the upper half of byte 14; the message gives
  // m/s.
  EXPECT_NEAR(m->speed, 123 * 0.514444, 1e-9);
  EXPECT_EQ(m->verticalSpeed, 64.0);
  // Track byte 0x20 = 32, and 32 * 360 / 256 = 45 degrees.
  EXPECT_DOUBLE_EQ(m->track, 45);
  EXPECT_EQ(m->callSign, "N825V");
  EXPECT_EQ(m->emitterCategory, 1);
}

TEST(TrafficReportMessage, CallSignKeepsLettersAndDigitsOnly) {
  ByteVector p = test::exampleTrafficPayload();
  const std::string sign = "N123AB  ";
  std::copy(sign.begin(), sign.end(), p.begin() + 18);
  EXPECT_EQ(build<TrafficReportMessage>(Message::kTrafficReportId, p)->callSign, "N123AB");
  // The zero byte in the middle must not end the call sign: the letters and digits behind it still
  // count, and lower case stays as it is.
  const ByteVector odd{'-', 'a', 0x00, 'Z', 0xC3, '9', '.', ' '};
  std::copy(odd.begin(), odd.end(), p.begin() + 18);
  EXPECT_EQ(build<TrafficReportMessage>(Message::kTrafficReportId, p)->callSign, "aZ9");
}

TEST(TrafficReportMessage, MissingAltitudeAndVerticalSpeedAreUnknown) {
  ByteVector p = test::exampleTrafficPayload();
  p[10] = 0xFF;
  p[11] = 0xF0;
  // Byte 14 is shared: its upper half is the last digit of the speed 0x07B, its lower half the
  // first of the vertical velocity. Byte 11 is shared too, and its lower half is 0 here, which is
  // why the aircraft is no longer airborne.
  p[14] = 0xB8;  // vertical velocity 0x800
  p[15] = 0x00;
  const auto m = build<TrafficReportMessage>(Message::kTrafficReportId, p);
  EXPECT_FALSE(m->altitude.has_value());
  EXPECT_FALSE(m->verticalSpeed.has_value());
  EXPECT_FALSE(m->airborne);
  EXPECT_NEAR(m->speed, 123 * 0.514444, 1e-9) << "the speed beside it is still read";
}

// An own-ship payload with chosen fields and everything else zero.
ByteVector ownShip(std::uint32_t lat, std::uint32_t lon, std::uint16_t altitude12, std::uint8_t misc,
                   std::uint16_t horizontal12, std::uint16_t vertical12, std::uint8_t track) {
  // Twelve-bit fields straddle bytes. With altitude 0x0F0 and misc 8, bytes 10 and 11 are 0F 08;
  // with a speed of 100 (0x064) and vertical 0x001, bytes 13 to 15 are 06 40 01. The plain shifts
  // rely on the conversion to a byte to keep the low eight bits.
  ByteVector p(27, 0x00);
  p[1] = 0x12;
  p[2] = 0x34;
  p[3] = 0x56;
  p[4] = lat >> 16;
  p[5] = lat >> 8;
  p[6] = lat;
  p[7] = lon >> 16;
  p[8] = lon >> 8;
  p[9] = lon;
  p[10] = altitude12 >> 4;
  p[11] = static_cast<std::uint8_t>((altitude12 & 0x0F) << 4 | (misc & 0x0F));
  p[13] = horizontal12 >> 4;
  p[14] = static_cast<std::uint8_t>((horizontal12 & 0x0F) << 4 | ((vertical12 >> 8) & 0x0F));
  p[15] = vertical12 & 0xFF;
  p[16] = track;
  return p;
}

TEST(OwnShipMessage, DecodesFields) {
  struct Case {
    std::string name;
    ByteVector payload;
    // Altitude is expected in metres and speed in m/s, but the vertical speed stays in feet per
    // minute.
    double latitude, longitude, altitude, speed;
    std::optional<double> verticalSpeed;
    double track;
    bool airborne;
  };
  // Angles are signed 24-bit parts of 180 degrees: 0x200000 is a quarter of 2^23, so 45, and
  // 0xE00000 is -45. The vertical field is signed 12-bit in steps of 64 ft/min: 0xFFF is -1, so
  // -64, and 0xF01 is -255, so -16320, while 0x800 and 0xF00 count as no value. An absent altitude
  // gives -305, which differs from the -304.8 of a true zero field. Misc 0x07 leaves bit 3 clear,
  // so it does not mean airborne.
  const std::vector<Case> cases = {
      {"45 N 45 S", ownShip(0x200000, 0xE00000, 0x0F0, 0x08, 100, 0x001, 64), 45, -45, 5000 * 0.3048, 100 * 0.514444,
       64, 90, true},
      {"no altitude", ownShip(0x200000, 0x200000, 0xFFF, 0x00, 0, 0x000, 0), 45, 45, -305, 0, 0, 0, false},
      {"altitude 0 is -1000 ft", ownShip(0x200000, 0x200000, 0x000, 0x00, 0, 0x000, 0), 45, 45, -304.8, 0, 0, 0, false},
      {"no speed", ownShip(0x200000, 0x200000, 0x000, 0x00, 0xFFF, 0xFFF, 255), 45, 45, -304.8, 0, -64, 255 * 1.40625,
       false},
      {"no vertical speed 0x800", ownShip(0x200000, 0x200000, 0x000, 0x07, 1, 0x800, 0), 45, 45, -304.8, 0.514444,
       kNone, 0, false},
      {"no vertical speed 0xF00", ownShip(0x200000, 0x200000, 0x000, 0x00, 1, 0xF00, 0), 45, 45, -304.8, 0.514444,
       kNone, 0, false},
      {"vertical speed 0xF01", ownShip(0x200000, 0x200000, 0x000, 0x00, 1, 0xF01, 0), 45, 45, -304.8, 0.514444,
       -255 * 64, 0, false},
  };
  for (const auto& c : cases) {
    const auto m = build<OwnShipMessage>(Message::kOwnShipId, c.payload);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->address, 0x123456u) << c.name;
    EXPECT_DOUBLE_EQ(m->coordinate.latitude, c.latitude) << c.name;
    EXPECT_DOUBLE_EQ(m->coordinate.longitude, c.longitude) << c.name;
    EXPECT_NEAR(m->altitude, c.altitude, 1e-9) << c.name;
    EXPECT_NEAR(m->speed, c.speed, 1e-9) << c.name;
    EXPECT_EQ(m->verticalSpeed, c.verticalSpeed) << c.name;
    EXPECT_DOUBLE_EQ(m->track, c.track) << c.name;
    EXPECT_EQ(m->airborne, c.airborne) << c.name;
  }
}

// Values go high byte first behind the three leading bytes. All nine are needed for the 21 bytes
// an attitude message must have.
ByteVector attitude(std::initializer_list<std::uint16_t> values) {
  ByteVector p{0x45, 0x01, 0x00};
  for (std::uint16_t v : values) {
    p.push_back(v >> 8);
    p.push_back(v & 0xFF);
  }
  return p;
}

// Angles, slip, turn rate and airspeed come in tenths: 0xFF9C is -100, so -10.0 degrees. The
// pressure altitude is offset by 5000, so 0x1388 = 5000 means 0 ft, and the vertical speed 0xFE0C
// is -500 as it stands.
TEST(AhrsMessage, AttitudeAndAirData) {
  // roll -10.0, pitch 5.5, heading 359.9, slip -0.3, turn 3.0, unused, airspeed 120.5, 0 ft, -500 fpm
  const auto m =
      build<AhrsMessage>(Message::kAhrsId, attitude({0xFF9C, 55, 3599, 0xFFFD, 30, 0x1234, 1205, 0x1388, 0xFE0C}));
  ASSERT_NE(m, nullptr);
  PfdData pfd;
  pfd.aoa = 0.7;
  m->setPfd(pfd);
  EXPECT_DOUBLE_EQ(pfd.roll, -10.0);
  EXPECT_DOUBLE_EQ(pfd.pitch, 5.5);
  EXPECT_DOUBLE_EQ(pfd.yaw, 359.9);
  EXPECT_DOUBLE_EQ(pfd.slip, -0.3);
  EXPECT_DOUBLE_EQ(pfd.turnRate, 3.0);
  EXPECT_DOUBLE_EQ(pfd.airspeed, 120.5);
  EXPECT_DOUBLE_EQ(pfd.pressureAltitude, 0);
  EXPECT_DOUBLE_EQ(pfd.verticalSpeed, -500);
  EXPECT_DOUBLE_EQ(pfd.aoa, 0.7) << "not carried: unchanged";
}

TEST(AhrsMessage, AbsentValuesLeaveTheRecordAlone) {
  // Each field gets a value other than zero, so that a stray write of 0 would show.
  PfdData before;
  before.roll = 12;
  before.pitch = 3;
  before.yaw = 90;
  before.slip = 1;
  before.turnRate = 2;
  before.airspeed = 100;
  before.pressureAltitude = 4500;
  before.verticalSpeed = 200;
  before.aoa = 0.5;
  struct Case {
    std::string name;
    ByteVector payload;
  };
  // The pressure altitude, eighth in the list, has 0xFFFF as its "none" and the others 0x7FFF. An
  // unknown marker or sub-kind still gives a message; it just changes nothing in the record.
  const std::vector<Case> cases = {
      {"every value none", attitude({0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0xFFFF, 0x7FFF})},
      {"other marker", {0x44, 0x01, 0x00, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10,
                        0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10}},
      {"other sub-kind", {0x45, 0x03, 0x00, 0x10}},
      {"angle of attack none", {0x45, 0x02, 0x00, 0xFF}},
  };
  for (const auto& c : cases) {
    const auto m = build<AhrsMessage>(Message::kAhrsId, c.payload);
    ASSERT_NE(m, nullptr) << c.name;
    PfdData pfd = before;
    m->setPfd(pfd);
    EXPECT_EQ(pfd, before) << c.name;
  }
}

TEST(AhrsMessage, AngleOfAttack) {
  // Hundredths: 254 gives 2.54 and is the largest value there is, since 255 means none.
  const auto m = build<AhrsMessage>(Message::kAhrsId, {0x45, 0x02, 0x00, 254});
  ASSERT_NE(m, nullptr);
  PfdData pfd;
  m->setPfd(pfd);
  EXPECT_DOUBLE_EQ(pfd.aoa, 2.54);
  EXPECT_DOUBLE_EQ(pfd.roll, 0);
}

TEST(UplinkMessage, HeaderGivesGroundStationAndValidity) {
  // 37.32 N, 121.76 W packed as the uplink header does, valid bit set, three application bytes.
  const auto lat = static_cast<std::uint32_t>(37.32 / (180.0 / 8388608.0));
  // Adding 180 and then setting bit 23 gives the same 24 bits as the two's complement of the
  // negative longitude.
  const auto lon = static_cast<std::uint32_t>((-121.76 + 180) / (180.0 / 8388608.0)) | (1u << 23);
  ByteVector p{0, 0, 0};
  p.push_back(lat >> 15);
  p.push_back((lat >> 7) & 0xFF);
  // Latitude has 23 bits here and longitude 24, so the last seven bits of one and the first bit of
  // the other share this byte.
  p.push_back(static_cast<std::uint8_t>(((lat & 0x7F) << 1) | (lon >> 23)));
  p.push_back((lon >> 15) & 0xFF);
  p.push_back((lon >> 7) & 0xFF);
  p.push_back(static_cast<std::uint8_t>((lon & 0x7F) << 1));
  p.push_back(0x20);
  p.push_back(0x00);
  p.insert(p.end(), {0xAA, 0xBB, 0xCC});
  const auto m = build<UplinkMessage>(Message::kUplinkId, p);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->applicationDataValid);
  EXPECT_NEAR(m->groundStation.latitude, 37.32, 1e-4);
  EXPECT_NEAR(m->groundStation.longitude, -121.76, 1e-4);
  EXPECT_EQ(m->applicationData, (ByteVector{0xAA, 0xBB, 0xCC}));

  // The three application bytes are still in the payload; with the bit clear they must not be
  // handed on.
  p[9] = 0x00;
  const auto invalid = build<UplinkMessage>(Message::kUplinkId, p);
  ASSERT_NE(invalid, nullptr);
  EXPECT_FALSE(invalid->applicationDataValid);
  EXPECT_TRUE(invalid->applicationData.empty());
}

}  // namespace
}  // namespace brenmoor

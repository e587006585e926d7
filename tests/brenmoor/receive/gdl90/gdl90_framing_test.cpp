/*
 * Checks the way from raw bytes to a message, one stage at a time: the check value alone, the
 * cutting of a byte stream at its 0x7E flags, then unescaping, checking and decoding of a single
 * frame. Gdl90Buffer hands out what lies between two flags, still escaped and with the check value
 * at its end, and MessageFactory expects exactly that form. Tests that go round the buffer
 * therefore strip the first and last wire byte themselves. A frame that cannot be used shows as a
 * null message, not as an exception.
 */
#include <gtest/gtest.h>

#include <string>

#include "brenmoor/receive/gdl90/crc.h"
#include "brenmoor/receive/gdl90/gdl90_buffer.h"
#include "brenmoor/receive/gdl90/message_factory.h"
#include "brenmoor/receive/gdl90/own_ship_message.h"
#include "brenmoor/receive/gdl90/traffic_report_message.h"
#include "tests/brenmoor/receive/gdl90/frame_builder.h"

namespace brenmoor {
namespace {

using test::ByteVector;
using test::concat;
using test::frame;

constexpr std::int64_t kNowMs = 1706173200000;

// Copies the frames into plain vectors, so that a whole list can be compared with the expected
// one. An incomplete frame stays in the buffer.
std::vector<ByteVector> drain(Gdl90Buffer& buffer) {
  std::vector<ByteVector> frames;
  while (auto f = buffer.get()) frames.emplace_back(f->begin(), f->end());
  return frames;
}

TEST(Crc, TableAndKnownValues) {
  EXPECT_EQ(Crc::_crcTable[0], 0x0000);
  // Entry 1 is the generator polynomial 0x1021 itself, so a table built from another polynomial
  // fails here.
  EXPECT_EQ(Crc::_crcTable[1], 0x1021);
  EXPECT_EQ(Crc::_crcTable[255], 0x1EF0);
  const ByteVector abc{'a', 'b', 'c'};
  EXPECT_EQ(Crc::compute(abc), 0x1EE4);
  EXPECT_TRUE(Crc::checkCrc(abc, 3, 0x1EE4));
  EXPECT_FALSE(Crc::checkCrc(abc, 3, 0x1EE5));
  // Three bytes are there and four are asked for: the answer has to be false without reading the
  // fourth.
  EXPECT_FALSE(Crc::checkCrc(abc, 4, 0x1EE4)) << "a length past the end is no match";
}

// The heartbeat example of the public interface document.
TEST(Crc, HeartbeatExampleFrame) {
  const ByteVector wire{0x7E, 0x00, 0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02, 0xB3, 0x8B, 0x7E};
  Gdl90Buffer buffer;
  buffer.put(wire);
  const auto f = buffer.get();
  ASSERT_TRUE(f);
  EXPECT_EQ(ByteVector(f->begin(), f->end()), ByteVector(wire.begin() + 1, wire.end() - 1));
  // Leaving off the first byte and the last three removes both flags and the check value B3 8B, so
  // seven bytes remain to compute over.
  const ByteVector body(wire.begin() + 1, wire.end() - 3);
  EXPECT_EQ(Crc::compute(body), 0x8BB3);
  const auto processed = MessageFactory::_process(*f);
  ASSERT_TRUE(processed);
  // The two check bytes stay on the processed frame: 7 + 2.
  EXPECT_EQ(processed->size(), 9u);
  // A heartbeat is checked but is no message kind of ours.
  EXPECT_EQ(MessageFactory::buildMessage(*f, kNowMs), nullptr);
}

TEST(Gdl90Buffer, CutsFrames) {
  const ByteVector a{0x01, 0x02}, b{0x03};
  struct Case {
    std::string name;
    ByteVector input;
    std::vector<ByteVector> frames;
  };
  const std::vector<Case> cases = {
      {"one frame", {0x7E, 0x01, 0x02, 0x7E}, {a}},
      {"two frames sharing a flag", {0x7E, 0x01, 0x02, 0x7E, 0x03, 0x7E}, {a, b}},
      {"two frames with their own flags", {0x7E, 0x01, 0x02, 0x7E, 0x7E, 0x03, 0x7E}, {a, b}},
      {"flags only", {0x7E, 0x7E, 0x7E}, {}},
      {"no flag", {0x01, 0x02, 0x03}, {}},
      {"bytes before the first flag go", {0x55, 0x56, 0x7E, 0x01, 0x02, 0x7E}, {a}},
      {"no closing flag", {0x7E, 0x01, 0x02}, {}},
  };
  for (const auto& c : cases) {
    // A new buffer for each case, because "no closing flag" and "no flag" may leave bytes behind
    // that would join the next input.
    Gdl90Buffer buffer;
    buffer.put(c.input);
    EXPECT_EQ(drain(buffer), c.frames) << c.name;
  }
}

TEST(Gdl90Buffer, FrameSplitOverTwoDatagramsComesWithTheSecond) {
  const ByteVector wire = frame(Message::kOwnShipId, ByteVector(27, 0x11));
  Gdl90Buffer buffer;
  // The first ten bytes are the opening flag, the id and eight payload bytes; 0x11 needs no
  // escape.
  buffer.put(ByteVector(wire.begin(), wire.begin() + 10));
  EXPECT_FALSE(buffer.get());
  EXPECT_EQ(buffer.size(), 10u) << "an incomplete frame stays";
  buffer.put(ByteVector(wire.begin() + 10, wire.end()));
  const auto frames = drain(buffer);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], ByteVector(wire.begin() + 1, wire.end() - 1));
}

// The limit is tested against what is already held, before the new datagram is added. The buffer
// can therefore grow past 65,536 by one datagram, and the overflow shows at the put after that.
TEST(Gdl90Buffer, HoldsAtMost65536BytesBeforeAppending) {
  Gdl90Buffer buffer;
  // Noise without a 0x7E, so no frame can be cut from it.
  const ByteVector noise(65536, 0x33);
  EXPECT_TRUE(buffer.put(noise));
  EXPECT_EQ(buffer.size(), 65536u);
  // Exactly 65,536 held: the next datagram is still taken.
  EXPECT_TRUE(buffer.put(ByteVector{0x33}));
  EXPECT_EQ(buffer.size(), 65537u);
  // 65,537 held: emptied, and the datagram dropped.
  EXPECT_FALSE(buffer.put(frame(Message::kOwnShipId, ByteVector(27, 0))));
  EXPECT_EQ(buffer.size(), 0u);
  // After that it works again.
  buffer.put(frame(Message::kOwnShipId, ByteVector(27, 0)));
  EXPECT_EQ(drain(buffer).size(), 1u);
}

TEST(MessageFactory, RemovesEscapes) {
  // A payload full of the two bytes that must be escaped, with a check value that may need it too.
  ByteVector payload(27, 0x00);
  // On the wire 0x7E becomes 7D 5E and 0x7D becomes 7D 5D. These three bytes are also the address
  // field, so the decoded address shows whether they came back in order.
  payload[1] = 0x7E;
  payload[2] = 0x7D;
  payload[3] = 0x7E;
  const ByteVector wire = frame(Message::kTrafficReportId, payload);
  // Without escapes the frame has 32 bytes: two flags, the id, 27 payload bytes and two check
  // bytes. The three escaped ones add at least three.
  ASSERT_GT(wire.size(), 2 + 1 + 27 + 2u) << "the frame holds escapes";
  Gdl90Buffer buffer;
  buffer.put(wire);
  const auto f = buffer.get();
  ASSERT_TRUE(f);
  const auto processed = MessageFactory::_process(*f);
  ASSERT_TRUE(processed);
  EXPECT_EQ(*processed, test::frameBody(Message::kTrafficReportId, payload));
  auto m = MessageFactory::buildMessage(*f, kNowMs);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(static_cast<TrafficReportMessage&>(*m).address, 0x7E7D7Eu);
}

// A frame needs at least an id and two check bytes, counted after unescaping: 7D 5E 00 has three
// bytes on the wire but is just 7E 00. An escape at the very end has no byte to apply to.
TEST(MessageFactory, DropsBadFrames) {
  const ByteVector ownShip(27, 0x10);
  struct Case {
    std::string name;
    ByteVector frame;  // between the flags
  };
  // Takes off the flags and leaves the escapes in, as the buffer would.
  auto inner = [](const ByteVector& wire) { return ByteVector(wire.begin() + 1, wire.end() - 1); };
  const std::vector<Case> cases = {
      {"bad check value", inner(test::frameWithBadCheck(Message::kOwnShipId, ownShip))},
      {"unknown id", inner(frame(30, ownShip))},
      {"id 0x7A", inner(frame(122, ownShip))},
      {"two bytes", {0x0A, 0x00}},
      {"three bytes that unescape to two", {0x7D, 0x5E, 0x00}},
      {"escape as the last byte", {0x0A, 0x00, 0x7D}},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageFactory::buildMessage(c.frame, kNowMs), nullptr) << c.name;
  }
}

// Each kind's payload cut at every length below what it reads: dropped, never read past its end (the
// sanitizer build would catch that), while the full payload decodes.
TEST(MessageFactory, DropsEveryTruncatedLength) {
  ByteVector uplink(20, 0x00);
  uplink[9] = 0x20;  // application data valid
  ByteVector attitude(21, 0x00);
  attitude[0] = 0x45;
  attitude[1] = 0x01;
  ByteVector angleOfAttack{0x45, 0x02, 0x00, 0x10};
  struct Case {
    std::string name;
    std::uint8_t id;
    ByteVector payload;
    // The fewest payload bytes that give a message: an own-ship report is read up to the track in
    // byte 16, hence 17; a traffic report up to the call sign's last byte 25, hence 26; the
    // attitude has 3 leading bytes and nine 16-bit values, hence 21.
    std::size_t needs;
  };
  const std::vector<Case> cases = {
      {"own-ship", Message::kOwnShipId, ByteVector(27, 0x01), 17},
      {"traffic", Message::kTrafficReportId, test::exampleTrafficPayload(), 26},
      {"geometric altitude", Message::kOwnShipGeometricAltitudeId, ByteVector(4, 0x01), 2},
      {"attitude", Message::kAhrsId, attitude, 21},
      {"angle of attack", Message::kAhrsId, angleOfAttack, 4},
      {"uplink", Message::kUplinkId, uplink, 11},
  };
  for (const auto& c : cases) {
    for (std::size_t n = 0; n <= c.payload.size(); ++n) {
      // The frame is built anew around the shortened payload, so its check value is right and the
      // length alone decides. For an own-ship report 16 bytes give null and 17 a message.
      const ByteVector wire = frame(c.id, ByteVector(c.payload.begin(), c.payload.begin() + n));
      const auto m = MessageFactory::buildMessage(ByteVector(wire.begin() + 1, wire.end() - 1), kNowMs);
      EXPECT_EQ(m != nullptr, n >= c.needs) << c.name << " with " << n << " payload bytes";
    }
  }
}

// The valid bit sits in byte 9, so ten bytes are enough to see that it is clear. With the bit set,
// 11 are needed, as the test above has it.
TEST(MessageFactory, UplinkWithoutValidDataNeedsOnlyTheHeader) {
  ByteVector header(10, 0x00);  // valid bit clear
  const ByteVector wire = frame(Message::kUplinkId, header);
  EXPECT_NE(MessageFactory::buildMessage(ByteVector(wire.begin() + 1, wire.end() - 1), kNowMs), nullptr);
  header.pop_back();
  const ByteVector shortWire = frame(Message::kUplinkId, header);
  EXPECT_EQ(MessageFactory::buildMessage(ByteVector(shortWire.begin() + 1, shortWire.end() - 1), kNowMs), nullptr);
}

TEST(MessageFactory, StampsTheReceptionTimeInUtc) {
  const ByteVector wire = frame(Message::kOwnShipId, ByteVector(27, 0x01));
  const auto m = MessageFactory::buildMessage(ByteVector(wire.begin() + 1, wire.end() - 1), kNowMs);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->id, Message::kOwnShipId);
  EXPECT_EQ(m->time.ms(), kNowMs);
  EXPECT_TRUE(m->time.isUtc());
}

}  // namespace
}  // namespace brenmoor

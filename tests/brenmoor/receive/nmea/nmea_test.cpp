/*
 * Checks the way from raw NMEA bytes to an own-ship fix stage by stage: a buffer cuts sentences
 * out of datagrams, small parsers turn fields into numbers and angles, and a factory turns a
 * sentence into a fix. The factory remembers the last accepted GGA and RMC and merges them, so the
 * order and the times of calls on one factory decide the result. Tests that need a clean start
 * therefore make a new factory. Time is passed in as an argument, which lets the merge rule be
 * tested to the millisecond.
 */
#include <gtest/gtest.h>

#include <string>

#include "brenmoor/receive/nmea/nmea_buffer.h"
#include "brenmoor/receive/nmea/nmea_message.h"
#include "brenmoor/receive/nmea/nmea_message_factory.h"

namespace brenmoor {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kNowMs = 1706173200000;
// Metres per second in one knot; the factory gets it with every call and applies it to the speed
// field.
constexpr double kKnots = 0.514446;

const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A sentence with its check value worked out: body is the text between "$" and "*".
std::string sentence(const std::string& body, bool lowerCase = false) {
  // The check value is the XOR of the body's characters. The cast to unsigned char keeps the sum
  // within 0 to 255, so both halves index the sixteen digits: 0x47 gives '4' and then '7'.
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  const char* hex = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
  return "$" + body + "*" + hex[sum >> 4] + hex[sum & 15] + "\r\n";
}

// Calls on the same factory at the default time count as the same millisecond, so a test of which
// record is newer has to pass nowMs itself.
std::optional<NmeaOwnShipMessage> build(NmeaMessageFactory& f, const std::string& s, std::int64_t nowMs = kNowMs) {
  return f.buildMessage(bytes(s), nowMs, kKnots);
}

TEST(NmeaFields, NumbersAndAngles) {
  EXPECT_EQ(nmea::parseNumber("545.4"), 545.4);
  EXPECT_EQ(nmea::parseNumber("-12"), -12);
  EXPECT_EQ(nmea::parseNumber("+.5"), 0.5);
  EXPECT_EQ(nmea::parseNumber("7."), 7);
  // Several of these, such as "1e3", "0x10", "inf", "nan" and " 1", are accepted by strtod, so a
  // parser that merely wraps it would fail here.
  for (const char* bad : {"", ".", "-", "1e3", "0x10", "inf", "nan", " 1", "1 ", "1,5", "1.2.3"}) {
    EXPECT_EQ(nmea::parseNumber(bad), std::nullopt) << bad;
  }
  // The last two digits before the point begin the minutes: 4807.038 is 48 degrees and 7.038
  // minutes, and 7.038 / 60 = 0.1173. The third argument is the letter that makes the angle
  // negative.
  EXPECT_NEAR(*nmea::parseAngle("4807.038", "N", 'S'), 48.1173, 1e-12);
  EXPECT_NEAR(*nmea::parseAngle("01131.000", "W", 'W'), -11.516666666666667, 1e-12);
  EXPECT_NEAR(*nmea::parseAngle("01131.000", "w", 'W'), 11.516666666666667, 1e-12) << "only exactly W negates";
  // Halves round away from zero on both sides; rounding to even would give 100, and adding a half
  // and flooring would give -100 for the negative one.
  EXPECT_EQ(nmea::parseWhole("100.5"), 101);
  EXPECT_EQ(nmea::parseWhole("-100.5"), -101);
  // About 1e20, beyond a 64-bit integer: the result is no value, not a clamped one.
  EXPECT_EQ(nmea::parseWhole("99999999999999999999"), std::nullopt);
}

TEST(NmeaMessageFactory, LiteratureExamples) {
  NmeaMessageFactory f;
  // The whole sentence goes in, with its "$", check digits and line end; the sum still covers just
  // the text between "$" and "*".
  EXPECT_EQ(NmeaMessageFactory::checkSum(bytes(kGga)), 0x47);
  EXPECT_EQ(NmeaMessageFactory::checkSum(bytes(kRmc)), 0x6A);

  const auto gga = build(f, kGga);
  ASSERT_TRUE(gga);
  EXPECT_EQ(gga->type, "OwnShip");
  EXPECT_NEAR(gga->coordinate.latitude, 48.1173, 1e-9);
  EXPECT_NEAR(gga->coordinate.longitude, 11.516666666666667, 1e-9);
  EXPECT_DOUBLE_EQ(gga->altitude, 545);
  EXPECT_DOUBLE_EQ(gga->speed, 0) << "no RMC yet";
  EXPECT_EQ(gga->id, 0);

  // Same factory as the GGA above, so this RMC picks up the stored altitude and adds its own speed
  // and track.
  const auto merged = build(f, kRmc);
  ASSERT_TRUE(merged);
  EXPECT_DOUBLE_EQ(merged->altitude, 545) << "altitude from the last GGA";
  EXPECT_DOUBLE_EQ(merged->speed, 12);  // 22.4 kt = 11.52 m/s, rounded
  EXPECT_DOUBLE_EQ(merged->track, 84);
  EXPECT_NEAR(merged->coordinate.latitude, 48.1173, 1e-9);
}

// The RMC's coordinate wins unless the GGA is at least 1 ms newer, while altitude comes from the
// GGA and speed and track from the RMC either way. The two records lie far apart, at 10 N 20 E and
// 30 S 40 W, so a mix-up shows at once.
TEST(NmeaMessageFactory, MergeTakesTheCoordinateOfTheNewerRecord) {
  NmeaMessageFactory f;
  ASSERT_TRUE(build(f, sentence("GPRMC,1,A,1000.000,N,02000.000,E,10,90,,"), kNowMs));
  // A GGA one millisecond later: its coordinate, the RMC's speed and track.
  const auto later = build(f, sentence("GNGGA,1,3000.000,S,04000.000,W,1,5,1,100.6,M,0,M,,"), kNowMs + 1);
  ASSERT_TRUE(later);
  EXPECT_DOUBLE_EQ(later->coordinate.latitude, -30);
  EXPECT_DOUBLE_EQ(later->coordinate.longitude, -40);
  EXPECT_DOUBLE_EQ(later->altitude, 101);
  EXPECT_DOUBLE_EQ(later->speed, 5);  // 10 kt = 5.14 m/s
  EXPECT_DOUBLE_EQ(later->track, 90);
  // An RMC in the same millisecond as the GGA: the RMC's coordinate.
  const auto same = build(f, sentence("GPRMC,1,A,1000.000,N,02000.000,E,10,90,,"), kNowMs + 1);
  ASSERT_TRUE(same);
  EXPECT_DOUBLE_EQ(same->coordinate.latitude, 10);
  EXPECT_DOUBLE_EQ(same->altitude, 101);
  // A GGA in that same millisecond too: still the RMC's coordinate (not at least 1 ms newer).
  const auto tie = build(f, sentence("GPGGA,1,3000.000,S,04000.000,W,1,5,1,100.4,M,0,M,,"), kNowMs + 1);
  ASSERT_TRUE(tie);
  EXPECT_DOUBLE_EQ(tie->coordinate.latitude, 10);
  // 100.4 rounds to 100 where the earlier GGA gave 101, which proves that the new GGA was stored
  // although its coordinate was passed over.
  EXPECT_DOUBLE_EQ(tie->altitude, 100);
}

TEST(NmeaMessageFactory, OnlyRmcGivesNoAltitude) {
  NmeaMessageFactory f;
  const auto fix = build(f, kRmc);
  ASSERT_TRUE(fix);
  // -100 is the value that stands for an unknown altitude.
  EXPECT_DOUBLE_EQ(fix->altitude, -100);
}

TEST(NmeaMessageFactory, RejectsBadSentences) {
  std::string badCheck = kGga;
  // The text ends in "*47\r\n", so the third character from the end is the last check digit: 47
  // becomes 48.
  badCheck[badCheck.size() - 3] = '8';
  struct Case {
    std::string name;
    std::string text;
  };
  // Cases built with sentence() carry a correct check value, so it is their content that gets them
  // refused and not the checksum.
  const std::vector<Case> cases = {
      {"wrong check value", badCheck},
      {"no check value", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n"},
      {"one check digit", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4"},
      {"check digits not hexadecimal", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4G\r\n"},
      {"proprietary", sentence("PGRME,15.0,M,45.0,M,25.0,M")},
      {"too short", "$GP*\n"},
      {"other type", sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1")},
      {"no comma", sentence("GPGGA")},
      {"RMC status V", sentence("GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W")},
      {"RMC without a position", sentence("GPRMC,123519,V,,,,,,,230394,,,N")},
      {"GGA fix quality 0", sentence("GPGGA,123519,4807.038,N,01131.000,E,0,00,,545.4,M,,M,,")},
      {"GGA fix quality 6, estimated", sentence("GPGGA,123519,4807.038,N,01131.000,E,6,08,0.9,545.4,M,46.9,M,,")},
      {"GGA fix quality 7, manual input", sentence("GPGGA,123519,4807.038,N,01131.000,E,7,08,0.9,545.4,M,46.9,M,,")},
      {"GGA fix quality 8, simulation", sentence("GPGGA,123519,4807.038,N,01131.000,E,8,09,2.0,695.7,M,51.6,M,,")},
      {"GGA fix quality 9", sentence("GPGGA,123519,4807.038,N,01131.000,E,9,08,0.9,545.4,M,46.9,M,,")},
      {"GGA fix quality -1", sentence("GPGGA,123519,4807.038,N,01131.000,E,-1,08,0.9,545.4,M,46.9,M,,")},
      {"GGA without a position", sentence("GPGGA,123519,,,,,0,00,99.99,,,,,,")},
      {"GGA with too few fields", sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4")},
      {"RTM without a number id", sentence("GPRTM,x,abc,4807.038,N,01131.000,E,50,270,100")},
  };
  for (const auto& c : cases) {
    // A new factory per case, so that a record kept by one case cannot show up in the next.
    NmeaMessageFactory f;
    EXPECT_FALSE(build(f, c.text)) << c.name;
    // Returning no fix is not enough: a refused record that stayed behind would lend its altitude
    // or position to the next good sentence.
    EXPECT_FALSE(f.lastGga()) << c.name << ": kept for merging";
    EXPECT_FALSE(f.lastRmc()) << c.name << ": kept for merging";
  }
}

TEST(NmeaMessageFactory, GgaFixQualitiesOneToFiveAreFixes) {
  for (const char* quality : {"1", "2", "3", "4", "5"}) {
    NmeaMessageFactory f;
    const auto fix =
        build(f, sentence(std::string("GPGGA,123519,4807.038,N,01131.000,E,") + quality + ",08,0.9,545.4,M,46.9,M,,"));
    ASSERT_TRUE(fix) << quality;
    EXPECT_NEAR(fix->coordinate.latitude, 48.1173, 1e-9) << quality;
  }
}

TEST(NmeaMessageFactory, InvalidFixDoesNotDisplaceTheLastGoodOne) {
  NmeaMessageFactory f;
  ASSERT_TRUE(build(f, kGga));
  EXPECT_FALSE(build(f, sentence("GPGGA,123520,,,,,0,00,99.99,,,,,,")));
  const auto merged = build(f, kRmc);
  ASSERT_TRUE(merged);
  // Had the refused GGA cleared or replaced the stored one, this would be -100.
  EXPECT_DOUBLE_EQ(merged->altitude, 545);
}

TEST(NmeaMessageFactory, AcceptsVariants) {
  NmeaMessageFactory f;
  EXPECT_TRUE(build(f, sentence("GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", true)))
      << "GN talker, lower-case check digits";
  // An altitude in feet comes out in metres; an unknown unit leaves it unknown.
  const auto feet = build(f, sentence("GPGGA,1,4807.038,N,01131.000,E,2,08,0.9,1000,F,46.9,M,,"));
  ASSERT_TRUE(feet);
  // 1000 ft is 304.8 m, rounded to 305.
  EXPECT_DOUBLE_EQ(feet->altitude, 305);
  const auto unknown = build(f, sentence("GPGGA,1,4807.038,N,01131.000,E,2,08,0.9,1000,Q,46.9,M,,"));
  ASSERT_TRUE(unknown);
  // The 305 of the sentence before must not linger either: the newer GGA replaces the record as a
  // whole.
  EXPECT_DOUBLE_EQ(unknown->altitude, -100);
  // A GGA of exactly eleven fields reads its unit once the check digits are cut off.
  const auto minimal = build(f, sentence("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M"));
  // The unit is the last field here, directly followed by "*" and the check digits; read together
  // with them it would be no known unit and the altitude would be -100.
  ASSERT_TRUE(minimal);
  EXPECT_DOUBLE_EQ(minimal->altitude, 545);
  // An empty speed keeps 0 and ends the parsing.
  NmeaMessageFactory g;
  const auto still = build(g, sentence("GPRMC,1,A,4807.038,N,01131.000,E,,084.4,230394,,"));
  ASSERT_TRUE(still);
  EXPECT_DOUBLE_EQ(still->speed, 0);
  // The sentence does carry a track of 84.4, but it stands after the empty speed and so is not
  // reached.
  EXPECT_DOUBLE_EQ(still->track, 0);
}

// The speed is the tenth and last field, next to the check digits. Values are rounded as
// elsewhere: 50.5 to 51, 10 kt = 5.14 m/s to 5, and a track of 359.6 to 360, which is not wrapped
// to 0.
TEST(NmeaMessageFactory, RtmOfExactlyTenFieldsReadsItsSpeed) {
  NmeaMessageFactory f;
  const auto fix = f.buildMessage(bytes(sentence("GPRTM,x,12,4807.038,N,01131.000,E,50.5,359.6,10")), kNowMs, kKnots);
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->id, 12);
  EXPECT_DOUBLE_EQ(fix->altitude, 51);
  EXPECT_DOUBLE_EQ(fix->track, 360);
  EXPECT_DOUBLE_EQ(fix->speed, 5);
}

TEST(NmeaBuffer, CutsSentences) {
  struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> sentences;
    // Bytes the buffer still holds once get() has nothing more to give.
    std::size_t left;
  };
  // A sentence starts at the last "$" before its line feed, and whatever precedes it is dropped
  // along with it. Without a complete sentence nothing is dropped, not even noise: "junk$$" keeps
  // all 6 bytes, since a sentence may yet follow.
  const std::vector<Case> cases = {
      {"two sentences", "$A,1\r\n$B,2\r\n", {"$A,1\r\n", "$B,2\r\n"}, 0},
      {"several $ before a sentence", "$$$A,1\n", {"$A,1\n"}, 0},
      {"noise before", "xx\x01$A\n", {"$A\n"}, 0},
      {"stray $ in binary before a sentence", "$\x7e\x01\x02$GPGGA,1\n", {"$GPGGA,1\n"}, 0},
      {"incomplete", "$A,1", {}, 4},
      {"ends in $", "junk$$", {}, 6},
      {"no $", "abc\n", {}, 4},
  };
  for (const auto& c : cases) {
    NmeaBuffer buffer;
    buffer.put(bytes(c.input));
    std::vector<std::string> got;
    while (auto s = buffer.get()) got.emplace_back(s->begin(), s->end());
    EXPECT_EQ(got, c.sentences) << c.name;
    EXPECT_EQ(buffer.size(), c.left) << c.name;
  }
}

TEST(NmeaBuffer, SentenceSplitOverDatagrams) {
  NmeaBuffer buffer;
  // The cut falls inside the latitude, after "$GPGGA,123519,4807.0". The failed get() must leave
  // these 20 bytes in place, or the second part could not complete the sentence.
  buffer.put(bytes(kGga.substr(0, 20)));
  EXPECT_FALSE(buffer.get());
  buffer.put(bytes(kGga.substr(20)));
  const auto s = buffer.get();
  ASSERT_TRUE(s);
  EXPECT_EQ(std::string(s->begin(), s->end()), kGga);
}

}  // namespace
}  // namespace brenmoor

// The real receiver logs of the shared captures, sentence by sentence through the buffer and factory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "brenmoor/receive/nmea/nmea_buffer.h"
#include "brenmoor/receive/nmea/nmea_message_factory.h"
#include "brenmoor/receive/received_data.h"
#include "platform/time/clock.h"
#include "tests/brenmoor/receive/gdl90/recording_sink.h"

namespace brenmoor {
namespace {

const std::filesystem::path kNmea = std::filesystem::path(BRENMOOR_SHARED_DATA) / "nmea";

std::string fieldOf(const std::string& s, int n) {
  std::size_t from = 0;
  for (int i = 0; i < n; ++i) {
    from = s.find(',', from);
    if (from == std::string::npos) return {};
    ++from;
  }
  const std::size_t to = s.find_first_of(",*", from);
  return s.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

TEST(NmeaCapture, RealLogsGiveSanePositionsAndNoFixFromInvalidOnes) {
  if (!std::filesystem::exists(kNmea)) GTEST_SKIP() << "no shared captures at " << kNmea;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kNmea)) {
    if (entry.path().extension() != ".log") continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    NmeaBuffer buffer;
    NmeaMessageFactory factory;
    std::size_t fixes = 0, invalid = 0, valid = 0;
    // 300-byte datagrams, cutting sentences anywhere.
    for (std::size_t at = 0; at < log.size(); at += 300) {
      buffer.put(gdl90::Bytes(log).subspan(at, std::min<std::size_t>(300, log.size() - at)));
      while (auto s = buffer.get()) {
        const std::string text(s->begin(), s->end());
        const auto fix = factory.buildMessage(*s, 0, 0.514446);
        const std::string type = text.size() > 6 ? text.substr(3, 3) : "";
        const bool invalidRmc = type == "RMC" && fieldOf(text, 2) != "A";
        // Fix qualities 1 to 5 are measured fixes; 0 is none and 6 to 8 are estimated, manual
        // or simulated positions.
        const std::string quality = fieldOf(text, 6);
        const bool invalidGga = type == "GGA" && (quality.size() != 1 || quality[0] < '1' || quality[0] > '5');
        if (invalidRmc || invalidGga) {
          ++invalid;
          EXPECT_FALSE(fix) << entry.path().filename() << ": " << text;
        } else if (type == "RMC" || type == "GGA") {
          ++valid;
        }
        if (!fix) continue;
        ++fixes;
        EXPECT_LE(std::abs(fix->coordinate.latitude), 90) << text;
        EXPECT_LE(std::abs(fix->coordinate.longitude), 180) << text;
        EXPECT_FALSE(fix->coordinate.latitude == 0 && fix->coordinate.longitude == 0) << text;
        EXPECT_GE(fix->speed, 0) << text;
        EXPECT_GE(fix->track, 0) << text;
        EXPECT_LE(fix->track, 360) << text;
        EXPECT_GT(fix->altitude, -500) << text;
        EXPECT_LT(fix->altitude, 10000) << text;
      }
    }
    // A log of a receiver without one real fix (demonstration mode) gives none.
    EXPECT_EQ(fixes > 0, valid > 0) << entry.path().filename();
    RecordProperty(entry.path().filename().string(),
                   std::to_string(fixes) + " fixes, " + std::to_string(invalid) + " invalid");
  }
  EXPECT_GT(files, 0u);
}

// A receiver in demonstration mode sends simulated fixes (GGA quality 8, RMC status V) of a place
// it is not: through the datagram handler, none of them moves the aircraft.
TEST(NmeaCapture, SimulatedFixesMoveNothing) {
  const auto path = kNmea / "garmin-geko201.log";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no simulated-fix log at " << path;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string text(log.begin(), log.end());
  ASSERT_NE(text.find("GGA,214350,4023.8600,N,00339.1630,W,8,"), std::string::npos) << "not the simulated log";

  platform::FakeClock clock;
  test::RecordingSink sink;
  ReceivedDataDispatcher dispatcher{sink, clock};
  for (std::size_t at = 0; at < log.size(); at += 512) {
    dispatcher.dispatchReceivedData(gdl90::Bytes(log).subspan(at, std::min<std::size_t>(512, log.size() - at)));
  }
  EXPECT_TRUE(sink.fixes.empty()) << sink.fixes.size() << " simulated fixes taken, the first at "
                                  << (sink.fixes.empty() ? 0 : sink.fixes[0].position.latitude);
  // The same handler takes a measured fix right after them.
  const std::string real = "$GPGGA,214400,4023.8600,N,00339.1630,W,1,09,2.0,695.7,M,51.6,M,,*51\r\n";
  dispatcher.dispatchReceivedData(gdl90::Bytes(reinterpret_cast<const std::uint8_t*>(real.data()), real.size()));
  EXPECT_EQ(sink.fixes.size(), 1u);
}

}  // namespace
}  // namespace brenmoor

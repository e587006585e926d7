// The real receiver logs of the shared captures, sentence by sentence through the buffer and factory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "brenmoor/receive/nmea/nmea_buffer.h"
#include "brenmoor/receive/nmea/nmea_message_factory.h"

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
    std::size_t fixes = 0, invalid = 0;
    // 300-byte datagrams, cutting sentences anywhere.
    for (std::size_t at = 0; at < log.size(); at += 300) {
      buffer.put(gdl90::Bytes(log).subspan(at, std::min<std::size_t>(300, log.size() - at)));
      while (auto s = buffer.get()) {
        const std::string text(s->begin(), s->end());
        const auto fix = factory.buildMessage(*s, 0, 0.514446);
        const std::string type = text.size() > 6 ? text.substr(3, 3) : "";
        const bool invalidRmc = type == "RMC" && fieldOf(text, 2) != "A";
        const bool invalidGga = type == "GGA" && (fieldOf(text, 6).empty() || fieldOf(text, 6) == "0");
        if (invalidRmc || invalidGga) {
          ++invalid;
          EXPECT_FALSE(fix) << entry.path().filename() << ": " << text;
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
    EXPECT_GT(fixes, 0u) << entry.path().filename();
    RecordProperty(entry.path().filename().string(),
                   std::to_string(fixes) + " fixes, " + std::to_string(invalid) + " invalid");
  }
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace brenmoor

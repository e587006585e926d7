// The real FIS-B uplinks of the shared captures, fed through the buffer and the factory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "brenmoor/receive/gdl90/gdl90_buffer.h"
#include "brenmoor/receive/gdl90/message_factory.h"
#include "brenmoor/receive/gdl90/uplink_message.h"

namespace brenmoor {
namespace {

// The shared data directory is a macro the build has to define; the test skips itself when the
// capture is not there.
const std::filesystem::path kFisb = std::filesystem::path(BRENMOOR_SHARED_DATA) / "fisb";

// The stream buffer iterators hand over raw bytes, so values that look like white space are kept.
// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct IndexRow {
  std::size_t offset, length;
  unsigned crc;
};

// A missing index gives no rows, which the size assertion in the test then reports. The check
// value is read as text first because it is hexadecimal.
std::vector<IndexRow> readIndex() {
  std::ifstream in(kFisb / "uplinks_index.tsv");
  std::vector<IndexRow> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::size_t index;
    IndexRow r{};
    std::string crc;
    s >> index >> r.offset >> r.length >> crc;
    r.crc = static_cast<unsigned>(std::stoul(crc, nullptr, 16));
    rows.push_back(r);
  }
  return rows;
}

TEST(FisbCapture, EveryUplinkFrameDecodes) {
  if (!std::filesystem::exists(kFisb / "uplinks.gdl90")) GTEST_SKIP() << "no shared captures at " << kFisb;
  const auto bytes = readFile(kFisb / "uplinks.gdl90");
  const auto index = readIndex();
  ASSERT_EQ(index.size(), 704u);

  // Fed in datagram-sized pieces that cut frames anywhere, as a receiver would send them.
  Gdl90Buffer buffer;
  std::size_t frames = 0, uplinks = 0, valid = 0;
  constexpr std::size_t kPiece = 1000;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, bytes.size() - at);
    ASSERT_TRUE(buffer.put(gdl90::Bytes(bytes).subspan(at, n)));
    // Complete frames are all taken out before the next piece goes in, so what carries over is at
    // most a frame cut by the piece boundary.
    while (auto f = buffer.get()) {
      ASSERT_LT(frames, index.size());
      const IndexRow& row = index[frames];
      // The frame comes without its two flags but still escaped; the index counts the flags, hence
      // the 2.
      EXPECT_EQ(f->size() + 2, row.length) << "frame " << frames;
      const auto processed = MessageFactory::_process(*f);
      ASSERT_TRUE(processed) << "frame " << frames << " fails its check";
      const std::size_t n = processed->size();
      // The check value travels low byte first: B3 8B at the end means 0x8BB3.
      EXPECT_EQ((*processed)[n - 1] << 8 | (*processed)[n - 2], static_cast<int>(row.crc)) << "frame " << frames;
      auto m = MessageFactory::buildMessage(*f, 0);
      ASSERT_NE(m, nullptr) << "frame " << frames;
      auto* uplink = dynamic_cast<UplinkMessage*>(m.get());
      ASSERT_NE(uplink, nullptr) << "frame " << frames;
      ++uplinks;
      if (uplink->applicationDataValid) {
        ++valid;
        EXPECT_NEAR(uplink->groundStation.latitude, 37.32, 0.01) << "frame " << frames;
        EXPECT_NEAR(uplink->groundStation.longitude, -121.76, 0.01) << "frame " << frames;
        // The 432 bytes begin with the 8-byte header, which leaves 424.
        EXPECT_EQ(uplink->applicationData.size(), 432u - 8u) << "frame " << frames;
      }
      ++frames;
    }
  }
  EXPECT_EQ(frames, 704u);
  EXPECT_EQ(uplinks, 704u);
  // Without one valid uplink the position checks above would never have run.
  EXPECT_GT(valid, 0u);
}

}  // namespace
}  // namespace brenmoor

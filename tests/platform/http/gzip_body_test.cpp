/*
 * Packs generated text with packGzip and checks that unpackGzip gives it back, refuses damaged or
 * partial data with GzipError, and stops at a size limit given by the caller.
 */
#include "platform/http/gzip_body.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/http/testing/gzip_file.h"

namespace platform::http {
namespace {

using testing::packGzip;

std::string sample(std::size_t n) {
  // The i / 13 term shifts the pattern as it goes: index 26 gives (182 + 2) % 26 = 2, 'c', where i
  // * 7 alone would be back at 'a'.
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return s;
}

TEST(GzipBodyTest, UnpacksWhatWasPacked) {
  // Sizes around the steps the room grows by (4 KiB up to 256 KiB, doubling).
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{4096}, std::size_t{4097},
                        std::size_t{300000}, std::size_t{3} << 20}) {
    const std::string text = sample(n);
    const std::string packed = packGzip(text);
    EXPECT_TRUE(hasGzipSignature(packed));
    EXPECT_EQ(unpackGzip(packed), text) << n << " bytes";
  }
  // Only the first member is read; what follows it is left alone.
  EXPECT_EQ(unpackGzip(packGzip("first") + "trailing bytes"), "first");
}

TEST(GzipBodyTest, RefusesWhatIsNotWholeGzipData) {
  const std::string packed = packGzip(sample(100000));
  std::string flipped = packed;
  flipped[packed.size() / 2] = static_cast<char>(flipped[packed.size() / 2] ^ 0x55);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // A gzip member ends in eight bytes of checksum and length, so dropping nine also takes the last
  // byte of the compressed data.
  for (const Case& c : {Case{"empty", ""}, Case{"plain text", "station,raw\nKBOS,x\n"},
                        Case{"an HTML error page", "<html><body>Not Found</body></html>"},
                        Case{"the signature alone", "\x1f\x8b"}, Case{"cut short", packed.substr(0, packed.size() - 9)},
                        Case{"damaged", flipped}}) {
    EXPECT_THROW(unpackGzip(c.bytes), GzipError) << c.name;
  }
  EXPECT_FALSE(hasGzipSignature("\x1f"));
}

TEST(GzipBodyTest, TheUnpackedSizeIsCapped) {
  // A run of one byte packs very small, so the limit has to count unpacked bytes, not the input's
  // size.
  const std::string packed = packGzip(std::string(1 << 20, 'x'));
  EXPECT_EQ(unpackGzip(packed, 1 << 20).size(), std::size_t{1} << 20) << "exactly the limit";
  EXPECT_THROW(unpackGzip(packed, (1 << 20) - 1), GzipError);
  EXPECT_THROW(unpackGzip(packed, 1000), GzipError);
}

}  // namespace
}  // namespace platform::http

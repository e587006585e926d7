#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform::text;

// "a", "é" (2 bytes), "€" (3 bytes), "😀" (4 bytes), "b".
const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
                           "b";
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8, CutNeverSplitsASequence) {
  const char* expected[] = {"", "a", "a\xC3\xA9", "a\xC3\xA9\xE2\x82\xAC", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"};
  for (std::size_t n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(cutCodePoints(kMixed, n), expected[n]);
  }
  EXPECT_EQ(cutCodePoints(kMixed, 5), kMixed);
  EXPECT_EQ(cutCodePoints(kMixed, 100), kMixed);
  EXPECT_EQ(codePointCount(kMixed), 5u);
  EXPECT_EQ(codePointCount(""), 0u);
}

TEST(Utf8, CutOfBrokenInputStaysInsideTheText) {
  // A sequence cut short at the end of the text counts as one unit and never reads past the end.
  const std::string truncated = "a\xE2\x82";
  EXPECT_EQ(cutCodePoints(truncated, 1), "a");
  EXPECT_EQ(cutCodePoints(truncated, 2), truncated);
  EXPECT_EQ(codePointCount(truncated), 2u);
  // A broken lead does not swallow the valid character after it.
  const std::string brokenThenValid = "\xE2\x82\xC3\xA9";
  EXPECT_EQ(cutCodePoints(brokenThenValid, 1), "\xE2\x82");
  EXPECT_EQ(codePointCount(brokenThenValid), 2u);
}

TEST(Utf8, MakeValidReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string in;
    std::string out;
    std::size_t count;  // code points of the input
  } cases[] = {
      {kMixed, kMixed, 5},
      {"", "", 0},
      {"\xC3", kFffd, 1},                                          // truncated two-byte
      {"a\xE2\x82" "b", "a" + kFffd + "b", 3},                     // truncated three-byte inside text
      {"\xF0\x9F\x98" "a", kFffd + "a", 2},                        // truncated four-byte
      {"\xC0\xAF", kFffd + kFffd, 2},                              // overlong "/"
      {"\xE0\x80\x80", kFffd + kFffd + kFffd, 3},                  // overlong NUL
      {"\xED\xA0\x80", kFffd + kFffd + kFffd, 3},                  // UTF-16 surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, 4},      // above U+10FFFF
      {"\xFF\xFE", kFffd + kFffd, 2},
      {"\x80" "abc", kFffd + "abc", 4},                            // lone continuation
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 1},                 // U+10FFFF itself is fine
      {"\xED\x9F\xBF", "\xED\x9F\xBF", 1},                         // U+D7FF is fine
      {std::string("a\0b", 3), std::string("a\0b", 3), 3},         // NUL is valid UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(makeValidUtf8(c.in), c.out);
    EXPECT_EQ(codePointCount(c.in), c.count);
    EXPECT_EQ(isValidUtf8(c.in), c.in == c.out);
    EXPECT_TRUE(isValidUtf8(makeValidUtf8(c.in)));
  }
}

TEST(Utf8, Latin1MapsEveryByteToItsCodePoint) {
  EXPECT_EQ(latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(latin1ToUtf8("\xFF"), "\xC3\xBF");
  EXPECT_EQ(latin1ToUtf8("\xB0" "C"), "\xC2\xB0" "C");  // degree sign
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = latin1ToUtf8(all);
  EXPECT_TRUE(isValidUtf8(utf8));
  EXPECT_EQ(codePointCount(utf8), 256u);
  EXPECT_EQ(utf8.size(), 128u + 2 * 128u);
}

}  // namespace

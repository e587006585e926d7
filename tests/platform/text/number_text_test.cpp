/*
 * Pins down the conversions between numbers and text that stored data relies on. doubleToText must
 * give a short text that parseDouble turns back into the very same bits, whatever locale the
 * process runs under. The parsers take a whole string or nothing, returning an empty optional for
 * stray characters and for values out of range. toFixed is the display side: it rounds to a given
 * number of decimals and is not meant to be read back exactly.
 */
#include "platform/text/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <string>

namespace {

using platform::text::doubleToText;
using platform::text::intToText;
using platform::text::parseDouble;
using platform::text::parseInt;
using platform::text::toFixed;

struct NumberCase {
  double value;
  const char* text;
};

// Plain notation covers magnitudes from 1e-6 up to, but not including, 1e21, and whole values
// there keep a ".0"; outside that range the exponent form is used, without ".0". The nextafter
// entries sit one double below each limit: the one under 1e-6 already needs an exponent, the one
// under 1e21 does not yet.
const NumberCase kNumberTexts[] = {
    {0.1 + 0.2, "0.30000000000000004"},
    {0.0, "0.0"},
    {-0.0, "-0.0"},
    {100.0, "100.0"},
    {-95.0, "-95.0"},
    {37.0, "37.0"},
    {37.5, "37.5"},
    {-121.76, "-121.76"},
    {0.000123, "0.000123"},
    {1e-6, "0.000001"},
    {-1e-6, "-0.000001"},
    {std::nextafter(1e-6, 0.0), "9.999999999999997e-7"},
    {1e-7, "1e-7"},
    {1.5e-7, "1.5e-7"},
    {-1.5e-7, "-1.5e-7"},
    {1e20, "100000000000000000000.0"},
    {std::nextafter(1e21, 0.0), "999999999999999900000.0"},
    {1e21, "1e+21"},
    {1.5e21, "1.5e+21"},
    {-1.5e21, "-1.5e+21"},
    {9007199254740992.0, "9007199254740992.0"},
    {9007199254740994.0, "9007199254740994.0"},
    {123456789012345680000.0, "123456789012345680000.0"},
    {5e-324, "5e-324"},
    {2.2250738585072014e-308, "2.2250738585072014e-308"},
    {1.7976931348623157e308, "1.7976931348623157e+308"},
    {-1.7976931348623157e308, "-1.7976931348623157e+308"},
};

// Shared by the default and the comma-locale test. A failing ASSERT leaves only this helper, so
// the locale test still goes on to restore its settings.
void expectTableRoundTrips() {
  for (const auto& c : kNumberTexts) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(doubleToText(c.value), c.text);
    auto back = parseDouble(c.text);
    ASSERT_TRUE(back.has_value());
    // Bitwise: keeps the sign of zero.
    EXPECT_EQ(std::memcmp(&*back, &c.value, sizeof(double)), 0) << *back;
  }
}

TEST(NumberText, ShortestRoundTripTexts) { expectTableRoundTrips(); }

// A decimal-comma locale must not leak into stored numbers or their reading.
TEST(NumberText, IgnoresDecimalCommaLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because the next setlocale call may overwrite the string that the pointer
  // refers to.
  std::string saved = previous ? previous : "C";
  // A failed setlocale changes nothing, so skipping here needs no clean-up.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  // C++ streams take their locale from this global object, so it is switched as well as the C one.
  std::locale savedGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
  expectTableRoundTrips();
  EXPECT_EQ(toFixed(1234.5, 2), "1234.50");
  EXPECT_FALSE(parseDouble("1,5").has_value());
  EXPECT_EQ(intToText(-1234567), "-1234567");
  std::locale::global(savedGlobal);
  // This goes last because setting a named global C++ locale also sets the C locale, which would
  // undo an earlier restore.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(NumberText, NonFiniteTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(doubleToText(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(doubleToText(inf), "Infinity");
  EXPECT_EQ(doubleToText(-inf), "-Infinity");

  // The second argument admits the non-finite words; isnan is needed because NaN never compares
  // equal.
  EXPECT_TRUE(std::isnan(*parseDouble("NaN", true)));
  EXPECT_TRUE(std::isnan(*parseDouble("nan", true)));
  EXPECT_EQ(*parseDouble("Infinity", true), inf);
  EXPECT_EQ(*parseDouble("infinity", true), inf);
  EXPECT_EQ(*parseDouble("-Infinity", true), -inf);
  for (const char* s : {"NaN", "nan", "Infinity", "-Infinity", "inf", "-inf"}) {
    SCOPED_TRACE(s);
    EXPECT_FALSE(parseDouble(s).has_value());
  }
  // Even with specials on, C-library spellings are not ours.
  for (const char* s : {"inf", "INF", "NAN", "nan(1)", "Inf", " NaN"}) {
    SCOPED_TRACE(s);
    EXPECT_FALSE(parseDouble(s, true).has_value());
  }
}

// Digits are required on both sides of a point, so "1." and ".5" fail here although the CSV reader
// takes them as reals. Overflow is refused instead of becoming infinity: 1.7976931348623159e308
// lies beyond the halfway point above the largest double, while the same number ending in 8 still
// rounds down to it and is accepted in the next test.
TEST(NumberText, ParseRejectsAnythingButAPlainDecimal) {
  const char* rejected[] = {"",     "1.",  ".5",  "1e",   "1e+",  "e5",   "-",   "+",     "0x10", "inf",
                            "nan",  " 1",  "1 ",  "\t1",  "1\n",  "1,5",  "+-1", "--1",   "1.5.2", "1_000",
                            "1e5.", "1e400", "-1e400", "1.7976931348623159e308", "١"};
  for (const char* s : rejected) {
    SCOPED_TRACE(s);
    EXPECT_FALSE(parseDouble(s).has_value());
  }
  // Embedded NUL is junk, not an end.
  EXPECT_FALSE(parseDouble(std::string_view("1\0" "2", 3)).has_value());
}

// Unlike overflow, underflow is accepted and gives zero. A zero mantissa stays zero however large
// its exponent, as in 0.000000000e999.
TEST(NumberText, ParseAcceptsSignsExponentsAndUnderflow) {
  struct Case {
    const char* text;
    double value;
  } accepted[] = {{"+1.5", 1.5},  {"-0.25", -0.25}, {"1E5", 1e5},     {"1e+5", 1e5},         {"2.5e-3", 0.0025},
                  {"007", 7.0},   {"0", 0.0},       {"1e-400", 0.0},  {"0.000000000e999", 0.0}, {"4.9e-324", 5e-324},
                  {"3e-324", 5e-324},  // rounds up to the smallest subnormal, not to zero
                  {"1e-310", 1e-310},
                  {"1.7976931348623158e308", 1.7976931348623157e308}};  // rounds down to the largest double
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.text);
    auto v = parseDouble(c.text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, c.value);
  }
  // Checked through signbit, since -0.0 == 0.0 would hide a lost sign.
  EXPECT_TRUE(std::signbit(*parseDouble("-0")));
  EXPECT_TRUE(std::signbit(*parseDouble("-1e-400")));
  EXPECT_FALSE(std::signbit(*parseDouble("1e-400")));
}

TEST(NumberText, Integers) {
  EXPECT_EQ(intToText(0), "0");
  EXPECT_EQ(intToText(-42), "-42");
  EXPECT_EQ(intToText(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
  EXPECT_EQ(intToText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");

  EXPECT_EQ(parseInt("0"), 0);
  EXPECT_EQ(parseInt("+5"), 5);
  EXPECT_EQ(parseInt("-17"), -17);
  EXPECT_EQ(parseInt("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  // The minimum has a magnitude one above the maximum, so parsing the digits as a positive int64
  // and negating afterwards would fail here.
  EXPECT_EQ(parseInt("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  for (const char* s : {"", "-", "+", "9223372036854775808", "-9223372036854775809", "1.0", "1e3", " 1", "1 ", "0x1",
                        "+-1", "1,000"}) {
    SCOPED_TRACE(s);
    EXPECT_FALSE(parseInt(s).has_value());
  }
}

// Rounding looks at the binary value, not at the decimal literal: 1.005 is stored slightly below
// the tie and gives "1.00", while 0.125 is a true tie and gives "0.13". Scaling by a power of ten
// first could turn near-ties into ties and change these results.
TEST(NumberText, ToFixedRoundsHalfAwayFromZeroOnTheExactValue) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {2.5, 0, "3"},            // exact tie
      {-2.5, 0, "-3"},          // exact tie, away from zero
      {3.5, 0, "4"},
      {0.5, 0, "1"},
      {0.125, 2, "0.13"},       // 0.125 is exact in binary: a tie
      {-0.125, 2, "-0.13"},
      {1.005, 2, "1.00"},       // the double is 1.00499999999999989...
      {1.45, 1, "1.4"},         // 1.4499999999999999556
      {9.995, 2, "9.99"},       // 9.9949999999999992184
      {-0.005, 2, "-0.01"},     // -0.005000000000000000104
      {99.5, 0, "100"},         // carry into a new digit
      {9.999, 2, "10.00"},
      {-0.0, 2, "0.00"},        // no minus on zero
      {-0.004, 2, "0.00"},      // rounds to zero: no minus
      {-0.4, 0, "0"},
      {0.0, 0, "0"},
      {1234.5, 2, "1234.50"},
      {123.456, 0, "123"},
      {1.0 / 3.0, 5, "0.33333"},
      {5e-324, 3, "0.000"},
      {1e21, 2, "1000000000000000000000.00"},
      {0.1, 20, "0.10000000000000000555"},
      {2.5, -1, "3"},           // negative decimals clamp to 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(toFixed(c.value, c.decimals), c.text);
  }
  // Non-finite values ignore the decimals and use the same words as doubleToText.
  EXPECT_EQ(toFixed(std::numeric_limits<double>::quiet_NaN(), 2), "NaN");
  EXPECT_EQ(toFixed(-std::numeric_limits<double>::infinity(), 2), "-Infinity");
}

}  // namespace

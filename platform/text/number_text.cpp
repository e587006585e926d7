/*
 * Converts between numbers and text on top of to_chars and from_chars, so the result doesn't
 * depend on the locale. Writing takes digits from to_chars and lays them out or rounds them by
 * hand. Reading checks the text against a strict grammar first, because from_chars accepts forms
 * that are refused here, and then uses the range error to tell a vanishing number from one too
 * large. Text that can't be read gives an empty optional.
 */
#include "platform/text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace platform::text {

namespace {

constexpr const char* kNaN = "NaN";
constexpr const char* kInfinity = "Infinity";
constexpr const char* kMinusInfinity = "-Infinity";

std::string nonFiniteText(double v) {
  if (std::isnan(v)) return kNaN;
  return v < 0 ? kMinusInfinity : kInfinity;
}

// Checks the strict grammar [+-]digits[.digits][(e|E)[+-]digits] over the whole text.
bool isStrictDecimal(std::string_view s) {
  // Digits are required on both sides of a point and after an exponent mark, so ".5", "5." and
  // "1e" are refused, as is the empty text. Callers may therefore read s[0] once this has returned
  // true.
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto digits = [&] {
    std::size_t start = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    return i > start;
  };
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  if (!digits()) return false;
  if (i < n && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

// True when the decimal text (already known to be strict) denotes a value whose magnitude is below
// one, i.e. an out-of-range result is an underflow rather than an overflow.
bool isUnderflow(std::string_view s) {
  // Position of the decimal point relative to the first non-zero digit, plus the exponent.
  std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  long long pointPos = 0;  // digits before the point, counted from the first non-zero digit
  bool seenNonZero = false;
  bool inFraction = false;
  long long leadingFractionZeros = 0;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    char c = s[i];
    if (c == '.') {
      inFraction = true;
      continue;
    }
    if (!seenNonZero && c == '0') {
      if (inFraction) ++leadingFractionZeros;
      continue;
    }
    seenNonZero = true;
    if (!inFraction) ++pointPos;
  }
  if (!seenNonZero) return true;
  // The power of ten just above the number before its exponent: 12.5 gives 2, 0.5 gives 0 and
  // 0.005 gives -2. Adding the exponent gives zero or less exactly when the value is below one, so
  // for "1e-400" it is 1 - 400 = -399.
  long long magnitude = seenNonZero && pointPos > 0 ? pointPos : -leadingFractionZeros;
  long long exponent = 0;
  if (i < s.size()) {
    // Saturate: the exponent may have many digits.
    std::size_t j = i + 1;
    bool negative = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative = s[j++] == '-';
    for (; j < s.size(); ++j) {
      exponent = exponent * 10 + (s[j] - '0');
      // Stopping here keeps the sum from overflowing; an exponent this large already decides the
      // sign of the result.
      if (exponent > 1'000'000'000) break;
    }
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent <= 0;
}

}  // namespace

std::string doubleToText(double v) {
  if (!std::isfinite(v)) return nonFiniteText(v);
  // Zero is handled apart because its magnitude is below 1e-6 and it would otherwise come out in
  // exponent form.
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";

  // Shortest round-trip digits in scientific form: "d[.ddd]e[+-]xx".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const bool negative = sci[0] == '-';
  if (negative) sci.remove_prefix(1);
  const std::size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // from_chars takes a minus but no plus, so the plus is stepped over.
  std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

  std::string out;
  if (negative) out.push_back('-');
  const double magnitude = std::fabs(v);
  // Plain notation from 1e-6 up to but not including 1e21, exponent form outside it.
  if (magnitude >= 1e-6 && magnitude < 1e21) {
    if (exponent >= 0) {
      const auto intDigits = static_cast<std::size_t>(exponent) + 1;
      // The digits end before the point, so zeros fill the gap: 1500 has digits "15" and exponent
      // 3, needs 4 integer digits and becomes "1500.0". With 1234.5 the digits "12345" are split
      // after the fourth instead.
      if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, intDigits);
        out.push_back('.');
        out += digits.substr(intDigits);
      }
    } else {
      out += "0.";
      // 0.00025 is 2.5e-04, so 3 zeros go between the point and "25".
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
  } else {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    out += std::to_string(std::abs(exponent));
  }
  return out;
}

std::string intToText(std::int64_t v) {
  // The longest 64-bit value takes 20 characters with its sign. to_chars writes no terminator, so
  // the length comes from res.ptr.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string toFixed(double v, int decimals) {
  if (!std::isfinite(v)) return nonFiniteText(v);
  if (decimals < 0) decimals = 0;
  if (decimals > 20) decimals = 20;

  // Write the exact binary value in full (a double m * 2^e has at most -e fraction digits), then
  // round that decimal text half away from zero ourselves: to_chars alone would round exact ties
  // to even.
  int exp2 = 0;
  std::frexp(v, &exp2);  // v = f * 2^exp2, f in [0.5, 1): 53 mantissa bits end at 2^(exp2 - 53)
  int exactDigits = std::max(0, 53 - exp2);
  // The smallest double has 1074 fraction digits, so no value needs more, though the formula above
  // gives more for subnormals.
  exactDigits = std::min(exactDigits, 1074 + 1);
  // At least one digit past the kept ones, so that the text has a point and buf[keepEnd] exists
  // even for large whole values.
  const int precision = std::max(exactDigits, decimals + 1);

  // The extra 400 covers the integer part, at most 309 digits, and the point.
  std::string buf(static_cast<std::size_t>(precision) + 400, '\0');
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v), std::chars_format::fixed, precision);
  buf.resize(static_cast<std::size_t>(res.ptr - buf.data()));

  const std::size_t point = buf.find('.');
  const std::size_t keepEnd = point + 1 + static_cast<std::size_t>(decimals);  // one past last kept digit
  // The digits are exact, so the first dropped one decides alone. 2.5 to 0 decimals gives 3, while
  // 1.005 to 2 gives 1.00, because the stored double lies slightly below 1.005.
  const bool roundUp = buf[keepEnd] >= '5';
  std::string kept = buf.substr(0, decimals == 0 ? point : keepEnd);
  if (roundUp) {
    // Carries leftwards over nines, stepping past the point. 9.96 to 1 decimal keeps "9.9", which
    // turns into "0.0" with the carry left over, and the 1 put in front makes "10.0".
    int i = static_cast<int>(kept.size()) - 1;
    for (; i >= 0; --i) {
      if (kept[i] == '.') continue;
      if (kept[i] == '9') {
        kept[i] = '0';
      } else {
        ++kept[i];
        break;
      }
    }
    if (i < 0) kept.insert(kept.begin(), '1');
  }
  // A negative value that rounds to nothing loses its sign: -0.04 to 1 decimal is "0.0".
  const bool isZero = kept.find_first_not_of("0.") == std::string::npos;
  if (std::signbit(v) && !isZero) kept.insert(kept.begin(), '-');
  return kept;
}

std::optional<double> parseDouble(std::string_view s, bool allowSpecial) {
  // Matched before the grammar check, which would refuse these words. Only the spellings listed
  // are taken.
  if (allowSpecial) {
    if (s == "NaN" || s == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity" || s == "infinity" || s == "+Infinity" || s == "+infinity")
      return std::numeric_limits<double>::infinity();
    if (s == "-Infinity" || s == "-infinity") return -std::numeric_limits<double>::infinity();
  }
  if (!isStrictDecimal(s)) return std::nullopt;
  std::string_view body = s[0] == '+' ? s.substr(1) : s;
  double value = 0;
  auto res = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  // from_chars reports too large and too small alike. "1e-400" becomes 0.0 and "-1e-400" becomes
  // -0.0, while "1e400" gives no value.
  if (res.ec == std::errc::result_out_of_range) {
    if (!isUnderflow(s)) return std::nullopt;
    return s[0] == '-' ? -0.0 : 0.0;
  }
  if (res.ec != std::errc() || res.ptr != body.data() + body.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parseInt(std::string_view s) {
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) i = 1;
  // Empty text or a lone sign has no digits.
  if (i == s.size()) return std::nullopt;
  for (std::size_t j = i; j < s.size(); ++j) {
    if (s[j] < '0' || s[j] > '9') return std::nullopt;
  }
  std::string_view body = s[0] == '+' ? s.substr(1) : s;
  std::int64_t value = 0;
  auto res = std::from_chars(body.data(), body.data() + body.size(), value);
  // With the digits already checked, what fails here is a value outside 64 bits, which is refused
  // rather than clamped.
  if (res.ec != std::errc() || res.ptr != body.data() + body.size()) return std::nullopt;
  return value;
}

}  // namespace platform::text

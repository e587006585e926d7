#pragma once
// Locale-independent number texts: the stored form of numbers (settings, JSON reals, KML) and
// strict parsing of them. Nothing here depends on the C or C++ locale: a pilot's desktop set to a
// decimal-comma locale still writes and reads "37.5".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// Shortest decimal text that reads back to exactly `v`.
//  - plain notation for magnitudes in [1e-6, 1e21): "0.30000000000000004", "0.000001", "123.25"
//  - exponent form outside it: "1e-7", "1.5e-7", "1e+21", "1.5e+21", "5e-324"
//  - whole numbers keep a ".0": "100.0", "-95.0", "0.0", "-0.0"
//  - "NaN", "Infinity", "-Infinity" for the non-finite values
std::string doubleToText(double v);

// Plain decimal: "-42", "9223372036854775807".
std::string intToText(std::int64_t v);

// `v` with exactly `decimals` digits after the point (0 gives no point). Rounds half away from zero
// on the exact binary value of `v` (2.5 -> "3", 0.125 at 2 -> "0.13", but 1.005 at 2 -> "1.00"
// because the double nearest 1.005 lies below the tie). A result that is zero prints without a minus
// sign ("0", "0.00"). Non-finite values give "NaN", "Infinity", "-Infinity". `decimals` is clamped
// to 0..20.
std::string toFixed(double v, int decimals);

// Strict decimal number: [+-]digits[.digits][(e|E)[+-]digits]; the whole text must match; no blanks,
// no hex, no "1." or ".5". With allowSpecial, also "NaN"/"nan", "Infinity"/"infinity",
// "-Infinity"/"-infinity" (and "+Infinity"). A value out of the range of double yields nullopt;
// one that underflows yields the nearest representable value (possibly 0).
std::optional<double> parseDouble(std::string_view s, bool allowSpecial = false);

// Strict decimal integer: [+-]digits, whole text, within int64 range.
std::optional<std::int64_t> parseInt(std::string_view s);

}  // namespace platform::text

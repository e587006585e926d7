/*
 * Turns the text of an NMEA sentence into fields, and the fields into numbers, angles and speeds.
 * The numeric readers build on parseNumber, which decides what counts as a number; text that fails
 * there comes back as nullopt, or as false from readCoordinate, instead of an exception.
 */
#include "brenmoor/receive/nmea/nmea_message.h"

#include <charconv>
#include <cmath>

namespace brenmoor::nmea {

// Empty fields are kept, so positions stay fixed: "A,,B" gives three fields. An empty text gives
// one empty field.
std::vector<std::string_view> splitFields(std::string_view s) {
  if (!s.empty() && s.front() == '$') s.remove_prefix(1);
  const std::size_t star = s.find('*');
  if (star != std::string_view::npos) s = s.substr(0, star);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  std::vector<std::string_view> fields;
  fields.reserve(20);
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = s.find(',', from);
    if (comma == std::string_view::npos) {
      fields.push_back(s.substr(from));
      return fields;
    }
    fields.push_back(s.substr(from, comma - from));
    from = comma + 1;
  }
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The form is checked first, since from_chars would also take inf and nan. At least one digit is
// needed, so "", "-" and "." fail.
std::optional<double> parseNumber(std::string_view f) {
  std::size_t i = 0;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
  const std::size_t digitsFrom = i;
  std::size_t digits = 0;
  while (i < f.size() && isDigit(f[i])) ++i, ++digits;
  if (i < f.size() && f[i] == '.') {
    ++i;
    while (i < f.size() && isDigit(f[i])) ++i, ++digits;
  }
  if (digits == 0 || i != f.size()) return std::nullopt;
  // from_chars takes no "+" and works in the "C" locale whatever the process's locale is.
  double v = 0;
  const char* begin = f.data() + digitsFrom;
  const auto r = std::from_chars(begin, f.data() + f.size(), v, std::chars_format::fixed);
  if (r.ec != std::errc() || r.ptr != f.data() + f.size() || !std::isfinite(v)) return std::nullopt;
  // The sign was skipped before the conversion and is put back here.
  return (digitsFrom == 1 && f[0] == '-') ? -v : v;
}

std::optional<int> parseWhole(std::string_view field) {
  const auto v = parseNumber(field);
  // The bound comes before the cast, which is undefined for values outside int.
  if (!v || std::fabs(*v) > 1e9) return std::nullopt;
  return static_cast<int>(std::round(*v));
}

std::optional<double> parseAngle(std::string_view value, std::string_view hemisphere, char negative) {
  const auto v = parseNumber(value);
  if (!v) return std::nullopt;
  // 4807.038 splits into 48 degrees and 7.038 minutes, giving 48.1173.
  const double degrees = std::trunc(*v / 100);
  const double minutes = *v - degrees * 100;
  const double angle = degrees + minutes / 60;
  return (hemisphere.size() == 1 && hemisphere[0] == negative) ? -angle : angle;
}

bool readCoordinate(const std::vector<std::string_view>& fields, std::size_t first, Coordinate* coordinate) {
  const auto latitude = parseAngle(fields[first], fields[first + 1], 'S');
  if (!latitude) return false;
  coordinate->latitude = *latitude;
  const auto longitude = parseAngle(fields[first + 2], fields[first + 3], 'W');
  if (!longitude) return false;
  coordinate->longitude = *longitude;
  return true;
}

// The limit applies to the field's own unit, before the conversion: 100 with a factor of 0.5 gives
// 50.
std::optional<int> parseSpeed(std::string_view field, double toMps) {
  const auto value = parseNumber(field);
  if (!value || std::fabs(*value) > 1e7) return std::nullopt;
  return static_cast<int>(std::round(*value * toMps));
}

}  // namespace brenmoor::nmea

#pragma once
// NMEA 0183 sentence records and the field readers they share.
//
// A sentence: "$", the address (talker and type, e.g. GPGGA or GNGGA, both type GGA), comma-separated
// fields, "*", two hexadecimal check digits, the line end. Coordinates are ddmm.mmmm / dddmm.mmmm
// followed by a hemisphere field ("S" and "W" negate; any other text counts as N or E).
//
// Parsing reads the fields a type uses in order and stops at the first that is no number: the record
// keeps what it read before it and its initial values for the rest. The check digits are cut off
// before the fields are split, so the last field reads like any other.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "platform/time/date_time.h"

namespace brenmoor {

namespace nmea {

// The fields of the sentence text between "$" and the first "*" (or the line end), split at commas;
// field 0 is the address.
std::vector<std::string_view> splitFields(std::string_view sentence);

// A plain decimal number: [+-]digits[.digits] (digits may stand on one side of the point only).
// Nothing else: no blanks, exponents, hex, inf or nan.
std::optional<double> parseNumber(std::string_view field);

// A number rounded to a whole number, halves away from zero; nullopt when it is no number or lies
// beyond +-1e9 (no real field does).
std::optional<int> parseWhole(std::string_view field);

// Degrees from ddmm.mmmm and a hemisphere field; nullopt when the number does not parse.
std::optional<double> parseAngle(std::string_view value, std::string_view hemisphere, char negative);

// The latitude from fields[first] and [first + 1], then the longitude from [first + 2] and [first + 3],
// into *coordinate in that order; false at the first that is no number, the latitude kept if it was
// read. The fields must reach first + 3.
bool readCoordinate(const std::vector<std::string_view>& fields, std::size_t first, Coordinate* coordinate);

// A speed field in some unit, times toMps, rounded to whole metres per second; nullopt when it is no
// number or lies beyond +-1e7 units.
std::optional<int> parseSpeed(std::string_view field, double toMps);

}  // namespace nmea

struct NmeaMessage {
  static constexpr std::string_view kGga = "GGA";
  static constexpr std::string_view kRmc = "RMC";
  static constexpr std::string_view kRtm = "RTM";
  static constexpr std::string_view kOwnShip = "OwnShip";

  NmeaMessage(std::string_view type, platform::DateTime time) : type(type), time(time) {}

  std::string type;
  platform::DateTime time;  // when the record was made, local
};

}  // namespace brenmoor

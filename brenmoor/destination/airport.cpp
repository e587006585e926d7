/*
 * Turns an airport's database rows into what is shown for it: labelled frequency lines, the
 * threshold coordinate of the runway named in a fix, and approach lines for the map. Columns are
 * read as text and parsed, and a row that lacks what is needed is skipped. The map lines are built
 * first and then compared with the wind direction, which comes from a replaceable source shared by
 * all airports; without a source or a wind, no line is marked best.
 */
#include "brenmoor/destination/airport.h"

#include <cmath>

#include "brenmoor/geo/geo_calculations.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

// Starts out empty, which getRunwaysForMap tests before it calls the source.
Airport::WindDirectionSource& windSource() {
  static Airport::WindDirectionSource source;
  return source;
}

// A missing text and one that is not a number both give nullopt, so callers handle them alike.
std::optional<double> textNumber(const platform::db::Row& row, const std::string& column) {
  auto text = platform::db::asText(row, column);
  if (!text) return std::nullopt;
  return platform::text::parseDouble(*text);
}

std::string joinLines(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) {
    if (!out.empty()) out += '\n';
    out += s;
  }
  return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The "runway" group of the first RW<digits>[LRC] in the fix text.
std::optional<std::string> runwayOfFix(std::string_view fix) {
  // Written as i + 2 < size because size - 2 would wrap around for texts shorter than two
  // characters.
  for (std::size_t i = 0; i + 2 < fix.size(); ++i) {
    if (fix[i] != 'R' || fix[i + 1] != 'W' || !isDigit(fix[i + 2])) continue;
    std::size_t e = i + 2;
    while (e < fix.size() && isDigit(fix[e])) ++e;
    // At most one side letter is taken. For RW09L the digits end at index 4, the L moves e to 5,
    // and the result is 09L with its leading zero.
    if (e < fix.size() && (fix[e] == 'L' || fix[e] == 'R' || fix[e] == 'C')) ++e;
    return std::string(fix.substr(i + 2, e - i - 2));
  }
  return std::nullopt;
}

// The heading of a runway from its LE identifier: "27L" -> 270 (every L, C, R and W removed).
std::optional<double> headingFromIdent(const platform::db::Row& row) {
  auto ident = platform::db::asText(row, "LEIdent");
  if (!ident) return std::nullopt;
  std::string digits;
  for (char c : *ident) {
    if (c != 'L' && c != 'C' && c != 'R' && c != 'W') digits += c;
  }
  auto n = platform::text::parseDouble(digits);
  // An identifier that leaves no number after the letters are removed gives no heading, and the
  // caller then skips the runway.
  if (!n) return std::nullopt;
  return *n * 10;
}

}  // namespace

void Airport::setWindDirectionSource(WindDirectionSource source) { windSource() = std::move(source); }

std::vector<FrequencyRow> Airport::parseFrequencies(const AirportDestination& airport) {
  std::vector<std::string> tower, ground, atis, clearance, weather;
  for (const auto& row : airport.frequencies) {
    auto type = platform::db::asText(row, "Type");
    auto freq = platform::db::asText(row, "Freq");
    if (!type || !freq) continue;
    // The first matching branch wins, so each row lands in one group, and types that match none
    // are left out.
    if (*type == "LCL/P") {
      tower.push_back(*freq);
    } else if (*type == "GND/P") {
      ground.push_back(*freq);
    } else if (type->find("ATIS") != std::string::npos) {
      atis.push_back(*freq);
    } else if (*type == "CD/P" || type->find("CLNC") != std::string::npos) {
      clearance.push_back(*freq);
    }
  }
  for (const auto& row : airport.awos) {
    auto type = platform::db::asText(row, "Type");
    auto freq = platform::db::asText(row, "Frequency1");
    auto phone = platform::db::asText(row, "Telephone1");
    // All three texts are needed: a weather station without a telephone entry is not listed.
    if (!type || !freq || !phone) continue;
    weather.push_back(*type + " " + *freq + " " + *phone);
  }
  std::vector<FrequencyRow> rows;
  // Groups with no text get no row; the order of the calls below is the order of display.
  auto add = [&rows](const char* label, const std::string& text) {
    if (!text.empty()) rows.push_back({label, text});
  };
  add("ATIS", joinLines(atis));
  add("TWR", joinLines(tower));
  add("GND", joinLines(ground));
  add("CLNC", joinLines(clearance));
  add("CTAF", airport.ctaf);
  add("UCOM", airport.unicom);
  add("AUTO", joinLines(weather));
  return rows;
}

std::optional<Coordinate> Airport::runwayThreshold(const platform::db::Rows& runways, std::string_view fix) {
  auto runway = runwayOfFix(fix);
  if (!runway) return std::nullopt;
  for (const auto& row : runways) {
    for (const char* end : {"LE", "HE"}) {
      std::string prefix(end);
      auto ident = platform::db::asText(row, prefix + "Ident");
      if (!ident) break;  // unreadable row: skipped
      // Identifiers are compared as text, so 9L does not match 09L.
      if (*ident != *runway) continue;
      auto lat = textNumber(row, prefix + "Latitude");
      auto lon = textNumber(row, prefix + "Longitude");
      // Leaves only this row; a later row with the same identifier may still have coordinates.
      if (!lat || !lon) break;
      return Coordinate{*lat, *lon};
    }
  }
  return std::nullopt;
}

platform::Task<std::optional<Coordinate>> Airport::findCoordinatesFromRunway(const AirportDestination& airport,
                                                                            std::string fix) {
  // The search is done before this returns, so the task keeps no reference to `airport`.
  return platform::Task<std::optional<Coordinate>>::ready(runwayThreshold(airport.runways, fix));
}

std::vector<MapRunway> Airport::getRunwaysForMap(const AirportDestination& airport) {
  std::optional<double> wind;
  if (windSource()) wind = windSource()(airport.locationID);
  return getRunwaysForMap(airport, wind);
}

std::vector<MapRunway> Airport::getRunwaysForMap(const AirportDestination& airport,
                                                 std::optional<double> windDirection) {
  const auto& geo = GeoCalculations::instance();
  std::vector<MapRunway> out;
  try {
    for (const auto& row : airport.runways) {
      // Each unreadable number falls back on its own to the airport's position, so a runway
      // without surveyed ends is still drawn.
      Coordinate le{textNumber(row, "LELatitude").value_or(airport.coordinate.latitude),
                    textNumber(row, "LELongitude").value_or(airport.coordinate.longitude)};
      Coordinate he{textNumber(row, "HELatitude").value_or(airport.coordinate.latitude),
                    textNumber(row, "HELongitude").value_or(airport.coordinate.longitude)};
      double length = textNumber(row, "Length").value_or(kDefaultLengthFeet);
      auto heading = textNumber(row, "LEHeadingT");
      if (!heading) {
        auto fromIdent = headingFromIdent(row);
        if (!fromIdent) continue;
        // The identifier gives a magnetic heading in tens of degrees, so the variation is added:
        // 27L with a variation of 10 becomes 280.
        heading = *fromIdent + airport.variationOrZero();
      }
      auto leIdent = platform::db::asText(row, "LEIdent");
      auto heIdent = platform::db::asText(row, "HEIdent");
      // The line runs outward from the runway along h, so an aircraft landing on `ident` flies it
      // the other way, at h + 180. That is why the line that follows the LE heading carries the HE
      // identifier and pattern.
      auto line = [&](const Coordinate& from, double h, const std::string& ident, const char* pattern) {
        MapRunway r;
        r.start = geo.calculateOffset(from, kLineOffset, h);
        // A runway of 6000 feet gives 3 plus kLineOffset, so longer runways get longer lines.
        r.end = geo.calculateOffset(r.start, length / 2000 + kLineOffset, h);
        bool right = platform::db::asText(row, pattern).value_or("") == "Y";
        // The side looks reversed because h points away from the runway. With h at 90 the landing
        // heading is 270, and a right-hand pattern lies to its north, at h - 90 = 0.
        r.base = geo.calculateOffset(r.end, kBaseOffset, right ? h - 90 : h + 90);
        r.ident = ident;
        r.heading = h;
        return r;
      };
      // An end without an identifier gets no line: nothing could label it.
      if (heIdent) out.push_back(line(le, *heading, *heIdent, "HEPattern"));
      if (leIdent) out.push_back(line(he, *heading + 180, *leIdent, "LEPattern"));
    }
  } catch (const GeodesyError&) {
    platform::log::exception("drawing the runway lines", std::current_exception());
    // Lines already built are dropped too, so the map shows the full set or none.
    return {};
  }
  if (windDirection && std::isfinite(*windDirection)) {
    double bestQ = 0;
    MapRunway* best = nullptr;
    for (auto& r : out) {
      // Grows from 0 when the line points where the wind comes from to about 1.41 when it points
      // the opposite way, which means landing into the wind. With wind from 270, the line at 90
      // scores highest and its runway 27 is chosen. The cosine also makes headings above 360
      // harmless here.
      double q = std::sqrt(1 - std::cos((r.heading - *windDirection) * M_PI / 180));
      // Strictly greater, so the first of equal lines keeps the mark.
      if (q > bestQ) {
        bestQ = q;
        best = &r;
      }
    }
    if (best) best->best = true;
  }
  return out;
}

}  // namespace brenmoor

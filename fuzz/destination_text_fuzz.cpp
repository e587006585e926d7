// Fuzz harness: typed and stored coordinate texts through the coordinate reader, and navigation
// database text (runway ends, frequencies, weather stations) through the airport helpers. Input
// lines: the first is the text or fix; each later line is one row of "|"-separated fields:
//   R|LEIdent|LELatitude|LELongitude|HEIdent|HELatitude|HELongitude|LEHeadingT|Length|LEPattern|HEPattern
//   F|Type|Freq        A|Type|Frequency1|Telephone1
// A field "~" is NULL; a row with fewer fields lacks the rest.
//
// Every destination made starts its magnetic-variation lookup, whose answer comes through the main
// loop; the harness turns the loop after each input so that no answer (and nothing it holds) stays
// queued from one input to the next.
#include <glib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/destination/airport.h"
#include "brenmoor/destination/destination.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/geo/unit_conversion.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"

namespace {

using platform::db::Row;
using platform::db::Rows;

void require(bool ok, const char* what, std::string_view input) { fuzzRequire(ok, "destination_text_fuzz", what, input); }

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto p = text.find(at);
    parts.push_back(text.substr(0, p));
    if (p == std::string_view::npos) return parts;
    text.remove_prefix(p + 1);
  }
}

Row rowOf(const std::vector<std::string_view>& fields, const std::vector<const char*>& columns) {
  Row row;
  for (std::size_t i = 1; i < fields.size() && i - 1 < columns.size(); ++i) {
    if (fields[i] == "~") {
      row[columns[i - 1]] = std::monostate{};
    } else {
      row[columns[i - 1]] = std::string(fields[i]);
    }
  }
  return row;
}

void check(std::string_view text) {
  const std::size_t size = text.size();

  if (const auto c = brenmoor::Destination::tryParseSexagesimal(text)) {
    require(std::fabs(c->latitude) <= 90 && std::fabs(c->longitude) <= 180, "a coordinate out of range", text);
    const std::string written = brenmoor::Destination::toSexagesimal(*c);
    require(written.size() == brenmoor::Destination::kSexagesimalLength, "coordinate text of the wrong length", text);
    const auto back = brenmoor::Destination::tryParseSexagesimal(written);
    // Every part is truncated, so a value just below a whole second loses that second (and a hair more).
    constexpr double kSecond = 1.01 / 3600;
    require(back && std::fabs(back->latitude - c->latitude) <= kSecond && std::fabs(back->longitude - c->longitude) <= kSecond,
            "coordinate text does not read back within a second", text);
    require(back && brenmoor::Destination::toSexagesimal(*back) == written, "coordinate text does not keep itself",
            text);
    (void)brenmoor::Destination::toSexagesimalLmfs(*c);
  }
  (void)brenmoor::Destination::parseFromSexagesimalFullOrPartial(text);

  const auto lines = split(text, '\n');
  brenmoor::AirportDestination airport("KXYZ", "AIRPORT", "TEST FIELD", brenmoor::Coordinate{40, -100});
  airport.geoVariation = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = split(lines[i], '|');
    if (fields[0] == "R") {
      airport.runways.push_back(rowOf(fields, {"LEIdent", "LELatitude", "LELongitude", "HEIdent", "HELatitude",
                                               "HELongitude", "LEHeadingT", "Length", "LEPattern", "HEPattern"}));
    } else if (fields[0] == "F") {
      airport.frequencies.push_back(rowOf(fields, {"Type", "Freq"}));
    } else if (fields[0] == "A") {
      airport.awos.push_back(rowOf(fields, {"Type", "Frequency1", "Telephone1"}));
    } else if (fields[0] == "C") {
      airport.ctaf = fields.size() > 1 ? std::string(fields[1]) : "";
    }
  }
  (void)brenmoor::Airport::parseFrequencies(airport);
  (void)brenmoor::Airport::runwayThreshold(airport.runways, lines[0]);
  const double wind = static_cast<double>(size * 37 % 400) - 20;
  const auto lines2 = brenmoor::Airport::getRunwaysForMap(airport, wind);
  int best = 0;
  for (const auto& r : lines2) best += r.best ? 1 : 0;
  require(best <= 1, "more than one preferred runway end", text);
}

// Dispatches what the input left on the main loop: without a navigation database every lookup has
// answered already, so nothing may stay pending afterwards.
void turnMainLoop(std::string_view text) {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  require(!g_main_context_pending(nullptr), "work left on the main loop after the input", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool unitsSet = [] {
    brenmoor::GeoCalculations::instance().setUnits(std::make_shared<brenmoor::UnitConversion>("Maritime"));
    return true;
  }();
  (void)unitsSet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text);
  turnMainLoop(text);
  return 0;
}


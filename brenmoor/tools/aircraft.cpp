/*
 * Holds the aircraft profile's conversions, the rows of its form and the choice of the profile
 * shown. The names in kFields tie these together: field() turns a name into a member, toMap() and
 * fromMap() walk the names to write or read a row, and each form entry carries one as its column.
 * Text is upper-cased in both directions, so a profile read from a row compares equal to one
 * written from it. The selection helpers identify a profile by its tail.
 */
#include "brenmoor/tools/aircraft.h"

#include <glib.h>

#include <stdexcept>

#include "brenmoor/tools/selection.h"

namespace brenmoor {

namespace {

// Puts a break between lines and, on request, one after the last: "a" and "b" give "a\nb", or
// "a\nb\n" with trailingBreak.
std::string _joinLines(std::initializer_list<const char*> lines, bool trailingBreak) {
  std::string out;
  for (const char* l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  if (trailingBreak) out += '\n';
  return out;
}

std::string _colourList() {
  static constexpr std::pair<const char*, const char*> colours[] = {
      {"A", "Amber"},       {"B", "Blue"},   {"BE", "Beige"}, {"BK", "Black"}, {"BR", "Brown"},
      {"G", "Green"},       {"GD", "Gold"},  {"GY", "Gray"},  {"M", "Maroon"}, {"O", "Orange"},
      {"OD", "Olive Drab"}, {"P", "Purple"}, {"PK", "Pink"},  {"R", "Red"},    {"S", "Silver"},
      {"TQ", "Turquoise"},  {"T", "Tan"},    {"V", "Violet"}, {"W", "White"},  {"Y", "Yellow"}};
  std::string out = "Use a combination of the following colors, for example, for white and blue, enter W/B.\n";
  for (const auto& [code, name] : colours) {
    std::string padded = code;
    // One-letter codes get a space so that the equals signs line up in a fixed-width font: "A  =
    // Amber" above "BE = Beige".
    padded.resize(2, ' ');
    out += padded + " = " + name + "\n";
  }
  return out;
}

}  // namespace

std::string upperCase(std::string_view text) {
  // ASCII is mapped here and only the other runs go through GLib, whose mapping of "i" follows the
  // desktop's language (a Turkish desktop would give a dotted capital I in a tail number).
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes below 0x80 are whole ASCII characters in UTF-8, so they can be mapped one at a time
    // without touching part of a longer character.
    if (c < 0x80) {
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
      ++i;
      continue;
    }
    // Collects the whole stretch of non-ASCII bytes. Every byte of a multi-byte UTF-8 character is
    // 0x80 or above, so a character is never cut. In "straße" the run is the two bytes of "ß",
    // which GLib turns into "SS".
    std::size_t j = i;
    while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
    const std::string run(text.substr(i, j - i));
    // g_utf8_strup needs valid UTF-8, so the run is checked first. One bad byte leaves its whole
    // run unchanged, while the ASCII around it is still mapped.
    if (g_utf8_validate(run.data(), static_cast<gssize>(run.size()), nullptr)) {
      // The result is a new string, possibly of another length than the run, and has to be
      // released with g_free.
      gchar* up = g_utf8_strup(run.data(), static_cast<gssize>(run.size()));
      out += up;
      g_free(up);
    } else {
      out += run;  // not text: kept as it is
    }
    i = j;
  }
  return out;
}

Aircraft Aircraft::empty() {
  Aircraft a;
  a.wake = "LIGHT";
  a.equipment = "S";
  a.surveillance = "N";
  return a;
}

// Borrows the lookup of the other overload. The cast is harmless because that overload only picks
// a pointer, and the return type makes it const again.
const std::string* Aircraft::field(std::string_view name) const { return const_cast<Aircraft*>(this)->field(name); }

std::string* Aircraft::field(std::string_view name) {
  // The order must match kFields entry for entry, since the position found there picks the
  // pointer: "cruiseTas" is at index 5 in both. Two swapped entries would still compile and would
  // store values under the wrong names.
  std::string* fields[kFieldCount] = {&tail,      &type,         &wake,          &icao,  &equipment,
                                      &cruiseTas, &surveillance, &fuelEndurance, &color, &pic,
                                      &picInfo,   &sinkRate,     &fuelBurn,      &base,  &other};
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (name == kFields[i]) return fields[i];
  }
  return nullptr;
}

data::Row Aircraft::toMap() const {
  data::Row row;
  // The pointer needs no null test because the names come from kFields itself.
  for (const char* name : kFields) row[name] = upperCase(*field(name));
  return row;
}

Aircraft Aircraft::fromMap(const data::Row& row) {
  Aircraft a;
  // Stops at the first key without a text, so a caller gets either a complete profile or the
  // exception. An empty text is accepted.
  for (const char* name : kFields) {
    auto value = platform::db::asText(row, name);
    if (!value) throw std::invalid_argument(std::string("aircraft row without a text ") + name);
    *a.field(name) = upperCase(*value);
  }
  return a;
}

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. Each column has to be a name from kFields, or field() returns null for it. The order is
// the form's own: color comes third here but ninth in kFields.
const std::vector<AircraftEntry>& aircraftEntries() {
  static const std::vector<AircraftEntry> entries{
      {"Tail Number", "tail", "Tail number, for example, N172EF."},
      {"Type", "type", "Type, for example, C172."},
      {"Color & Markings", "color", _colourList()},
      {"PIC", "pic", "Name of the pilot, for example, Jane Doe."},
      {"PIC Information", "picInfo", "Pilot information, for example, phone number."},
      {"Home Base", "base", "Where the aircraft is based at, for example, KBVY."},
      {"Mode S Code", "icao", "Mode S code in base 16 / hex (registry.faa.gov), for example A12105."},
      {"Cruise Speed", "cruiseTas", "Airspeed in cruise in unit Knots, for example, 110."},
      {"Fuel Endurance", "fuelEndurance", "Fuel endurance in hours, for example, for 5 hours 30 minutes enter 5.5."},
      {"Fuel Burn Rate", "fuelBurn",
       "Fuel burn rate in unit per hour, for example, for 10 gallons per hour, enter 10."},
      {"Sink Rate", "sinkRate", "Sink rate in unit feet per minute, for example, 700."},
      {"Wake Turbulence", "wake", "Wake turbulence category, enter one of LIGHT, MEDIUM, or HEAVY."},
      {"Navigation, Communications, Approach Aid", "equipment",
       _joinLines(
           {"A: GBAS landing system", "B: LPV (APCH with SBAS)", "C: LORAN C", "D: DME (Distance Measuring Equipment)",
            "G: GNSS (Global Navigation Satellite System)", "I: INS (Inertial Navigation System)",
            "L: ILS (Instrument Landing System)", "O: VOR (VHF Omnidirectional Range)",
            "R: PBN approved (Performance-Based Navigation)", "S: Standard equipment (ILS, VOR, VHF Comm)", "T: TACAN",
            "V: VHF Comm", "U: UHF", "W: RVSM (Reduced Vertical Separation Minimum)"},
           false)},
      {"Surveillance", "surveillance",
       _joinLines({"N: No capabilities", "A: Mode A (no Mode C)", "C: Modes A and C", "S: Mode S- ACID and Altitude",
                   "P: Mode S- Altitude, no ACID", "I: Mode S- ACID, no Altitude", "X: Mode S- no ACID, no Altitude",
                   "E: Mode S- ACID, Altitude, Extended Squitter", "H: Mode S- ACID, Altitude, Enhanced Surveillance",
                   "L: Mode S- ACID, Altitude, Enhanced Surveillance", "B1: 1090 MHz \u201Cout\u201D",
                   "B2: 1090 MHz \u201Cout\u201D and \u201Cin\u201D", "U1: UAT \u201Cout\u201D",
                   "U2: UAT \u201Cout\u201D and \u201Cin\u201D", "V1: VDL Mode 4 \u201Cout\u201D",
                   "V2: VDL Mode 4 \u201Cout\u201D and \u201Cin\u201D", "D1: ADS-C FANS 1/A", "G1: ADS-C ATN"},
                  false)},
      {"Other Information", "other",
       _joinLines({"STS/ Special Handling",
                   "PBN/ Performance Based Navigation",
                   "NAV/ Other Navigation Capability ",
                   "COM/ Other Communications Capability",
                   "DAT/ Other Data Application",
                   "SUR/ Other Surv. Capability",
                   "DEP/ Non-standard Departure (e.g. MD24)",
                   "DEST/ Non-standard Destination",
                   "DOF/ Date of Flight (YYMMDD, e.g. 121123)",
                   "REG/ Registration (e.g. N123A)",
                   "EET/ Estimated Elapsed Times (e.g. KZNY0124)",
                   "SEL/ SELCAL (e.g. BPAM)",
                   "TYP/ Non-standard AC Type",
                   "CODE/ Aircraft/Mode S address in hex (e.g. A519D9)",
                   "DLE/ Delay (at a fix) (e.g. EXXON0120)",
                   "OPR/ Operator, when not evident from ACID",
                   "ORGN/ Flight Plan Originator (e.g. KHOUARCW)",
                   "PER/ Performance Category (e.g. A)",
                   "ALTN/ Non-standard Alternate(s) (e.g. 61NC)",
                   "RALT/ Enroute Alternate(s) (e.g. EINN CYYR KDTW)",
                   "TALT/ Take-off Alternate(s) (e.g. KTEB)",
                   "RIF/ Route to revised Destination",
                   "RMK/ Remarks"},
                  false)},
  };
  return entries;
}

// Supplies the tail as the key and leaves the choice to selectStored.
std::optional<std::string> selectAircraft(const std::optional<std::vector<Aircraft>>& list, const std::string& stored,
                                          std::optional<std::string> current) {
  return selectStored(list, stored, std::move(current), [](const Aircraft& a) { return a.tail; });
}

// Returns a copy, so editing the shown profile does not change the list. When nothing is found,
// the form starts from the defaults of empty().
Aircraft shownAircraft(const std::optional<std::vector<Aircraft>>& list, const std::optional<std::string>& selected) {
  const Aircraft* found = findSelected(list, selected, [](const Aircraft& a) { return a.tail; });
  return found ? *found : Aircraft::empty();
}

}  // namespace brenmoor

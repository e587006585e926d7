#pragma once
// Aircraft profiles: the aircraft's own items of a flight plan and a few planning figures, fifteen
// free texts, stored upper-cased and keyed by the tail number; the form's rows with their captions
// and help texts; and the choice of the profile shown.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/data/row_map.h"

namespace brenmoor {

// Upper case by the full case mapping, whatever the desktop's language ("straße" -> "STRASSE",
// "n172ef" -> "N172EF").
std::string upperCase(std::string_view text);

struct Aircraft {
  static constexpr std::size_t kFieldCount = 15;
  // The field names, in the order of the table's columns and the row map.
  static constexpr std::array<const char*, kFieldCount> kFields{
      "tail",  "type", "wake",    "icao",     "equipment", "cruiseTas", "surveillance", "fuelEndurance",
      "color", "pic",  "picInfo", "sinkRate", "fuelBurn",  "base",      "other"};

  std::string tail, type, wake, icao, equipment, cruiseTas, surveillance, fuelEndurance, color, pic, picInfo, sinkRate,
      fuelBurn, base, other;

  // Wake "LIGHT", equipment "S", surveillance "N", everything else empty.
  static Aircraft empty();
  // The fifteen fields by name, upper-cased.
  data::Row toMap() const;
  // Each of the fifteen keys read as text, upper-cased; throws std::invalid_argument when one is
  // missing or not a text.
  static Aircraft fromMap(const data::Row& row);

  // The field of that name; null for a name that is none.
  const std::string* field(std::string_view name) const;
  std::string* field(std::string_view name);

  bool operator==(const Aircraft&) const = default;
};

// One row of the form: its caption, the field it edits and its help text.
struct AircraftEntry {
  const char* label;
  const char* column;
  std::string tooltip;
};

// The fifteen rows in screen order.
const std::vector<AircraftEntry>& aircraftEntries();

// The tail shown after a read: the stored selection when a profile has it, else the newest profile's;
// an absent or empty list leaves `current`.
std::optional<std::string> selectAircraft(const std::optional<std::vector<Aircraft>>& list, const std::string& stored,
                                          std::optional<std::string> current);
// The profile the form shows: the selected one, else the new profile.
Aircraft shownAircraft(const std::optional<std::vector<Aircraft>>& list, const std::optional<std::string>& selected);

}  // namespace brenmoor

/*
 * Copies an airspace row into an Saa and lays it out as labelled table rows. fromMap() uses the
 * strict readers, so one missing column fails the whole row. toRows() passes the stored texts on
 * unchanged, except the description, which goes through shownDescription().
 */
#include "brenmoor/destination/saa.h"

#include "brenmoor/destination/row_values.h"

namespace brenmoor {

Saa Saa::fromMap(const platform::db::Row& row) {
  Saa s;
  s.designator = readText(row, "designator");
  s.name = readText(row, "name");
  s.freqTx = readText(row, "FreqTx");
  s.freqRx = readText(row, "FreqRx");
  s.upperLimit = readText(row, "upperlimit");
  s.lowerLimit = readText(row, "lowerlimit");
  s.beginTime = readText(row, "begintime");
  s.endTime = readText(row, "endtime");
  s.beginDay = readText(row, "beginday");
  s.endDay = readText(row, "endday");
  s.description = readText(row, "day");
  // The results are dropped; the calls matter for the RowValueError they throw on an unusable
  // position.
  readReal(row, "lat");
  readReal(row, "lon");
  return s;
}

std::string Saa::shownDescription() const {
  static constexpr std::string_view kMarker = "altitudes. ";
  // Lower-casing byte by byte keeps the length, so a position found in the copy also fits the
  // original. "Other ALTITUDES. By NOTAM" matches at 6 and gives "By NOTAM".
  std::string lower = description;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto at = lower.find(kMarker);
  if (at == std::string::npos || at == 0) return description;
  return description.substr(at + kMarker.size());
}

std::vector<Saa::TableRow> Saa::toRows() const {
  return {
      {"Designator", designator, true}, {"Name", name},          {"Freq. TX", freqTx},
      {"Freq. RX", freqRx},             {"Top", upperLimit},     {"Bottom", lowerLimit},
      {"Begin Hour", beginTime},        {"End Hour", endTime},   {"Begin Day", beginDay},
      {"End Day", endDay},              {"Description", shownDescription()},
  };
}

}  // namespace brenmoor

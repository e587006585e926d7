#pragma once
// An AIRMET or SIGMET: its text, outline, hazard ("TURB", "IFR", "ICE", "MTN OBSCN", ...), severity
// and type. Keyed by outline, hazard and type together, so two advisories over one outline both
// stay.

#include <memory>
#include <string>
#include <vector>

#include "brenmoor/data/row_map.h"
#include "brenmoor/geo/coordinate.h"
#include "brenmoor/weather/weather.h"

namespace brenmoor {

class AirSigmet : public Weather {
 public:
  // The key of an advisory: its coordinate text, hazard and type.
  static std::string keyOf(const std::string& coordinates, const std::string& hazard, const std::string& type);

  std::string raw;
  std::vector<Coordinate> polygon;
  std::string hazard;
  std::string severity;
  std::string type;
  // Whether the map draws the outline (toggled there on the shared record; never stored, false after
  // every load).
  mutable bool showShape = false;

  // "station", "utcMs", "raw", "coordinates", "hazard", "severity", "type".
  data::Row toMap() const override;
  // Throws data::RowValueError for a row without one of those columns or of another kind.
  static std::shared_ptr<AirSigmet> fromMap(const data::Row& row);

  // The text with every run of characters other than letters, digits, underscores and white space
  // replaced by one blank.
  std::string toString() const;
};

}  // namespace brenmoor

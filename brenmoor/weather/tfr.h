#pragma once
// A temporary flight restriction: one area of a restriction's detail page with one period of its
// schedule. Its outline, altitude limits as the page gives them, and the period in milliseconds since
// the epoch. Keyed by the detail address, the area's code and a counter over the page's records
// ("https://host/save_pages/detail_4_1234.xml@ZAB0").

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/data/row_map.h"
#include "brenmoor/geo/coordinate.h"
#include "brenmoor/weather/weather.h"

namespace brenmoor {

class Tfr : public Weather {
 public:
  // The altitude text of a limit the page does not give.
  static constexpr const char* kCheckNotams = "Check NOTAMs";

  // Where a restriction's period stands at an instant.
  enum class Phase { upcoming, inEffect, ended };

  std::vector<Coordinate> shape;
  std::string upperAltitude;
  std::string lowerAltitude;
  std::int64_t msEffective = 0;
  std::int64_t msExpires = 0;
  // Index into shape of the point the map puts the label at.
  std::int64_t labelCoordinate = 0;

  // Ended from msExpires on, in effect from msEffective on, upcoming before.
  Phase phaseAt(std::int64_t nowMs) const;

  // "station", "utcMs", "coordinates", "upperAltitude", "lowerAltitude", "msEffective", "msExpires",
  // "labelCoordinate".
  data::Row toMap() const override;
  // Throws data::RowValueError for a row without one of those columns or of another kind.
  static std::shared_ptr<Tfr> fromMap(const data::Row& row);

  // The label: "Top <upper>\nLow <lower>\n<start> to\n<end>", the times in UTC as
  // "2024-01-25 14:30Z" (seconds and milliseconds written out only when they are not zero).
  std::string toString() const;
};

}  // namespace brenmoor

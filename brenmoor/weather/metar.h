#pragma once
// A surface observation (METAR): its report text, flight category and station position, with the
// flight-category and surface-wind readings of a report text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "brenmoor/data/row_map.h"
#include "brenmoor/geo/coordinate.h"
#include "brenmoor/weather/weather.h"

namespace brenmoor {

class Metar : public Weather {
 public:
  // Colours of the categories, ARGB.
  static constexpr std::uint32_t kVfrColor = 0xFF00FF00;
  static constexpr std::uint32_t kMvfrColor = 0xFF0000FF;
  static constexpr std::uint32_t kIfrColor = 0xFFFF0000;
  static constexpr std::uint32_t kLifrColor = 0xFF673AB7;
  static constexpr std::uint32_t kUnknownColor = 0xAAFFFFFF;

  Metar() = default;
  Metar(std::string station, std::int64_t expiresMs, std::string raw, std::string category, Coordinate location);

  std::string raw;
  // "VFR", "MVFR", "IFR" or "LIFR" as the source gave it; any other text is kept as it is.
  std::string category;
  Coordinate location;

  // Row of table "metar": station, utcMs, raw, category, ARPLatitude, ARPLongitude.
  data::Row toMap() const override;
  // Throws RowValueError without station, utcMs, raw or category; a position that is missing or not
  // a number reads as 0, 0.
  static std::shared_ptr<Metar> fromMap(const data::Row& row);

  // The colour of the category; translucent white for any other text.
  std::uint32_t getColor() const;

  // The category of a report text: the first visibility group (6 miles when there is none) and the
  // lowest BKN, OVC or VV layer (none: no ceiling) of the observation, before its trend and remarks.
  static std::string getCategory(const std::string& raw);

  // (direction, speed) as written in the first wind group ("VRB", "03"); (none, none) without one.
  static std::pair<std::optional<std::string>, std::optional<std::string>> getWind(const std::string& raw);
  // The wind direction in degrees; none without a wind group or for "VRB" and "///".
  std::optional<int> getWindDirection() const;
};

}  // namespace brenmoor

#pragma once
// A terminal forecast (TAF): its text with each change group on a line of its own, the station
// position, and the flight-category segments that the clock pie shows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/data/row_map.h"
#include "brenmoor/geo/coordinate.h"
#include "brenmoor/weather/weather.h"
#include "platform/time/date_time.h"

namespace brenmoor {

class Taf : public Weather {
 public:
  // Colours of the pie, ARGB.
  static constexpr std::uint32_t kVfrColor = 0xFF00FF00;
  static constexpr std::uint32_t kMvfrColor = 0xFF0000FF;
  static constexpr std::uint32_t kIfrColor = 0xFFFF0000;
  static constexpr std::uint32_t kLifrColor = 0xFFFFA0CB;
  static constexpr std::uint32_t kUnknownColor = 0xAAFFFFFF;
  // The colour of the forecast's end when no line gave a segment.
  static constexpr std::uint32_t kNoSegmentColor = 0xFF000000;

  Taf() = default;
  Taf(std::string station, std::int64_t expiresMs, std::string raw, Coordinate location);

  // Lines separated by a line feed: the header with the first conditions, then one per change group.
  std::string raw;
  Coordinate location;

  // Row of table "taf": station, utcMs, raw, ARPLatitude, ARPLongitude.
  data::Row toMap() const override;
  // Throws RowValueError without station, utcMs or raw; a position that is missing or not a number
  // reads as 0, 0.
  static std::shared_ptr<Taf> fromMap(const data::Row& row);

  // The report with a line feed before every " FM", " BECMG" and " TEMPO" (the blank dropped).
  static std::string breakChangeGroups(std::string text);
  // The pie colour of a category.
  static std::uint32_t colorOf(const std::string& category);

  // Works the segments out at the first call and keeps them (the record is otherwise unchanged).
  // `nowMs` dates the forecast's day numbers: each is placed in the month, of the current, the
  // previous and the next, that puts it nearest to the present (UTC). Main thread only.
  void parseSegments(std::int64_t nowMs) const;

  // A day of the month and an hour (24: hour 0 of the next day) in UTC, placed in the month, of the
  // current, the previous and the next, that puts it nearest to nowUtc; none for an hour above 24.
  static std::optional<platform::DateTime> dateOf(int day, int hour, const platform::DateTime& nowUtc);

  // Filled by parseSegments: the start of each segment (calendar values read in UTC) with its colour,
  // and last the forecast's end with the colour before it.
  mutable std::vector<platform::DateTime> segmentStarts;
  mutable std::vector<std::uint32_t> segmentColors;
  mutable bool parsed = false;
};

}  // namespace brenmoor

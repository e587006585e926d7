#pragma once
// The TAF clock pie, drawn with Cairo alone: the forecast's flight categories hour by hour as arcs
// on a 12-hour clock face (the first twelve hours on the outer ring, later hours inward, at most
// three rings), with a hand at the current UTC hour. The widget that shows it is
// TimeSegmentPieChart (time_segment_pie_chart_widget.h).

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/time/date_time.h"

namespace brenmoor {

// One hour of the pie: a calendar time (read in UTC) and its colour (ARGB).
struct DateTimeColorPair {
  platform::DateTime time;
  std::uint32_t color = 0;
  bool operator==(const DateTimeColorPair&) const = default;

  // The pairs with every whole hour between two of them filled in with the earlier one's colour;
  // nothing is filled in before a pair that is not later than the one before it.
  static std::vector<DateTimeColorPair> generateHourlySpacedList(const std::vector<DateTimeColorPair>& pairs);
};

class PieChartPainter {
 public:
  static constexpr double kRingWidth = 3;
  static constexpr int kMaxRings = 3;

  // `starts` and `colors` run in parallel (a TAF's segments and its end).
  PieChartPainter(const std::vector<platform::DateTime>& starts, const std::vector<std::uint32_t>& colors);

  // Paints into the width × height box whose top-left corner is the origin, the clock hand at
  // `utcHour`. Nothing at all without hours.
  void paint(cairo_t* cr, double width, double height, int utcHour) const;

  const std::vector<DateTimeColorPair>& hours() const { return hours_; }

 private:
  std::vector<DateTimeColorPair> hours_;
};

}  // namespace brenmoor

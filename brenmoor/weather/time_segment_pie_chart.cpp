/*
 * Draws a forecast as coloured arcs on a twelve-hour clock face, with a hand at the current hour.
 * The constructor joins starts and colours into pairs and spreads them to hourly entries; paint
 * then draws one 30-degree arc per entry and moves to a smaller ring when the hours pass twelve.
 * The last entry marks the end of the forecast and gets no arc.
 */
#include "brenmoor/weather/time_segment_pie_chart.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace brenmoor {
namespace {

constexpr double kDegrees = M_PI / 180;

void setColor(cairo_t* cr, std::uint32_t argb) {
  // Cairo takes each channel from 0 to 1, so the bytes of the ARGB value are divided by 255.
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

// The clock angle of an hour, clockwise from the right-hand horizontal: hours 0 and 12 point up.
int angleOf(int hour) { return (hour % 12) * 30 - 90; }

}  // namespace

std::vector<DateTimeColorPair> DateTimeColorPair::generateHourlySpacedList(const std::vector<DateTimeColorPair>& pairs) {
  std::vector<DateTimeColorPair> out;
  if (pairs.empty()) return out;
  out.push_back(pairs.front());
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    const DateTimeColorPair& previous = pairs[i - 1];
    const std::int64_t hours = (pairs[i].time.ms() - previous.time.ms()) / platform::kMsPerHour;
    // Fills the gap with the earlier colour: from 18:00 to 21:00 it adds 19:00 and 20:00, and
    // 21:00 comes from the next pair. Gaps under two hours add nothing.
    for (std::int64_t k = 1; k < hours; ++k) out.push_back({previous.time.addMs(k * platform::kMsPerHour), previous.color});
    out.push_back(pairs[i]);
  }
  return out;
}

PieChartPainter::PieChartPainter(const std::vector<platform::DateTime>& starts, const std::vector<std::uint32_t>& colors) {
  std::vector<DateTimeColorPair> pairs;
  // A start without a colour, or a colour without a start, is dropped.
  const std::size_t n = std::min(starts.size(), colors.size());
  pairs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) pairs.push_back({starts[i], colors[i]});
  hours_ = DateTimeColorPair::generateHourlySpacedList(pairs);
}

void PieChartPainter::paint(cairo_t* cr, double width, double height, int utcHour) const {
  if (hours_.empty()) return;
  const double size = height;
  const double cx = width / 2;
  const double cy = height / 2;
  cairo_save(cr);

  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, size / 2, 0, 2 * M_PI);
  setColor(cr, 0xFFFFFFFF);
  cairo_fill(cr);

  cairo_set_line_width(cr, kRingWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  int ring = 0;
  std::optional<int> previousAngle;
  for (std::size_t i = 0; i + 1 < hours_.size(); ++i) {
    const int angle = angleOf(hours_[i].time.hour());
    // 240 is hour 11 and -90 is hour 12 or 0, so a forecast from 18:00 moves inward at midnight. A
    // first entry at the top stays on the outer ring.
    if (previousAngle && angle == -90 && *previousAngle == 240) ++ring;
    previousAngle = angle;
    if (ring >= kMaxRings) {
      // Undoes the cairo_save above, which this early return must do too.
      cairo_restore(cr);
      return;  // more than 36 hours: the pie ends there, without its hand
    }
    // The ring's oval: left and top at 3 + 4r, right and bottom at size - 3 - 4r.
    const double radius = (size - 6 - 8.0 * ring) / 2;
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius, angle * kDegrees, (angle + 30) * kDegrees);
    setColor(cr, hours_[i].color);
    cairo_stroke(cr);
  }

  // Brings any hour into 0 to 23, negative ones included: -5 becomes 19, which points to 120
  // degrees.
  const double hand = angleOf(((utcHour % 24) + 24) % 24) * kDegrees;
  cairo_new_path(cr);
  cairo_move_to(cr, cx, cy);
  cairo_line_to(cr, cx + std::cos(hand) * size / 2, cy + std::sin(hand) * size / 2);
  cairo_set_line_width(cr, 1);
  setColor(cr, 0xFF000000);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace brenmoor

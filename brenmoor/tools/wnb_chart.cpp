/*
 * Draws the weight-and-balance chart with cairo: grid lines with their labels, then the axis
 * titles, then the dots on top. Grid values are round multiples of a step chosen from the axis
 * range, and the chart's geometry places them in the box. Whether the current point is inside
 * comes from the caller and only sets its colour.
 */
#include "brenmoor/tools/wnb_chart.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

void _colour(cairo_t* cr, std::uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

// The path has to be empty here, as cairo_arc() would join a line from an existing current point.
// The clip before the dots and the fill after each one see to that.
void _dot(cairo_t* cr, double x, double y, double radius, std::uint32_t argb) {
  _colour(cr, argb);
  cairo_arc(cr, x, y, radius, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
}

// A label with as many decimals as the step has.
std::string _label(double v, double step) {
  // A step of 0.5 gives one decimal, 0.02 gives two and 200 gives none.
  const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 6);
  return platform::text::toFixed(v, decimals);
}

// The grid values of [lo, hi]: the multiples of the step that lie in it.
std::vector<double> _ticks(double lo, double hi) {
  std::vector<double> out;
  const double step = wnbGridStep(hi - lo);
  if (!(step > 0) || !std::isfinite(step)) return out;
  // Multiplying a counter avoids the rounding error that repeated adding would build up, and the
  // small allowance keeps a top value that rounding puts just above hi. The limit of 100 also ends
  // the loop where k is so large that adding 1 no longer changes it.
  for (double k = std::ceil(lo / step); k * step <= hi + step * 1e-9 && out.size() < 100; k += 1) {
    out.push_back(k * step);
  }
  return out;
}

}  // namespace

// Takes the first of 1, 2, 5 or 10 times a power of ten that is at least a fifth of the range. A
// range of 20 gives 4 and so 5; 1500 gives 300 and so 500; 30 gives 6 and so 10.
double wnbGridStep(double range) {
  if (!(range > 0) || !std::isfinite(range)) return 0;
  const double raw = range / 5;
  const double power = std::pow(10, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0}) {
    if (raw <= m * power) return m * power;
  }
  return 10 * power;
}

void paintWnbChart(cairo_t* cr, const WnbChartGeometry& chart, const WnbPoint& current, bool inside,
                   const std::vector<WnbPoint>& corners, const WnbChartStyle& style) {
  // Without a plotting area or a rising range the scaling would divide by zero or run backwards,
  // so nothing is drawn.
  if (chart.plotWidth() <= 0 || chart.plotHeight() <= 0 || !(chart.maxX > chart.minX) || !(chart.maxY > chart.minY)) {
    return;
  }
  constexpr double band = WnbChartGeometry::kAxisBand;
  cairo_save(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  // Grid and labels.
  cairo_set_line_width(cr, WnbChartStyle::kGridWidth);
  cairo_set_font_size(cr, 11);
  cairo_text_extents_t ext;
  for (double x : _ticks(chart.minX, chart.maxX)) {
    const double bx = chart.toBoxX(x);
    _colour(cr, style.grid);
    cairo_move_to(cr, bx, 0);
    cairo_line_to(cr, bx, chart.plotHeight());
    cairo_stroke(cr);
    const std::string text = _label(x, wnbGridStep(chart.maxX - chart.minX));
    cairo_text_extents(cr, text.c_str(), &ext);
    _colour(cr, style.text);
    // Centres the label on its line but keeps it in the box: in a width of 460, a label 20 wide at
    // the right edge starts at 440, not 450. The inner max keeps the upper limit from falling
    // below 0, which std::clamp does not allow.
    const double lx = std::clamp(bx - ext.width / 2, 0.0, std::max(0.0, chart.width - ext.width));
    cairo_move_to(cr, lx - ext.x_bearing, chart.plotHeight() + 6 - ext.y_bearing);
    cairo_show_text(cr, text.c_str());
  }
  for (double y : _ticks(chart.minY, chart.maxY)) {
    const double by = chart.toBoxY(y);
    _colour(cr, style.grid);
    cairo_move_to(cr, band, by);
    cairo_line_to(cr, chart.width, by);
    cairo_stroke(cr);
    const std::string text = _label(y, wnbGridStep(chart.maxY - chart.minY));
    cairo_text_extents(cr, text.c_str(), &ext);
    _colour(cr, style.text);
    const double ly = std::clamp(by - ext.height / 2, 0.0, std::max(0.0, chart.plotHeight() - ext.height));
    // Taking off the bearings places the visible ink, not the text origin: its right edge ends 4
    // short of the plotting area.
    cairo_move_to(cr, band - 4 - ext.width - ext.x_bearing, ly - ext.y_bearing);
    cairo_show_text(cr, text.c_str());
  }

  // Titles: "Weight" up the left edge, "Arm" along the bottom.
  cairo_set_font_size(cr, WnbChartStyle::kTitleSize * 0.8);
  _colour(cr, style.text);
  cairo_text_extents(cr, "Arm", &ext);
  cairo_move_to(cr, band + (chart.plotWidth() - ext.width) / 2 - ext.x_bearing, chart.height - 4);
  cairo_show_text(cr, "Arm");
  cairo_text_extents(cr, "Weight", &ext);
  cairo_save(cr);
  // The start is set before the turn, in unrotated coordinates. The text then runs upwards, so it
  // starts half its length below the middle: for a height of 300 and a length of 40, from 170 up
  // to 130.
  cairo_move_to(cr, 14, (chart.plotHeight() + ext.width) / 2);
  cairo_rotate(cr, -std::numbers::pi / 2);
  cairo_show_text(cr, "Weight");
  cairo_restore(cr);

  // Dots, whole where they lie on the box.
  cairo_rectangle(cr, 0, 0, chart.width, chart.height);
  cairo_clip(cr);
  // Drawn before the corners: a corner at the same place, being smaller, leaves a ring of this dot
  // visible.
  _dot(cr, chart.toBoxX(current.arm), chart.toBoxY(current.weight), WnbChartGeometry::kCentreRadius,
       inside ? WnbChartStyle::kInside : WnbChartStyle::kOutside);
  for (const auto& c : corners) {
    _dot(cr, chart.toBoxX(c.arm), chart.toBoxY(c.weight), WnbChartGeometry::kCornerRadius, WnbChartStyle::kCorner);
  }
  cairo_restore(cr);
}

}  // namespace brenmoor

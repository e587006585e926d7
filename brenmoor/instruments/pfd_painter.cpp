/*
 * Draws the flight display in layers: paint() stores the context in cr_ and runs the section
 * methods in order, each over the ones before, with sky and ground first. The sections pass
 * display units to the shape helpers, which convert them, while drawText() and rotate() take
 * pixels. Moving parts are drawn at fixed places on a turned or shifted canvas, between a save and
 * a restore. The sections share the text layout and lineWidth_, which headingDial() changes for
 * those after it.
 */
#include "brenmoor/instruments/pfd_painter.h"

#include <pango/pangocairo.h>

#include <array>
#include <cmath>
#include <numbers>

#include "brenmoor/instruments/instrument_list.h"

namespace brenmoor {

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The nearest whole number, halves away from zero, never "-0".
std::string wholeText(double v) { return InstrumentList::wholeText(v); }

// The non-negative remainder.
double posMod(double x, double n) { return x - n * std::floor(x / n); }

void setColour(cairo_t* cr, std::uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

// Makes the one layout a painter uses. The caller owns the returned reference; the painter's
// unique_ptr ends it with g_object_unref.
PangoLayout* newLayout() {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* layout = pango_layout_new(context);
  g_object_unref(context);  // the layout holds its own reference
  pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
  pango_layout_set_auto_dir(layout, FALSE);
  return layout;
}

// Angle-of-attack marks, bottom up: lines in display units, whether the threshold is reached
// inclusively (the lowest mark is lit at 0), the threshold and the lit colour.
struct AoaMark {
  std::vector<std::array<double, 4>> lines;
  bool circle;
  bool inclusive;
  double threshold;
  std::uint32_t colour;
};

// Built on the first call and kept. The thresholds rise from the bottom up, so the lit marks form
// an unbroken column: an aoa of 0.5 lights the lowest five and not the one at 0.5, which needs
// more than its threshold.
const std::vector<AoaMark>& aoaMarks() {
  static const std::vector<AoaMark> marks = {
      {{{-44, 6, -26, 6}}, false, true, 0, PfdPainter::kGreen},
      {{{-44, 9, -26, 9}}, false, false, 0.16666666666666663, PfdPainter::kGreen},
      {{{-44, 12, -38, 12}, {-32, 12, -26, 12}}, true, false, 0.25, PfdPainter::kGreen},
      {{{-44, 15, -26, 15}}, false, false, 0.33333333333333337, PfdPainter::kYellow},
      {{{-44, 18, -38, 18}, {-32, 18, -26, 18}}, false, false, 0.41666666666666663, PfdPainter::kYellow},
      {{{-44, 21, -35, 18}, {-35, 18, -26, 21}}, false, false, 0.5, PfdPainter::kYellow},
      {{{-44, 24, -35, 21}, {-35, 21, -26, 24}}, false, false, 0.5833333333333333, PfdPainter::kYellow},
      {{{-44, 27, -35, 24}, {-35, 24, -26, 27}}, false, false, 0.6666666666666667, PfdPainter::kRed},
      {{{-44, 30, -35, 27}, {-35, 27, -26, 30}}, false, false, 0.8333333333333334, PfdPainter::kRed},
  };
  return marks;
}

}  // namespace

PfdPainter::PfdPainter(const PfdData& data, double height, double width)
    : data_(data), height_(height), width_(width), layout_(newLayout(), g_object_unref) {
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  // An absolute size is not scaled by the screen's resolution: a height of 400 gives 10 pixels.
  // The layout copies the description, which can then be freed.
  pango_font_description_set_absolute_size(font, textSize() * PANGO_SCALE);
  pango_layout_set_font_description(layout_.get(), font);
  pango_font_description_free(font);
}

PfdPainter::~PfdPainter() = default;

// --- shapes, in display units ---

void PfdPainter::drawText(const std::string& text, double x, double y) {
  PangoLayout* layout = layout_.get();
  // Turned and upright texts share the layout, so its context must take on the canvas's present
  // transformation before the text is measured.
  pango_cairo_update_layout(cr_, layout);
  pango_layout_set_text(layout, text.c_str(), -1);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  setColour(cr_, kWhite);
  cairo_move_to(cr_, x, y - logical.height / 2.0);
  pango_cairo_show_layout(cr_, layout);
  cairo_new_path(cr_);
  // Records where the text lands after all turns and shifts; a text that a clip cuts away is
  // recorded too.
  double dx = x, dy = y;
  cairo_user_to_device(cr_, &dx, &dy);
  texts_.push_back(Text{text, dx, dy});
}

void PfdPainter::drawLine(double x1, double y1, double x2, double y2, std::uint32_t colour) {
  setColour(cr_, colour);
  cairo_set_line_width(cr_, lineWidth_);
  cairo_new_path(cr_);
  cairo_move_to(cr_, _x(x1), _y(y1));
  cairo_line_to(cr_, _x(x2), _y(y2));
  cairo_stroke(cr_);
}

void PfdPainter::fillRect(double left, double top, double right, double bottom, std::uint32_t colour) {
  setColour(cr_, colour);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, _x(left), _y(top), _x(right) - _x(left), _y(bottom) - _y(top));
  cairo_fill(cr_);
}

void PfdPainter::strokeRect(double left, double top, double right, double bottom, std::uint32_t colour) {
  setColour(cr_, colour);
  cairo_set_line_width(cr_, lineWidth_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, _x(left), _y(top), _x(right) - _x(left), _y(bottom) - _y(top));
  cairo_stroke(cr_);
}

void PfdPainter::fillCircle(double x, double y, double radiusPixels, std::uint32_t colour) {
  setColour(cr_, colour);
  cairo_new_path(cr_);
  cairo_arc(cr_, _x(x), _y(y), radiusPixels, 0, 2 * std::numbers::pi);
  cairo_fill(cr_);
}

void PfdPainter::polygon(const std::vector<Point>& points, std::uint32_t colour, bool fill, bool close) {
  setColour(cr_, colour);
  cairo_new_path(cr_);
  for (const Point& p : points) cairo_line_to(cr_, _x(p.x), _y(p.y));
  if (close) cairo_close_path(cr_);
  if (fill) {
    cairo_fill(cr_);
  } else {
    cairo_set_line_width(cr_, lineWidth_);
    cairo_stroke(cr_);
  }
}

void PfdPainter::rotate(double degrees, double px, double py) {
  // Moves the pivot to the origin, turns, and moves back. The turn adds to the transformation
  // already in force, so callers save and restore around it.
  cairo_translate(cr_, px, py);
  cairo_rotate(cr_, radians(degrees));
  cairo_translate(cr_, -px, -py);
}

// --- the display ---

void PfdPainter::paint(cairo_t* cr) {
  cr_ = cr;
  texts_.clear();
  // headingDial() leaves another width behind, so each paint has to start from this one again.
  lineWidth_ = 1.5;
  cairo_save(cr);
  cairo_new_path(cr);
  attitude();
  angleOfAttack();
  bankScale();
  aircraftSymbol();
  airspeedTape();
  altitudeTape();
  verticalSpeed();
  headingDial();
  courseReadout();
  glidePath();
  cairo_restore(cr);
  cr_ = nullptr;
}

void PfdPainter::attitude() {
  const double unit = height_ / 200;
  cairo_save(cr_);
  rotate(-data_.roll, _x(0), _y(0));
  // Coming after the turn, the shift runs along the banked vertical, not straight down the screen.
  // One degree is 4 y-units: at a height of 400, a pitch of 5 shifts by 40 pixels.
  cairo_translate(cr_, 0, 4 * data_.pitch * unit);  // nose up moves the picture down
  fillRect(-400, 360, 400, 0, kSky);
  fillRect(-400, 0, 400, -360, kGround);
  drawLine(-150, 0, 150, 0, kWhite);
  // Centres eleven rungs, 2.5 degrees apart, near the pitch: a pitch of 3 gives c = 5 and rungs
  // from -7.5 to 17.5. Multiples of 2.5 are exact in a double, so the comparisons with 0 below can
  // be exact.
  const double c = 2.5 * std::round((data_.pitch + 1.25) / 2.5);
  for (int i = 0; i <= 10; ++i) {
    const double p = c - 12.5 + 2.5 * i;
    const double y = 4 * p;
    if (posMod(p, 10) == 0) {
      drawLine(-12, y, 12, y, kWhite);
      if (p == 0) continue;  // the horizon itself: no label, no tick
      drawText(wholeText(std::fabs(p)), _x(12), _y(y));
    }
    if (posMod(p, 5) == 0) {
      drawLine(-4, y, 4, y, kWhite);
    } else {
      drawLine(-2, y, 2, y, kWhite);
    }
  }
  cairo_restore(cr_);
}

void PfdPainter::angleOfAttack() {
  fillRect(-45, 5, -25, 31, kBlack);
  for (const AoaMark& m : aoaMarks()) {
    const bool lit = m.inclusive ? data_.aoa >= m.threshold : data_.aoa > m.threshold;
    const std::uint32_t colour = lit ? m.colour : kGrey;
    for (const auto& l : m.lines) drawLine(l[0], l[1], l[2], l[3], colour);
    if (m.circle) {
      setColour(cr_, colour);
      cairo_set_line_width(cr_, lineWidth_);
      cairo_new_path(cr_);
      cairo_arc(cr_, _x(-35), _y(12), 4, 0, 2 * std::numbers::pi);
      cairo_stroke(cr_);
    }
  }
}

void PfdPainter::bankScale() {
  const double unit = height_ / 200;
  const double cx = _x(0), cy = _y(0);
  cairo_save(cr_);
  rotate(-data_.roll, cx, cy);
  setColour(cr_, kWhite);
  cairo_set_line_width(cr_, lineWidth_);
  cairo_new_path(cr_);
  // Cairo measures angles clockwise from the right, so -90 is straight up and the arc reaches 60
  // degrees to each side.
  cairo_arc(cr_, cx, cy, 70 * unit, radians(-90 - 60), radians(-90 + 60));
  cairo_stroke(cr_);
  for (const auto& [angle, outer] : std::array<std::pair<double, double>, 10>{
           {{-60, 75}, {-30, 75}, {30, 75}, {60, 75}, {-45, 73}, {-20, 73}, {-10, 73}, {10, 73}, {20, 73}, {45, 73}}}) {
    cairo_save(cr_);
    rotate(angle, cx, cy);
    drawLine(0, outer, 0, 70, kWhite);
    cairo_restore(cr_);
  }
  polygon({{-7, 75}, {0, 70}, {7, 75}}, kWhite, true);
  cairo_restore(cr_);
  // The canvas is upright again: this pointer stays put, and the slip bar moves 2 x-units per unit
  // of slip, so a slip of 3 puts it from -1 to 13.
  polygon({{7, 65}, {0, 70}, {-7, 65}}, kWhite, true);
  fillRect(2 * data_.slip - 7, 64, 2 * data_.slip + 7, 62, kWhite);
}

void PfdPainter::aircraftSymbol() {
  fillRect(-45, 1, -20, -1, kYellow);
  fillRect(20, 1, 45, -1, kYellow);
  polygon({{0, 0}, {-15, -10}, {0, -5}, {15, -10}}, kYellow, true);
}

void PfdPainter::airspeedTape() {
  const double unit = height_ / 200;
  cairo_save(cr_);
  cairo_rectangle(cr_, _x(-80), _y(35), _x(-50) - _x(-80), _y(-35) - _y(35));
  cairo_clip(cr_);
  // Marks stand 1.5 y-units per knot apart, and the shift brings the present speed to the middle.
  // At 87 knots e is 9, the marks run from 60 to 120, and 90 lies 4.5 units above the middle. The
  // window shows about 23 knots either way, within the 30 drawn around the nearest ten.
  cairo_translate(cr_, 0, 1.5 * data_.airspeed * unit);
  const double e = std::round(data_.airspeed / 10);
  for (double v = 10 * e - 30; v <= 10 * e + 30; v += 10) {
    if (v < 0) continue;
    drawLine(-50, 1.5 * v, -55, 1.5 * v, kWhite);
    drawText(wholeText(std::fabs(v)), _x(-75), _y(1.5 * v));
  }
  for (double v = 10 * e - 30; v <= 10 * e + 30; v += 5) {
    if (v < 0) continue;
    drawLine(-50, 1.5 * v, -53, 1.5 * v, kWhite);
  }
  cairo_restore(cr_);
  polygon({{-80, 3}, {-55, 3}, {-50, 0}, {-55, -3}, {-80, -3}}, kBlack, true);
  drawText(wholeText(std::fabs(data_.airspeed)), _x(-75), _y(0));
  strokeRect(-80, 35, -50, -35, kWhite);
}

void PfdPainter::altitudeTape() {
  const double unit = height_ / 200;
  cairo_save(cr_);
  cairo_rectangle(cr_, _x(35), _y(35), _x(85) - _x(35), _y(-35) - _y(35));
  cairo_clip(cr_);
  cairo_translate(cr_, 0, 0.15 * data_.pressureAltitude * unit);
  // In tens of feet.
  const double k = std::round(data_.pressureAltitude / 100);
  // A step of 1 in g is ten feet, so 1.5 units each matches the shift of 0.15 per foot, and the
  // label adds the last zero: 4530 feet gives k = 45 and labels from "4200" to "4800".
  const double low = (100 * k - 300) / 10, high = (100 * k + 300) / 10;
  for (double g = low; g <= high; g += 10) {
    drawLine(50, 1.5 * g, 55, 1.5 * g, kWhite);
    drawText(wholeText(g) + "0", _x(55), _y(1.5 * g));
  }
  for (double g = low; g <= high; g += 2) drawLine(50, 1.5 * g, 53, 1.5 * g, kWhite);
  cairo_restore(cr_);
  polygon({{50, 0}, {55, 3}, {85, 3}, {85, -3}, {55, -3}}, kBlack, true);
  drawText(wholeText(data_.pressureAltitude), _x(55), _y(0));
  strokeRect(50, 35, 85, -35, kWhite);
}

void PfdPainter::verticalSpeed() {
  for (double s : {1.0, -1.0}) {
    drawLine(85, s * 7.5, 90, s * 7.5, kWhite);
    drawLine(85, s * 15, 95, s * 15, kWhite);
    drawLine(85, s * 22.5, 90, s * 22.5, kWhite);
  }
  polygon({{85, 30}, {98, 30}, {98, 7.5}, {85, 0}, {98, -7.5}, {98, -30}, {85, -30}}, kWhite, false, false);
  drawText("1", _x(90), _y(18));
  drawText("1", _x(90), _y(-12));
  drawText("2", _x(90), _y(33));
  drawText("2", _x(90), _y(-27));
  const double v = 1.5 * data_.verticalSpeed / 100;
  const std::vector<Point> pointer = {{85, v}, {92, v + 3.75}, {98, v + 3.75}, {98, v - 3.75}, {92, v - 3.75}};
  polygon(pointer, kBlack, true);
  polygon(pointer, kWhite, false);
  // Only the hundreds digit goes in the pointer: -1540 leaves 540 and shows 5, at v = -23.1. The
  // scale gives the thousands, the pointer's side the sign.
  const double hundreds = std::trunc(std::fmod(std::fabs(data_.verticalSpeed), 1000) / 100);
  drawText(wholeText(hundreds), _x(90), _y(v));
}

void PfdPainter::headingDial() {
  const double unit = height_ / 200;
  const double cx = _x(0), cy = _y(-95);
  polygon({{-5, -60}, {0, -65}, {5, -60}}, kWhite, true);
  for (double angle : {-18.0, -9.0, 9.0, 18.0}) {
    cairo_save(cr_);
    rotate(angle, cx, cy);
    drawLine(0, -60, 0, -65, kWhite);
    cairo_restore(cr_);
  }

  // The card turns so that the heading is at the top.
  pango_cairo_update_layout(cr_, layout_.get());
  // The width of "0" stands in for each character when centring: a one-character label moves left
  // by half of it, a two-character one by all of it.
  pango_layout_set_text(layout_.get(), "0", -1);
  PangoRectangle digit;
  pango_layout_get_pixel_extents(layout_.get(), nullptr, &digit);
  static const std::array<const char*, 12> labels = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
  cairo_save(cr_);
  // The card's turn and each label's own add up: at a yaw of 90, "E" is turned by -90 + 90 = 0 and
  // stands at the top.
  rotate(-data_.yaw, cx, cy);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    cairo_save(cr_);
    rotate(30.0 * static_cast<double>(i), cx, cy);
    drawLine(0, -65, 0, -70, kWhite);
    const double shift = std::string(labels[i]).size() == 1 ? digit.width / 2.0 : digit.width;
    drawText(labels[i], _x(0) - shift, _y(-75));
    cairo_restore(cr_);
  }
  cairo_restore(cr_);

  drawLine(0, -105, 0, -85, kWhite);
  fillRect(-13, -50, 13, -58, kBlack);
  strokeRect(-13, -50, 13, -58, kWhite);
  drawText(wholeText(posMod(data_.yaw + 360, 360)) + "°", _x(-10), _y(-54));

  lineWidth_ = 4;
  if (data_.turnRate != 0 && std::isfinite(data_.turnRate)) {
    setColour(cr_, kPurple);
    cairo_set_line_width(cr_, lineWidth_);
    cairo_new_path(cr_);
    // One degree of arc per degree per second. A negative rate needs the negative arc: cairo_arc
    // would add a full turn to the smaller end angle and draw nearly the whole circle.
    const double start = radians(-90), end = radians(-90 + data_.turnRate);
    if (data_.turnRate > 0) {
      cairo_arc(cr_, cx, cy, 30 * unit, start, end);
    } else {
      cairo_arc_negative(cr_, cx, cy, 30 * unit, start, end);
    }
    cairo_stroke(cr_);
  }

  cairo_save(cr_);
  // Pointer, dots and bar share this turn, the bearing relative to the heading: a course of 90 at
  // a yaw of 60 points 30 degrees clockwise from the top.
  rotate(posMod(data_.courseTo - data_.yaw + 360, 360), cx, cy);
  for (int k = 1; k <= 5; ++k) {
    fillCircle(5.0 * k, -95, unit, kWhite);
    fillCircle(-5.0 * k, -95, unit, kWhite);
  }
  lineWidth_ = 2;  // and for the rest of the paint
  drawLine(0, -115, 0, -105, kPurple);
  drawLine(0, -85, 0, -80, kPurple);
  polygon({{0, -75}, {-5, -80}, {5, -80}}, kPurple, true);
  // Dots are 5 x-units apart, so a deviation of 2 lies on the second dot. The bar slides in the
  // gap the pointer leaves between -105 and -85.
  drawLine(5 * data_.courseDeviation, -105, 5 * data_.courseDeviation, -85, kPurple);
  cairo_restore(cr_);
}

void PfdPainter::courseReadout() {
  fillRect(45, -70, 71, -78, kBlack);
  strokeRect(45, -70, 71, -78, kWhite);
  drawText(wholeText(posMod(data_.courseTo + 360, 360)) + "°", _x(48), _y(-74));
}

void PfdPainter::glidePath() {
  const double unit = height_ / 200;
  strokeRect(45, 25, 50, -25, kWhite);
  drawLine(45, 0, 50, 0, kWhite);
  for (double y : {16.8, 8.4, -8.4, -16.8}) fillCircle(47.5, y, unit, kWhite);
  const double g = data_.glidePathAngle;
  // 30 y-units per degree from 3: an angle of 2.72 lies on the dot at 8.4, a steeper 3.28 at -8.4.
  // The held ends, 2.3 and 3.7, fail the strict tests and turn purple. An angle of 0 gives y = 90,
  // beyond the top edge at 75, so no marker shows.
  fillCircle(47.5, 30 * (3 - g), 1.5 * unit, g > 2.3 && g < 3.7 ? kCyan : kPurple);
  drawText("G", _x(44), _y(28));
}

}  // namespace brenmoor

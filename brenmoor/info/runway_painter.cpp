/*
 * Works out and draws an airport's runway diagram with Cairo and Pango. layout() does the geometry
 * without drawing: it reads the thresholds of the rows, takes the largest span between them as the
 * scale, then places each runway, finds its widest stretch between crossings and adds its lines to
 * the text block. paint() runs layout() again for the size it is given and strokes the runways in
 * row order, each followed by its labels, with the text block last. The object's fields are not
 * changed by either, so both can be repeated at different sizes.
 */
#include "brenmoor/info/runway_painter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

#include "brenmoor/destination/row_values.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

constexpr double kPi = std::numbers::pi;
// Below 1, so that where two runways cross, the one beneath still shows through.
constexpr double kLineOpacity = 0.8;
// Pixels of line per foot of runway width: 150 feet give 5 pixels, whatever the size of the area
// or the extent of the diagram.
constexpr double kStrokePerFoot = 1.0 / 30;

// The column as stored: text as it is, a number as its text, anything else "".
std::string _text(const platform::db::Row& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end()) return {};
  if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&it->second)) return platform::text::intToText(*i);
  if (const auto* d = std::get_if<double>(&it->second)) return platform::text::doubleToText(*d);
  return {};
}

// The four thresholds in the order they are read: LE latitude, HE latitude, LE longitude, HE longitude.
struct _Thresholds {
  std::array<double, 4> v{0, 0, 0, 0};
  // False goes together with four zeros in v, which is why layout() can test allZero() for both
  // unreadable thresholds and ones at 0°, 0°.
  bool readable = false;
  double leLat() const { return v[0]; }
  double heLat() const { return v[1]; }
  double leLon() const { return v[2]; }
  double heLon() const { return v[3]; }
  bool allZero() const { return v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0; }
};

_Thresholds _thresholds(const platform::db::Row& row) {
  static const std::array<const char*, 4> kColumns = {"LELatitude", "HELatitude", "LELongitude", "HELongitude"};
  _Thresholds t;
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    auto value = parseTextNumber(row, kColumns[i]);
    // One that cannot be read makes the runway one without thresholds: it is placed from its
    // heading, never towards 0°, 0° from the ends that could be read.
    if (!value) return _Thresholds{};
    t.v[i] = *value;
  }
  // Thresholds all at 0°, 0° are no thresholds either: they would stretch the diagram's extent
  // and cross nothing real.
  t.readable = !t.allZero();
  return t;
}

// Where the runway is crossed, 0 at its LE end and 1 at its HE end, by every other readable runway.
std::pair<double, double> _freeStretch(const _Thresholds& self, const std::vector<_Thresholds>& all) {
  // Solves for the crossing of two segments with longitude as x and latitude as y. t is the
  // position along this runway and s along the other; both must lie in 0 to 1, or only the
  // prolonged lines meet. One crossing at 0.3 gives the cuts 0, 0.3, 1 and the result 0.3 to 1.
  std::vector<double> cuts{0, 1};
  const double x1 = self.leLon(), y1 = self.leLat(), x2 = self.heLon(), y2 = self.heLat();
  for (const auto& other : all) {
    if (!other.readable) continue;
    const double x3 = other.leLon(), y3 = other.leLat(), x4 = other.heLon(), y4 = other.heLat();
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (d == 0) continue;  // parallel, or the runway itself
    const double t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / d;
    const double s = -((x1 - x2) * (y1 - y3) - (y1 - y2) * (x1 - x3)) / d;
    if (t >= 0 && t <= 1 && s >= 0 && s <= 1) cuts.push_back(t);
  }
  // Crossings were added in row order, and the gaps below are only meaningful between neighbours.
  std::sort(cuts.begin(), cuts.end());
  std::pair<double, double> widest{0, 1};
  // Starts below any real gap, so the first stretch is taken even when it has no length; of equal
  // stretches the one nearest LE stays.
  double gap = -1;
  for (std::size_t i = 1; i < cuts.size(); ++i) {
    if (cuts[i] - cuts[i - 1] > gap) {
      gap = cuts[i] - cuts[i - 1];
      widest = {cuts[i - 1], cuts[i]};
    }
  }
  return widest;
}

// "●<ident> RP LIGHTS ILS VGSI \n" of one runway end.
std::string _endLine(const platform::db::Row& row, const std::string& end) {
  // Blank columns are skipped together with their space: ident 09 with pattern "Y" and nothing
  // else gives "●09 RP " and the line end.
  std::string line = "\u25CF" + _text(row, end + "Ident") + " ";
  if (_text(row, end + "Pattern") == "Y") line += "RP ";
  for (const char* column : {"Lights", "ILS", "VGSI"}) {
    const std::string value = _text(row, end + column);
    if (!value.empty()) line += value + " ";
  }
  return line + "\n";
}

// The opacity multiplies the colour's own alpha: 0xFF at 0.8 paints with alpha 0.8.
void _setColour(cairo_t* cr, std::uint32_t argb, double opacity = 1) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0 * opacity);
}

using _LayoutPtr = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

// The absolute size is in pixels times PANGO_SCALE, so the text doesn't depend on the screen's
// font resolution. It is held at 1 pixel or more for very small areas. The layout keeps its own
// copy of the font description, which is why that can be freed at once.
_LayoutPtr _textLayout(cairo_t* cr, const std::string& text, double pixelSize) {
  _LayoutPtr layout(pango_cairo_create_layout(cr), g_object_unref);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(font, std::max(1.0, pixelSize) * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT);
  pango_layout_set_auto_dir(layout.get(), FALSE);
  pango_layout_set_text(layout.get(), text.c_str(), -1);
  return layout;
}

// The logical size, not the ink: it counts spaces and empty lines too, which the placing of the
// size label in paint() relies on.
std::pair<double, double> _size(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  return {static_cast<double>(logical.width), static_cast<double>(logical.height)};
}

}  // namespace

RunwayPainter::RunwayPainter(const AirportDestination& airport, std::uint32_t textArgb)
    : RunwayPainter(airport.runways, airport.coordinate, airport.geoVariation, textArgb) {}

RunwayPainter::RunwayPainter(platform::db::Rows runways, Coordinate reference, std::optional<double> variation,
                             std::uint32_t textArgb)
    : runways_(std::move(runways)), reference_(reference), variation_(variation), textArgb_(textArgb) {}

// Only the first two characters count, so "36L" is read as 36. With a variation of -3.7 it gives
// 360 - 3.7 = 356.3 degrees; the result is not brought back into 0 to 360, which the sine and
// cosine in layout() don't need.
double RunwayPainter::getRunwayHeadingFromIdent(std::string_view ident, std::optional<double> variation) {
  if (ident.size() > 2) ident = ident.substr(0, 2);
  // The leading digits: "09" and "36" as written, and "9L" as the 9 it names.
  std::size_t digits = 0;
  while (digits < ident.size() && ident[digits] >= '0' && ident[digits] <= '9') ++digits;
  double tens = 0;
  if (digits > 0) {
    tens = platform::text::parseDouble(ident.substr(0, digits)).value_or(0);
  } else if (ident == "N") {
    tens = 0;
  } else if (ident == "NE") {
    tens = 4.5;
  } else if (ident == "E") {
    tens = 9;
  } else if (ident == "SE") {
    tens = 13.5;
  } else if (ident == "S") {
    tens = 18;
  } else if (ident == "SW") {
    tens = 22.5;
  } else if (ident == "W") {
    tens = 27;
  } else if (ident == "NW") {
    tens = 31.5;
  }
  return tens * 10 + variation.value_or(0);
}

// Matches on the beginning of the text, so "ASPH" with anything after it is asphalt. Unknown
// surfaces and texts under four characters share the grey of concrete.
std::uint32_t RunwayPainter::runwayColorFromSurface(const platform::db::Row& runway) {
  const std::string surface = _text(runway, "Surface");
  if (surface.size() >= 5 && surface.compare(0, 5, "WATER") == 0) return 0xFF2196F3;
  if (surface.size() < 4) return 0xFF9E9E9E;
  const std::string head = surface.substr(0, 4);
  if (head == "ASPH") return 0xFF616161;
  if (head == "CONC") return 0xFF9E9E9E;
  if (head == "TURF") return 0xFF4CAF50;
  if (head == "DIRT") return 0xFF795548;
  if (head == "SAND") return 0xFFFFE082;
  return 0xFF9E9E9E;
}

std::string RunwayPainter::getAirportVariationDirection(std::optional<double> variation) {
  if (!variation || *variation == 0) return "";
  return *variation > 0 ? "E" : "W";
}

// The sign is carried by the letter alone, so it comes from the untruncated value: -0.4 reads "VAR
// 0° W".
std::string RunwayPainter::variationLine(double variation) {
  return "VAR " + platform::text::intToText(static_cast<std::int64_t>(std::trunc(std::abs(variation)))) + "\u00B0 " +
         getAirportVariationDirection(variation);
}

// Two passes over the rows: the first needs all thresholds, because the scale and the crossings of
// one runway depend on the others.
RunwayPainter::Layout RunwayPainter::layout(double width, double height) const {
  Layout out;
  const double side = std::min(width, height);
  out.side = side;
  const double lat0 = reference_.latitude, lon0 = reference_.longitude;

  std::vector<_Thresholds> all;
  all.reserve(runways_.size());
  double maxLat = -180, minLat = 180, maxLon = -180, minLon = 180;
  for (const auto& row : runways_) {
    all.push_back(_thresholds(row));
    const auto& t = all.back();
    if (!t.readable) continue;
    maxLat = std::max({maxLat, t.leLat(), t.heLat()});
    minLat = std::min({minLat, t.leLat(), t.heLat()});
    maxLon = std::max({maxLon, t.leLon(), t.heLon()});
    minLon = std::min({minLon, t.leLon(), t.heLon()});
  }
  // One span serves both axes, so the shape is not stretched. Without readable thresholds this is
  // -360, which a lone runway replaces with its own arc below.
  double extent = std::max(maxLon - minLon, maxLat - minLat);

  out.text = Destination::toSexagesimal(reference_) + "\n";
  if (variation_) {
    out.text += variationLine(*variation_) + "\n\n";
  } else {
    out.text += "\n";
  }

  for (std::size_t i = 0; i < runways_.size(); ++i) {
    const auto& row = runways_[i];
    // A copy, because a lone runway without thresholds gets computed ones written into it.
    _Thresholds t = all[i];
    std::pair<double, double> free{0, 1};
    if (t.readable) free = _freeStretch(t, all);
    const double widthFeet = parseTextNumber(row, "Width").value_or(kDefaultWidthFeet);
    const std::string lengthText = _text(row, "Length");
    // Leaves the runway out of the drawing and the text block alike, as do the other skips in this
    // loop.
    if (lengthText == "0") continue;

    if (t.allZero()) {
      // Placing from the heading centres the runway on the reference point; several would all be
      // laid across that one point.
      if (runways_.size() != 1) continue;
      const auto length = parseTextNumber(row, "Length");
      if (!length) {
        platform::log::debug("airport diagram: a runway without thresholds or length is not drawn");
        continue;
      }
      const double theta = getRunwayHeadingFromIdent(_text(row, "LEIdent"), variation_) * kPi / 180;
      // Length in degrees of arc: 6076 feet are one minute, 1/60 of a degree. Half of it goes to
      // each side of the reference point, LE behind and HE ahead along the LE heading, so heading
      // 90 puts LE in the west.
      const double arc = *length / kFeetPerMinute / 60;
      t.v = {lat0 - std::cos(theta) * arc / 2, lat0 + std::cos(theta) * arc / 2, lon0 - std::sin(theta) * arc / 2,
             lon0 + std::sin(theta) * arc / 2};
      // With its own length as extent, a lone runway fills half the side, whatever its length.
      extent = arc;
    }
    // Ends that coincide, or a length read as zero, would make px and py divide by zero. The
    // negated test catches NaN as well.
    if (!(extent > 0) || !std::isfinite(extent)) {
      platform::log::debug("airport diagram: the runways have no extent to draw");
      continue;
    }
    // The reference point lands in the middle of the square, with one extent to each side. For a
    // side of 400 and an extent of 0.02°, a point 0.01° east is at x = 0.03 * 400 / 0.04 = 300.
    // Latitude is subtracted the other way round because y grows downwards.
    auto px = [&](double lon) { return (lon - (lon0 - extent)) * side / (2 * extent); };
    auto py = [&](double lat) { return ((lat0 + extent) - lat) * side / (2 * extent); };

    DrawnRunway r;
    r.row = i;
    r.leX = px(t.leLon());
    r.leY = py(t.leLat());
    r.heX = px(t.heLon());
    r.heY = py(t.heLat());
    r.strokeWidth = widthFeet * kStrokePerFoot;
    r.colour = runwayColorFromSurface(row);
    r.freeStart = free.first;
    r.freeEnd = free.second;
    // The mapping to pixels is linear, so the fraction found in degrees holds on the drawn line
    // too.
    const double mid = (free.first + free.second) / 2;
    r.labelX = r.leX + mid * (r.heX - r.leX);
    r.labelY = r.leY + mid * (r.heY - r.leY);
    r.leLabel = _text(row, "LEIdent") + " ";
    r.heLabel = _text(row, "HEIdent") + " ";
    // The line end matters to paint(): it doubles the label's height and so lifts the text off the
    // runway.
    r.sizeLabel = lengthText + "x" + _text(row, "Width") + "\n";
    out.runways.push_back(std::move(r));

    out.text += _endLine(row, "LE") + _endLine(row, "HE") + "  " + lengthText + "x" + _text(row, "Width") + " " +
                _text(row, "Surface") + "\n\n";
  }
  return out;
}

void RunwayPainter::paint(cairo_t* cr, double width, double height) const {
  const Layout l = layout(width, height);
  const double side = l.side;
  cairo_save(cr);
  for (const auto& r : l.runways) {
    _setColour(cr, r.colour, kLineOpacity);
    cairo_set_line_width(cr, r.strokeWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // Drops any path the caller left on the context, which the stroke would otherwise draw as
    // well.
    cairo_new_path(cr);
    cairo_move_to(cr, r.leX, r.leY);
    cairo_line_to(cr, r.heX, r.heY);
    cairo_stroke(cr);

    // The angle of the line from HE to LE in the diagram's latitude-up frame, and the bearing.
    const double a = std::atan2(-(r.leY - r.heY), r.leX - r.heX);
    // The bearing from HE to LE, clockwise from the top. With LE due north of HE, a is 90° and
    // beta 0: the HE label stands unturned below its end, and the LE label is turned by half a
    // circle.
    const double beta = kPi / 2 - a;
    _setColour(cr, textArgb_);

    auto le = _textLayout(cr, r.leLabel, side / 64);
    auto [leW, leH] = _size(le.get());
    (void)leH;
    cairo_save(cr);
    cairo_translate(cr, r.leX, r.leY);
    // Turned so that up points towards HE; the text hangs down from the origin and so lies outside
    // the threshold.
    cairo_rotate(cr, beta - kPi);
    cairo_move_to(cr, -leW / 2, 0);
    pango_cairo_show_layout(cr, le.get());
    cairo_restore(cr);

    auto he = _textLayout(cr, r.heLabel, side / 64);
    auto [heW, heH] = _size(he.get());
    (void)heH;
    cairo_save(cr);
    cairo_translate(cr, r.heX, r.heY);
    cairo_rotate(cr, beta);
    cairo_move_to(cr, -heW / 2, 0);
    pango_cairo_show_layout(cr, he.get());

    // The size label, turned along the runway at the middle of its free stretch.
    cairo_rotate(cr, kPi / 2);
    const double lengthPx = std::hypot(r.heX - r.leX, r.heY - r.leY);
    cairo_translate(cr, -(1 - (r.freeStart + r.freeEnd) / 2) * lengthPx, 0);
    auto size = _textLayout(cr, r.sizeLabel, side / 96);
    auto [sw, sh] = _size(size.get());
    // The label is two lines high, the second empty. With a 5 pixel stroke and a height of 20 it
    // starts at -12.5, so its text ends at -2.5, the edge of the stroke.
    cairo_move_to(cr, -sw / 2, -(r.strokeWidth + sh) / 2);
    pango_cairo_show_layout(cr, size.get());
    cairo_restore(cr);
  }

  _setColour(cr, textArgb_);
  auto block = _textLayout(cr, l.text, side / 64);
  cairo_move_to(cr, 10, std::floor(side) / 4);
  pango_cairo_show_layout(cr, block.get());
  // cairo_restore() does not bring back the path, so the current point set for the text is cleared
  // by hand.
  cairo_new_path(cr);
  cairo_restore(cr);
}

}  // namespace brenmoor

/*
 * Draws a height profile as coloured segments, compared with the planned altitude, with range
 * labels at the right and destination names along the bottom. The constructor fixes the vertical
 * range and the sample count once, and paint() scales them to whatever size it is given. A profile
 * with no finite value returns before length is set, and paint() draws nothing at length 0.
 */
#include "brenmoor/plan/altitude_painter.h"

#include <algorithm>
#include <cmath>

#include "brenmoor/destination/destination_calculations.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

void _colour(const Cairo::RefPtr<Cairo::Context>& cr, std::uint32_t argb) {
  cr->set_source_rgba(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                      ((argb >> 24) & 0xFF) / 255.0);
}

// Right-aligns to five characters, the width paint() reserves with "88888".
std::string _padded(double v) {
  std::string s = platform::text::toFixed(v, 0);
  if (s.size() < 5) s.insert(0, 5 - s.size(), ' ');
  return s;
}

void _font(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->select_font_face("Sans", Cairo::FONT_SLANT_NORMAL, Cairo::FONT_WEIGHT_NORMAL);
  cr->set_font_size(AltitudePainter::kFontSize);
}

}  // namespace

AltitudePainter::AltitudePainter(std::vector<double> values, double plannedAltitude, DestinationList ahead)
    : profile(std::move(values)), altitude(plannedAltitude), destinations(std::move(ahead)) {
  bool any = false;
  double lo = 0, hi = 0;
  for (double v : profile) {
    if (!std::isfinite(v)) continue;
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  if (!any) return;
  // Rounds outward to whole hundreds: values from 1234 to 2875 give a range of 1200 to 2900.
  maxAltitude = std::ceil(hi / 100) * 100;
  minAltitude = std::floor(lo / 100) * 100;
  // A flat profile at 1500 would give an empty range and a division by zero in yScale; it becomes
  // 1500 to 1600.
  if (maxAltitude <= minAltitude) maxAltitude = minAltitude + 100;
  // Counts the non-finite samples too, so the others keep their horizontal place.
  length = static_cast<int>(profile.size());
}

// (x, y) is the top left corner, while Cairo draws text from its baseline, hence the added ascent.
// The font must already be set, as the box is measured with it.
void AltitudePainter::label(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, const std::string& text) {
  Cairo::TextExtents te;
  Cairo::FontExtents fe;
  cr->get_text_extents(text, te);
  cr->get_font_extents(fe);
  _colour(cr, 0xFF000000);
  cr->rectangle(x, y, te.x_advance, fe.ascent + fe.descent);
  cr->fill();
  _colour(cr, 0xFFFFFFFF);
  cr->move_to(x, y + fe.ascent);
  cr->show_text(text);
}

void AltitudePainter::paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) const {
  if (length == 0 || width <= 0 || height <= 0) return;
  cr->save();
  _font(cr);
  Cairo::TextExtents eights;
  cr->get_text_extents("88888", eights);
  Cairo::FontExtents fe;
  cr->get_font_extents(fe);
  const double textHeight = fe.ascent + fe.descent;
  const double w = std::max(0.0, width - eights.x_advance);
  const double h = height;
  const double xStep = length > 1 ? w / (length - 1) : w;
  const double yScale = h / (maxAltitude - minAltitude);
  // Cairo's y grows downwards, so minAltitude lies at h and maxAltitude at 0.
  const auto yOf = [&](double v) { return h - (v - minAltitude) * yScale; };
  const double yAlt = yOf(altitude);

  cr->set_line_width(kLineWidth);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  const auto segment = [&](double x0, double v0, double x1, double v1) {
    const double y0 = yOf(v0), y1 = yOf(v1);
    _colour(cr, yAlt < y0 || yAlt < y1 ? kClear : kBlocked);
    cr->move_to(x0, y0);
    cr->line_to(x1, y1);
    cr->stroke();
  };
  if (length == 1) {
    if (std::isfinite(profile[0])) segment(0, profile[0], w, profile[0]);
  } else {
    for (int k = 0; k + 1 < length; ++k) {
      const double a = profile[static_cast<std::size_t>(k)], b = profile[static_cast<std::size_t>(k) + 1];
      // One non-finite sample leaves a gap on both of its sides.
      if (!std::isfinite(a) || !std::isfinite(b)) continue;
      segment(k * xStep, a, (k + 1) * xStep, b);
    }
  }

  label(cr, w, 0, _padded(maxAltitude));
  label(cr, w, h - textHeight, _padded(minAltitude));

  // Starting at -w / 5 lets the first name through at any x above 0. With w = 500, names at 60,
  // 130 and 190 draw the first and third, as 130 is only 70 past the last one drawn.
  double x = 0, last = -w / 5;
  for (const auto& d : destinations) {
    if (!d || !d->calculations) continue;
    // Distances add up leg by leg, one unit per sample step, even when the name is left out.
    x += d->calculations->distance * xStep;
    if (x - last > w / 5) {
      label(cr, x, h - textHeight, d->locationID);
      last = x;
    }
  }
  cr->restore();
}

}  // namespace brenmoor

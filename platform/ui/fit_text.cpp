#include "platform/ui/fit_text.h"

#include <pangomm/layout.h>

#include <algorithm>
#include <cmath>

namespace platform::ui {

double fitScale(double textWidth, double textHeight, double boxWidth, double boxHeight, double maxScale) {
  if (!(textWidth > 0) || !(textHeight > 0) || !(boxWidth > 0) || !(boxHeight > 0)) return 0;
  return std::min({boxWidth / textWidth, boxHeight / textHeight, maxScale});
}

double paintFitText(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, const std::string& text,
                    const FitTextStyle& style) {
  if (text.empty() || width <= 0 || height <= 0 || style.maxSize <= 0) return 0;
  auto layout = Pango::Layout::create(cr);
  Pango::FontDescription font;
  font.set_family(style.family);
  font.set_weight(style.bold ? Pango::WEIGHT_BOLD : Pango::WEIGHT_NORMAL);
  font.set_absolute_size(style.maxSize * PANGO_SCALE);
  layout->set_font_description(font);
  switch (style.align) {
    case FitTextStyle::Align::Start: layout->set_alignment(Pango::ALIGN_LEFT); break;
    case FitTextStyle::Align::Centre: layout->set_alignment(Pango::ALIGN_CENTER); break;
    case FitTextStyle::Align::End: layout->set_alignment(Pango::ALIGN_RIGHT); break;
  }
  layout->set_text(text);
  // Ink and logical extents together: glyphs may reach beyond the logical box (italics, accents).
  Pango::Rectangle ink, logical;
  layout->get_pixel_extents(ink, logical);
  const double left = std::min(ink.get_x(), logical.get_x());
  const double top = std::min(ink.get_y(), logical.get_y());
  const double right = std::max(ink.get_x() + ink.get_width(), logical.get_x() + logical.get_width());
  const double bottom = std::max(ink.get_y() + ink.get_height(), logical.get_y() + logical.get_height());
  const double tw = right - left;
  const double th = bottom - top;
  const double scale = fitScale(tw, th, width, height);
  if (scale <= 0) return 0;

  double x = 0;
  switch (style.align) {
    case FitTextStyle::Align::Start: x = 0; break;
    case FitTextStyle::Align::Centre: x = (width - tw * scale) / 2; break;
    case FitTextStyle::Align::End: x = width - tw * scale; break;
  }
  const double y = (height - th * scale) / 2;
  cr->save();
  cr->translate(x, y);
  cr->scale(scale, scale);
  cr->translate(-left, -top);
  cr->set_source_rgba(style.colour.r, style.colour.g, style.colour.b, style.colour.a);
  layout->show_in_cairo_context(cr);
  cr->restore();
  return style.maxSize * scale;
}

FitText::FitText(std::string text, FitTextStyle style) : text_(std::move(text)), style_(std::move(style)) {
  setPainter([this](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
    drawnSize_ = paintFitText(cr, w, h, text_, style_);
  });
}

void FitText::setText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  repaint();
}

void FitText::setStyle(const FitTextStyle& style) {
  style_ = style;
  repaint();
}

}  // namespace platform::ui

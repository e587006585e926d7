/*
 * Draws text as large as fits a box, up to a maximum size. paintFitText() lays the text out once
 * at the maximum size, measures it, and lets fitScale() choose the factor by which the cairo
 * context is scaled. FitText wraps this as a widget whose painter reads the current text and style
 * at each paint and records the size drawn.
 */
#include "platform/ui/fit_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace platform::ui {

double fitScale(double textWidth, double textHeight, double boxWidth, double boxHeight, double maxScale) {
  // Written as negated comparisons so that NaN is refused too, not only zero and negative sizes.
  if (!(textWidth > 0) || !(textHeight > 0) || !(boxWidth > 0) || !(boxHeight > 0)) return 0;
  // The tightest limit wins: text 200 x 50 in a box 100 x 100 with a maximum of 1 gives min(0.5,
  // 2, 1) = 0.5.
  return std::min({boxWidth / textWidth, boxHeight / textHeight, maxScale});
}

double paintFitText(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, const std::string& text,
                    const FitTextStyle& style) {
  if (text.empty() || width <= 0 || height <= 0 || style.maxSize <= 0) return 0;
  // The C interface of Pango, so that painters work off screen without the C++ wrappers' set-up.
  PangoLayout* layout = pango_cairo_create_layout(cr->cobj());
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, style.family.c_str());
  pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(font, style.maxSize * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  // No layout width is set, so this only aligns the lines of a multi-line text with each other.
  // The block's place in the box is worked out below.
  switch (style.align) {
    case FitTextStyle::Align::Start: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    case FitTextStyle::Align::Centre: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case FitTextStyle::Align::End: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
  }
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  // Ink and logical extents together: glyphs may reach beyond the logical box (italics, accents).
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  const double left = std::min(ink.x, logical.x);
  const double top = std::min(ink.y, logical.y);
  const double right = std::max(ink.x + ink.width, logical.x + logical.width);
  const double bottom = std::max(ink.y + ink.height, logical.y + logical.height);
  const double tw = right - left;
  const double th = bottom - top;
  const double scale = fitScale(tw, th, width, height);
  if (scale <= 0) {
    g_object_unref(layout);
    return 0;
  }

  double x = 0;
  switch (style.align) {
    case FitTextStyle::Align::Start: x = 0; break;
    case FitTextStyle::Align::Centre: x = (width - tw * scale) / 2; break;
    case FitTextStyle::Align::End: x = width - tw * scale; break;
  }
  const double y = (height - th * scale) / 2;
  cr->save();
  // Cairo applies the last transformation to the text first: the measured corner moves to the
  // origin, then the text is scaled, then placed at x, y. Another order would scale the offsets as
  // well.
  cr->translate(x, y);
  cr->scale(scale, scale);
  cr->translate(-left, -top);
  cr->set_source_rgba(style.colour.r, style.colour.g, style.colour.b, style.colour.a);
  pango_cairo_update_layout(cr->cobj(), layout);
  pango_cairo_show_layout(cr->cobj(), layout);
  cr->restore();
  g_object_unref(layout);
  // The font size as drawn: a maximum of 40 at scale 0.5 gives 20. Nothing drawn gives 0.
  return style.maxSize * scale;
}

FitText::FitText(std::string text, FitTextStyle style) : text_(std::move(text)), style_(std::move(style)) {
  setPainter([this](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
    drawnSize_ = paintFitText(cr, w, h, text_, style_);
  });
}

void FitText::setText(const std::string& text) {
  // An unchanged text skips the repaint; setStyle() makes no such comparison.
  if (text == text_) return;
  text_ = text;
  repaint();
}

void FitText::setStyle(const FitTextStyle& style) {
  style_ = style;
  repaint();
}

}  // namespace platform::ui

#pragma once
// Fit-to-box text: a text drawn as large as it can be, up to a largest size, and shrunk as a whole
// (never wrapped or cut) until it fits its box. Lines are broken only at the text's own line breaks.
// The text is plain: markup characters are shown as they are.

#include <cairomm/context.h>

#include <string>

#include "platform/ui/paint_area.h"
#include "platform/ui/palette.h"

namespace platform::ui {

// The factor that fits a text of textWidth × textHeight into the box, at most maxScale; 0 when the
// box or the text is empty.
double fitScale(double textWidth, double textHeight, double boxWidth, double boxHeight, double maxScale = 1.0);

struct FitTextStyle {
  std::string family = "Sans";
  bool bold = true;
  double maxSize = 48;  // pixels
  Rgba colour = Rgba::fromArgb(0xFFFFFFFF);
  enum class Align { Start, Centre, End } align = Align::Centre;
};

// Paints the text into the box (0, 0, width, height) and gives the pixel size it was drawn at
// (0 when nothing was drawn).
double paintFitText(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, const std::string& text,
                    const FitTextStyle& style);

class FitText : public PaintArea {
 public:
  explicit FitText(std::string text = {}, FitTextStyle style = {});

  void setText(const std::string& text);
  const std::string& text() const { return text_; }
  void setStyle(const FitTextStyle& style);
  const FitTextStyle& style() const { return style_; }
  // The size of the last paint, in pixels.
  double drawnSize() const { return drawnSize_; }

 private:
  std::string text_;
  FitTextStyle style_;
  double drawnSize_ = 0;
};

}  // namespace platform::ui

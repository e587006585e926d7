#pragma once
// The primary flight display, drawn with Cairo and Pango from the flight-display record: attitude
// (sky, ground, pitch ladder, bank scale with pointer and slip bar, aircraft symbol), an
// angle-of-attack column, airspeed and altitude tapes, a vertical-speed scale, a heading dial with
// turn-rate arc, course pointer and deviation bar, the course readout and a glide-path scale.
//
// Positions are in display units: x from -100 (left edge) to +100 (right edge), y upwards from +75
// (top edge) to -125 (bottom edge); the origin, the attitude centre, lies in the middle, 3/8 of the
// height below the top. A radius is in y-units unless given in pixels.
//
// Roll is positive with the right wing down. The sky, ground, ladder and bank scale turn against the
// bank, so in a right bank the horizon's right end stands higher than its left, as seen from the
// cockpit; the bank pointer, slip bar, aircraft symbol and tapes stay upright.
//
// The painter has a fixed size, given at construction; the size of the surface it paints on does not
// change what it draws. It reads the record in place at each paint. Main thread only.

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/instruments/pfd_data.h"

namespace brenmoor {

class PfdPainter {
 public:
  // Opaque ARGB.
  static constexpr std::uint32_t kSky = 0xFF0000A0;
  static constexpr std::uint32_t kGround = 0xFF624624;
  static constexpr std::uint32_t kWhite = 0xFFFFFFFF;
  static constexpr std::uint32_t kBlack = 0xFF000000;
  static constexpr std::uint32_t kGreen = 0xFF4CAF50;
  static constexpr std::uint32_t kGrey = 0xFF9E9E9E;
  static constexpr std::uint32_t kYellow = 0xFFFFEB3B;
  static constexpr std::uint32_t kRed = 0xFFF44336;
  static constexpr std::uint32_t kPurple = 0xFFE040FB;
  static constexpr std::uint32_t kCyan = 0xFF00BCD4;

  // One text as the last paint wrote it: left edge x and vertical middle y, in pixels.
  struct Text {
    std::string text;
    double x = 0;
    double y = 0;
  };

  // `data` must outlive the painter.
  PfdPainter(const PfdData& data, double height, double width);
  ~PfdPainter();
  PfdPainter(const PfdPainter&) = delete;
  PfdPainter& operator=(const PfdPainter&) = delete;

  // Draws the whole display at the painter's own size, leaving the context's state as it was.
  void paint(cairo_t* cr);

  double height() const { return height_; }
  double width() const { return width_; }
  // Display units to pixels.
  double _x(double x) const { return width_ / 2 + x * width_ / 200; }
  double _y(double y) const { return height_ / 2 - y * height_ / 200 - height_ / 8; }
  // The text size, in pixels.
  double textSize() const { return height_ / 40; }

  // The texts of the last paint, in the order drawn.
  const std::vector<Text>& texts() const { return texts_; }

 private:
  struct Point {
    double x, y;
  };

  void drawText(const std::string& text, double x, double y);
  void drawLine(double x1, double y1, double x2, double y2, std::uint32_t colour);
  void fillRect(double left, double top, double right, double bottom, std::uint32_t colour);
  void strokeRect(double left, double top, double right, double bottom, std::uint32_t colour);
  void fillCircle(double x, double y, double radiusPixels, std::uint32_t colour);
  void polygon(const std::vector<Point>& points, std::uint32_t colour, bool fill, bool close = true);
  // Turns the canvas by `degrees`, clockwise on the screen for positive values, about the pixel point.
  void rotate(double degrees, double px, double py);

  void attitude();
  void angleOfAttack();
  void bankScale();
  void aircraftSymbol();
  void airspeedTape();
  void altitudeTape();
  void verticalSpeed();
  void headingDial();
  void courseReadout();
  void glidePath();

  const PfdData& data_;
  double height_;
  double width_;
  double lineWidth_ = 1.5;
  // Reused by every text of every paint; its context follows the canvas it paints on.
  std::unique_ptr<PangoLayout, void (*)(void*)> layout_;
  cairo_t* cr_ = nullptr;  // during a paint only
  std::vector<Text> texts_;
};

}  // namespace brenmoor

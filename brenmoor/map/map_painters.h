#pragma once
// Painters of the moving map's own-ship marker, drawn with Cairo alone: the aircraft symbol with its
// heading line, the magnetic-north pointer and the wind barb. Each paints a box of width × height
// whose top-left corner is the origin; tests paint them into an image surface.

#include <cairo.h>

#include <cstdint>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace brenmoor {

// A Cairo image of a picture (premultiplied ARGB32); null for a null picture.
std::shared_ptr<cairo_surface_t> surfaceFromPixbuf(const GdkPixbuf* pixbuf);

// The own-ship symbol: the own-ship picture in the w × w square at the middle of the box, and the
// heading line from a quarter of the symbol's width above it up to the top of the box, red at the
// lower end fading to white, at alpha 150.
class Plane {
 public:
  static constexpr double kLineWidth = 6;
  static constexpr std::uint32_t kColor = 0x96FF0000;
  static constexpr std::uint32_t kGradientLow = 0xFFF44336;

  explicit Plane(std::shared_ptr<GdkPixbuf> icon);
  void paint(cairo_t* cr, double width, double height) const;
  bool shouldRepaint(const Plane&) const { return false; }

 private:
  std::shared_ptr<cairo_surface_t> icon_;
};

// A line from the box centre one box width long toward magnetic north (variation degrees clockwise
// from the map's north, east positive), with one barb at its tip.
class NorthPainter {
 public:
  static constexpr double kLineWidth = 3;
  static constexpr std::uint32_t kColor = 0xFFF44336;

  explicit NorthPainter(double variation) : variation_(variation) {}
  void paint(cairo_t* cr, double width, double height) const;

 private:
  double variation_;
};

// The wind barb: a shaft from the box centre toward the direction the wind comes from, a full barb
// for every 10 speed units and a half barb for a remaining 5.
class WindBarbPainter {
 public:
  static constexpr double kLineWidth = 3;

  WindBarbPainter(double speed, double direction) : speed_(speed), direction_(direction) {}
  void paint(cairo_t* cr, double width, double height) const;

 private:
  double speed_;
  double direction_;
};

}  // namespace brenmoor

#pragma once
// The plate painter: the current plate fitted into the box (top-left aligned, never cut), and on a
// geo-referenced plate the airport as a green disc, the aircraft symbol at its position turned to
// its heading (corrected for the plate's own north on a turned plate), its heading line and a
// pointer to magnetic north. Everything after the plate is drawn in plate pixels, so it scales with
// the plate. Cairo alone: tests paint it into an image surface.
//
// What it shows is taken from its source at the start of every paint; the painter keeps the
// toolkit-ready copies of the last pictures it was given, so a repaint does no conversion. Main
// thread only.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brenmoor/geo/coordinate.h"

namespace brenmoor {

class Storage;

// One paint's worth of the shared state.
struct PlateScene {
  std::optional<std::vector<double>> geoReference;
  std::shared_ptr<GdkPixbuf> plateImage;
  std::shared_ptr<GdkPixbuf> ownshipIcon;
  double variation = 0;                  // degrees, east positive
  std::optional<Coordinate> airport;     // none: the plate's airport is not known
  double latitude = 0;                   // the aircraft, degrees
  double longitude = 0;
  double heading = 0;                    // degrees true
};

// The plate, its airport, the aircraft and the area's variation as the shared state holds them.
PlateScene plateSceneOf(const Storage& storage);

class PlatePainter {
 public:
  static constexpr std::uint32_t kAirportColor = 0x9600FF00;
  static constexpr double kAirportRadius = 16;
  static constexpr std::uint32_t kTrackColor = 0x96FF0000;
  static constexpr double kTrackWidth = 6;
  static constexpr std::uint32_t kPointerColor = 0xFFF44336;
  static constexpr double kPointerWidth = 3;
  static constexpr double kPointerLength = 64;
  static constexpr double kBarbLength = 54;
  static constexpr double kBarbAngle = 0.1;  // radians

  explicit PlatePainter(std::function<PlateScene()> source);

  void paint(cairo_t* cr, double width, double height);
  // Every change of what it reads is worth a paint.
  bool shouldRepaint() const { return true; }

 private:
  struct Converted {
    std::shared_ptr<GdkPixbuf> picture;
    std::shared_ptr<cairo_surface_t> surface;
  };
  static cairo_surface_t* surfaceOf(Converted& cache, const std::shared_ptr<GdkPixbuf>& picture);
  void paintAircraft(cairo_t* cr, const PlateScene& scene, double width, double height);

  std::function<PlateScene()> source_;
  Converted plate_;
  Converted icon_;
};

}  // namespace brenmoor

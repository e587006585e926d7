/*
 * Looks a destination up in the navigation database by its type, and draws a small cairo icon for
 * a type. Both jobs choose their branch with the type predicates of Destination, the first match
 * deciding. make() falls back to the destination it was given when a lookup finds nothing.
 * getIcon() asks iconShapeFor() for a shape and draws it in fractions of the icon's size, so one
 * set of numbers serves different sizes.
 */
#include "brenmoor/destination/destination_factory.h"

#include <cairomm/context.h>

#include <cmath>

#include "brenmoor/data/main_database_helper.h"

namespace brenmoor {

namespace {

using Context = Cairo::RefPtr<Cairo::Context>;

// Angles are in radians and cairo's y axis points down, so a turn of -pi/2 puts the first corner
// at the top. Closing the path draws the last side and joins it to the first; stroke() then
// empties the path for the next shape.
void polygon(const Context& cr, double cx, double cy, double r, int corners, double turn) {
  for (int k = 0; k < corners; ++k) {
    double a = turn + k * 2 * M_PI / corners;
    double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
    if (k == 0) {
      cr->move_to(x, y);
    } else {
      cr->line_to(x, y);
    }
  }
  cr->close_path();
  cr->stroke();
}

void dot(const Context& cr, double x, double y, double r) {
  cr->arc(x, y, r, 0, 2 * M_PI);
  cr->fill();
}

void drawHelp(const Context& cr, double s, double line) {
  double c = s / 2;
  cr->arc(c, c, s * 0.42, 0, 2 * M_PI);
  cr->stroke();
  // The question mark: a hook, a short stem and a dot.
  cr->arc(c, s * 0.40, s * 0.13, M_PI, 2.25 * M_PI);
  cr->line_to(c, s * 0.60);
  cr->stroke();
  dot(cr, c, s * 0.72, line * 0.9);
}

}  // namespace

// The identifier and position are copied before the first co_await and the destination is held by
// value, so they outlast the suspension. A branch whose lookup finds nothing falls through to the
// last co_return.
platform::Task<DestinationPtr> DestinationFactory::make(DestinationPtr destination) {
  auto& db = data::MainDatabaseHelper::instance();
  const std::string id = destination->locationID;
  const Coordinate near = destination->coordinate;
  if (Destination::isNav(destination->type)) {
    auto found = co_await db.findNav(id, near);
    if (found) co_return DestinationPtr(found);
  } else if (Destination::isAirport(destination->type)) {
    auto found = co_await db.findAirport(id, near);
    if (found) co_return DestinationPtr(found);
  } else if (Destination::isFix(destination->type)) {
    auto found = co_await db.findFix(id, near);
    if (found) co_return DestinationPtr(found);
  } else if (Destination::isAirway(destination->type)) {
    auto found = co_await db.findAirway(id);
    if (found) co_return DestinationPtr(found);
  } else if (Destination::isProcedure(destination->type)) {
    auto found = co_await db.findProcedure(id);
    if (found) co_return DestinationPtr(found);
  } else if (Destination::isGps(destination->type)) {
    auto gps = std::make_shared<GpsDestination>(destination->locationID, destination->type, destination->facilityName,
                                                destination->coordinate);
    co_return DestinationPtr(gps);
  }
  co_return destination;
}

DestinationFactory::IconShape DestinationFactory::iconShapeFor(std::string_view type) {
  if (Destination::isNav(type)) return IconShape::Hexagon;
  if (Destination::isAirport(type)) return IconShape::Circle;
  if (Destination::isFix(type)) return IconShape::Triangle;
  if (Destination::isGps(type)) return IconShape::Crosshair;
  if (Destination::isAirway(type)) return IconShape::Ray;
  if (Destination::isProcedure(type)) return IconShape::Marker;
  return IconShape::Help;
}

Cairo::RefPtr<Cairo::ImageSurface> DestinationFactory::getIcon(std::string_view type, std::uint32_t argb, int size) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, size, size);
  auto cr = Cairo::Context::create(surface);
  // The colour is packed as alpha, red, green, blue from the top byte down, and cairo takes parts
  // from 0 to 1: 0xFF336699 gives alpha 1, red 51/255 = 0.2, green 0.4 and blue 0.6.
  cr->set_source_rgba(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                      ((argb >> 24) & 0xFF) / 255.0);
  const double s = size;
  const double c = s / 2;
  // At least one pixel wide, so small icons keep a full line: size 24 gives 2, while size 8 would
  // give 0.67 and gets 1.
  const double line = std::max(1.0, s / 12);
  cr->set_line_width(line);
  cr->set_line_join(Cairo::LINE_JOIN_ROUND);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  switch (iconShapeFor(type)) {
    case IconShape::Hexagon:
      // A flat-topped hexagon turned a quarter turn: corners at the top and the bottom.
      polygon(cr, c, c, s * 0.42, 6, M_PI / 2);
      break;
    case IconShape::Circle:
      cr->arc(c, c, s * 0.38, 0, 2 * M_PI);
      cr->stroke();
      break;
    case IconShape::Triangle:
      // The centre sits below the middle because a triangle reaches only half as far down as up:
      // it spans 0.14 to 0.77 of the height, against 0.08 to 0.71 if centred at 0.5.
      polygon(cr, c, s * 0.56, s * 0.42, 3, -M_PI / 2);
      break;
    case IconShape::Crosshair:
      cr->arc(c, c, s * 0.30, 0, 2 * M_PI);
      cr->stroke();
      for (int k = 0; k < 4; ++k) {
        double a = k * M_PI / 2;
        // Each move_to starts a separate piece, so the one stroke() after the loop draws four arms
        // with no lines between them.
        cr->move_to(c + s * 0.30 * std::cos(a), c + s * 0.30 * std::sin(a));
        cr->line_to(c + s * 0.46 * std::cos(a), c + s * 0.46 * std::sin(a));
      }
      cr->stroke();
      dot(cr, c, c, s * 0.12);
      break;
    case IconShape::Ray:
      cr->move_to(s * 0.15, s * 0.80);
      cr->line_to(s * 0.50, s * 0.30);
      cr->line_to(s * 0.88, s * 0.62);
      cr->stroke();
      dot(cr, s * 0.15, s * 0.80, s * 0.10);
      dot(cr, s * 0.50, s * 0.30, s * 0.10);
      dot(cr, s * 0.88, s * 0.62, s * 0.10);
      break;
    case IconShape::Marker:
      // A pin with its hole, and the path it stands on.
      cr->arc(s * 0.62, s * 0.32, s * 0.22, M_PI * 0.80, M_PI * 2.20);
      cr->line_to(s * 0.62, s * 0.78);
      cr->close_path();
      cr->fill();
      cr->save();
      // CLEAR erases to transparent, which makes the hole. Without restore() the path drawn below
      // would erase as well.
      cr->set_operator(Cairo::OPERATOR_CLEAR);
      dot(cr, s * 0.62, s * 0.32, s * 0.08);
      cr->restore();
      cr->move_to(s * 0.10, s * 0.90);
      cr->line_to(s * 0.30, s * 0.70);
      cr->line_to(s * 0.45, s * 0.85);
      cr->stroke();
      break;
    case IconShape::Help:
      drawHelp(cr, s, line);
      break;
  }
  // Finishes pending drawing, which cairo requires before the pixels are read directly.
  surface->flush();
  return surface;
}

}  // namespace brenmoor

#pragma once
// MapCamera: what the map shows: a centre, a fractional zoom and a rotation about the centre, on a
// viewport of a given size in logical pixels. A plain value; every conversion between screen points
// and geographic points goes through it, so painters and hit tests agree.
//
// Rotation is in degrees, clockwise on the screen: a rotation of −90 turns the map so that east is up.

#include "platform/map/geo.h"

namespace platform::map {

struct MapCamera {
  LatLng center;
  double zoom = 0;
  double rotation = 0;  // degrees, clockwise
  double width = 0;     // viewport, logical pixels
  double height = 0;

  bool operator==(const MapCamera&) const = default;

  double rotationRadians() const;
  // World pixels (at the camera's zoom) of the centre.
  Point worldCenter() const;
  // World pixels at the camera's zoom to screen points and back.
  Point worldToScreen(Point world) const;
  Point screenToWorld(Point screen) const;
  Point latLngToScreen(LatLng p) const;
  LatLng screenToLatLng(Point screen) const;

  // The geographic bounds that hold the whole viewport, rotated or not.
  LatLngBounds visibleBounds() const;

  // The same view with the geographic point p shown at the screen point s.
  MapCamera withPointAt(LatLng p, Point s) const;
  // The same view at another zoom, keeping the geographic point under the screen point in place.
  MapCamera zoomedAbout(Point screen, double newZoom) const;

  // The camera of the given viewport and rotation that shows the bounds as large as fits inside the
  // viewport less `padding` on every side, the zoom held within [minZoom, maxZoom]. A turned map
  // needs a lower zoom, since the bounds' rectangle is turned too.
  static MapCamera fit(const LatLngBounds& bounds, double width, double height, double rotation, double padding,
                       double minZoom, double maxZoom);
};

}  // namespace platform::map

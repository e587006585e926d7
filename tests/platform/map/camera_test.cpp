#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/map/camera.h"
#include "platform/map/geo.h"
#include "platform/map/map_controller.h"

using namespace platform::map;

namespace {

// The slippy-map tile formulas, written out independently of the code under test.
int refTileX(double lon, int z) { return int(std::floor((lon + 180.0) / 360.0 * std::exp2(z))); }
int refTileY(double lat, int z) {
  const double r = lat * std::numbers::pi / 180.0;
  return int(std::floor((1.0 - std::asinh(std::tan(r)) / std::numbers::pi) / 2.0 * std::exp2(z)));
}
double refTileLat(int y, int z) {
  return std::atan(std::sinh(std::numbers::pi * (1 - 2.0 * y / std::exp2(z)))) * 180.0 / std::numbers::pi;
}

}  // namespace

TEST(Projection, TileNumbersMatchTheSlippyMapFormulas) {
  struct Case {
    double lat, lon;
  };
  const std::vector<Case> places = {{51.5074, -0.1278}, {38, -97}, {-33.8688, 151.2093}, {64.1466, -21.9426},
                                    {0.0001, 0.0001},   {-0.0001, -179.9999}, {85.0, 179.9}};
  for (const auto& p : places) {
    for (int z : {0, 1, 5, 10, 14, 18}) {
      const TileId t = tileAt({p.lat, p.lon}, z);
      EXPECT_EQ(t.x, refTileX(p.lon, z)) << p.lat << "," << p.lon << " z" << z;
      EXPECT_EQ(t.y, refTileY(p.lat, z)) << p.lat << "," << p.lon << " z" << z;
    }
  }
}

TEST(Projection, WorkedExamples) {
  // London at zoom 10 lies in tile 511/340; its TMS row is 1023 − 340.
  EXPECT_EQ(tileAt({51.5074, -0.1278}, 10), (TileId{10, 511, 340}));
  EXPECT_EQ(tmsRow(10, 340), 683);
  EXPECT_EQ(tmsRow(10, tmsRow(10, 340)), 340);
  EXPECT_EQ(tmsRow(0, 0), 0);
  // The whole world is one tile at zoom 0, its corner at the projection's limit.
  const LatLng nw = tileNorthWest({0, 0, 0});
  EXPECT_NEAR(nw.latitude, kMaxLatitude, 1e-9);
  EXPECT_NEAR(nw.longitude, -180, 1e-12);
  // The equator and the prime meridian meet at the middle of the world.
  const Point mid = project({0, 0}, 2);
  EXPECT_NEAR(mid.x, 512, 1e-9);
  EXPECT_NEAR(mid.y, 512, 1e-9);
  for (int y : {0, 1, 100, 511}) EXPECT_NEAR(tileNorthWest({9, 3, y}).latitude, refTileLat(y, 9), 1e-9);
  // Poles are clamped to the square world rather than going to infinity.
  EXPECT_NEAR(project({90, 0}, 0).y, 0, 1e-6);
  EXPECT_NEAR(project({-90, 0}, 0).y, 256, 1e-6);
  // One pixel at zoom 0 on the equator is 2πR / 256 metres.
  EXPECT_NEAR(metresPerPixel(0, 0), 2 * std::numbers::pi * kEarthRadius / 256, 1e-6);
  EXPECT_NEAR(metresPerPixel(60, 1), metresPerPixel(0, 0) / 4, 1e-6);
}

TEST(Projection, ProjectAndUnprojectRoundTrip) {
  for (double z : {0.0, 3.5, 10.25, 19.9}) {
    for (double lat : {-80.0, -45.5, 0.0, 37.123456, 84.9}) {
      for (double lon : {-179.5, -97.0, 0.0, 12.345678, 179.5}) {
        const LatLng back = unproject(project({lat, lon}, z), z);
        EXPECT_NEAR(back.latitude, lat, 1e-9);
        EXPECT_NEAR(back.longitude, lon, 1e-9);
      }
    }
  }
  EXPECT_DOUBLE_EQ(wrapLongitude(190), -170);
  EXPECT_DOUBLE_EQ(wrapLongitude(-190), 170);
  EXPECT_DOUBLE_EQ(wrapLongitude(180), -180);
}

TEST(Camera, ScreenAndGeographicPointsRoundTripAtAnyRotation) {
  for (double rotation : {0.0, 33.0, -90.0, 180.0, 271.5}) {
    MapCamera c{{37.5, -95.25}, 9.4, rotation, 1280, 720};
    const Point centre = c.latLngToScreen(c.center);
    EXPECT_NEAR(centre.x, 640, 1e-6);
    EXPECT_NEAR(centre.y, 360, 1e-6);
    for (Point s : {Point{0, 0}, Point{1280, 0}, Point{17, 703}, Point{640.5, 99}}) {
      const Point back = c.latLngToScreen(c.screenToLatLng(s));
      EXPECT_NEAR(back.x, s.x, 1e-6) << rotation;
      EXPECT_NEAR(back.y, s.y, 1e-6) << rotation;
    }
  }
}

TEST(Camera, RotationIsClockwiseSoTrackUpEastPutsEastOnTop) {
  // Rotation −90 (track-up on heading 090): a point due east of the centre appears above it.
  MapCamera c{{0, 0}, 10, -90, 400, 400};
  const Point east = c.latLngToScreen({0, 0.1});
  EXPECT_NEAR(east.x, 200, 1e-6);
  EXPECT_LT(east.y, 200);
  // Rotation +90: north is on the right.
  c.rotation = 90;
  const Point north = c.latLngToScreen({0.1, 0});
  EXPECT_GT(north.x, 200);
  EXPECT_NEAR(north.y, 200, 1e-6);
}

TEST(Camera, ZoomAboutAPointKeepsThatPointStill) {
  MapCamera c{{45, 7}, 8, 30, 800, 600};
  const Point pivot{120, 500};
  const LatLng under = c.screenToLatLng(pivot);
  const MapCamera z = c.zoomedAbout(pivot, 10.5);
  EXPECT_DOUBLE_EQ(z.zoom, 10.5);
  const Point after = z.latLngToScreen(under);
  EXPECT_NEAR(after.x, pivot.x, 1e-6);
  EXPECT_NEAR(after.y, pivot.y, 1e-6);
}

TEST(Camera, FitBoundsAllowsForRotation) {
  const LatLngBounds b{{40, -100}, {41, -98}};
  for (double rotation : {0.0, 45.0, 90.0, -30.0}) {
    const MapCamera c = MapCamera::fit(b, 1000, 600, rotation, 20, 0, 20);
    // Every corner of the bounds lies inside the padded viewport, and one touches its edge.
    double slack = INFINITY;
    for (LatLng p : {b.southWest, b.northEast, LatLng{40, -98}, LatLng{41, -100}}) {
      const Point s = c.latLngToScreen(p);
      EXPECT_GE(s.x, 20 - 1e-6) << rotation;
      EXPECT_LE(s.x, 980 + 1e-6) << rotation;
      EXPECT_GE(s.y, 20 - 1e-6) << rotation;
      EXPECT_LE(s.y, 580 + 1e-6) << rotation;
      slack = std::min({slack, s.x - 20, 980 - s.x, s.y - 20, 580 - s.y});
    }
    EXPECT_NEAR(slack, 0, 1e-6) << rotation;
  }
  // Turned by 90 degrees a wide box fits less tightly than upright.
  EXPECT_LT(MapCamera::fit(b, 1000, 600, 90, 0, 0, 20).zoom, MapCamera::fit(b, 1000, 600, 0, 0, 0, 20).zoom);
  // A single point cannot be fitted: the maximum zoom is used.
  EXPECT_DOUBLE_EQ(MapCamera::fit({{40, -100}, {40, -100}}, 1000, 600, 0, 50, 2, 17).zoom, 17);
}

TEST(MapController, ProgrammaticMovesRaiseOnlyControllerMoveEvents) {
  MapController ctl({{37, -95}, 5, 0, 2, 20});
  ctl.setViewport(800, 600);
  std::vector<MapEvent> events;
  auto handle = ctl.addEventListener([&](const MapEvent& e) { events.push_back(e); });
  ctl.move({38, -97}, 25, -45);  // zoom clamped to the limit
  ctl.rotate(-45);               // no change: no event
  ctl.fitBounds({{40, -100}, {41, -98}}, 10, 12);
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_EQ(e.kind, MapEventKind::Move);
    EXPECT_EQ(e.source, MoveSource::Controller);
  }
  EXPECT_DOUBLE_EQ(events[0].camera.zoom, 20);
  EXPECT_DOUBLE_EQ(events[0].camera.rotation, -45);
  EXPECT_FALSE(ctl.userMoving());
  // Non-finite input keeps the camera where it was.
  ctl.move({NAN, -97}, NAN);
  EXPECT_TRUE(std::isfinite(ctl.camera().center.latitude));
  EXPECT_TRUE(std::isfinite(ctl.camera().zoom));
}

TEST(MapController, ListenerThatMovesTheCameraSeesEventsInOrder) {
  MapController ctl({{0, 0}, 5, 0, 0, 20});
  ctl.setViewport(100, 100);
  std::vector<double> seenByFirst, seenBySecond;
  auto a = ctl.addEventListener([&](const MapEvent& e) {
    seenByFirst.push_back(e.camera.zoom);
    if (e.camera.zoom == 6) ctl.move(e.camera.center, 7);
  });
  auto b = ctl.addEventListener([&](const MapEvent& e) { seenBySecond.push_back(e.camera.zoom); });
  ctl.move({0, 0}, 6);
  EXPECT_EQ(seenByFirst, (std::vector<double>{6, 7}));
  EXPECT_EQ(seenBySecond, (std::vector<double>{7, 6}));
}

// Screen points follow the camera they are asked of, whichever camera was asked last: cameras
// differing only in centre, zoom or rotation (a longitude by its least step), asked in turn, each
// give the points of the rotation about the centre worked out afresh.
TEST(MapCamera, ScreenPointsFollowEachCameraAskedInTurn) {
  const MapCamera base{{47.6, -122.3}, 10.4, 30, 1280, 720};
  std::vector<MapCamera> cameras(6, base);
  cameras[1].center.latitude = 47.61;
  cameras[2].center.longitude = std::nextafter(-122.3, 0.0);
  cameras[3].zoom = 11;
  cameras[4].rotation = -45;
  cameras[5].rotation = 0;
  const std::vector<LatLng> places{{47.6, -122.3}, {47.65, -122.25}, {47.5, -122.4}};
  // Each camera right after the one it differs from by one thing, and that one again after it.
  for (std::size_t k : {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 4, 5}) {
    const MapCamera& c = cameras[k];
    const double r = c.rotation * std::numbers::pi / 180;
    const Point centre = project(c.center, c.zoom);
    for (const LatLng& p : places) {
      const Point w = project(p, c.zoom) - centre;
      const Point want{w.x * std::cos(r) - w.y * std::sin(r) + c.width / 2,
                       w.x * std::sin(r) + w.y * std::cos(r) + c.height / 2};
      const Point got = c.latLngToScreen(p);
      EXPECT_EQ(got.x, want.x) << "camera " << k;
      EXPECT_EQ(got.y, want.y) << "camera " << k;
    }
  }
}

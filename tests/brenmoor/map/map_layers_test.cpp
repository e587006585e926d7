// The moving map's model: layer opacities and the layers menu's rules, the radar animation, the tile
// sources, following the aircraft, range rings and the distance tape.

#include "brenmoor/map/map_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "brenmoor/core/app_settings.h"
#include "brenmoor/geo/geo_calculations.h"

namespace brenmoor {
namespace {

LayerOpacities defaults() {
  std::vector<std::string> names;
  std::string all = settings_defaults::kLayers;
  for (std::size_t start = 0;;) {
    const auto comma = all.find(',', start);
    names.push_back(all.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return LayerOpacities(names, {1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0});
}

std::size_t at(const LayerOpacities& l, std::string_view name) { return *l.indexOf(name); }

TEST(MapLayersTest, FirstRunShowsNavChartStreetTfrAndTraffic) {
  const LayerOpacities l = defaults();
  ASSERT_EQ(l.names().size(), 15u);
  std::vector<std::string> visible;
  for (const auto& n : l.names()) {
    if (l.visible(n)) visible.push_back(n);
  }
  EXPECT_EQ(visible, (std::vector<std::string>{"Nav", "Chart", "OSM", "TFR", "Traffic"}));
  EXPECT_EQ(l.of("NoSuchLayer"), 0);
}

TEST(MapLayersTest, DamagedStoredListsKeepTheNamesInPlace) {
  const LayerOpacities shorter({"Nav", "Chart", "OSM"}, {1});
  EXPECT_EQ(shorter.values(), (std::vector<double>{1, 0, 0}));
  const LayerOpacities longer({"Nav"}, {0.5, 1, 1});
  EXPECT_EQ(longer.values(), (std::vector<double>{0.5}));
  const LayerOpacities wild({"A", "B", "C"}, {NAN, 7, -1});
  EXPECT_EQ(wild.values(), (std::vector<double>{0, 1, 0}));
}

TEST(MapLayersTest, SnapsToTheMenusFiveSteps) {
  const struct {
    double in, out;
  } cases[] = {{0, 0}, {0.1, 0}, {0.13, 0.25}, {0.49, 0.5}, {0.62, 0.5}, {0.63, 0.75}, {0.9, 1}, {1.4, 1}, {-2, 0}, {NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(snapOpacity(c.in), c.out) << c.in;
}

TEST(MapLayersTest, ExclusivePairsTurnTheOtherOffOnlyWhenRaised) {
  const struct {
    const char* raised;
    const char* other;
  } pairs[] = {{"OSM", "Topo"}, {"Topo", "OSM"}, {"Chart", "OpenAIP"}, {"OpenAIP", "Chart"}};
  for (const auto& p : pairs) {
    LayerOpacities l = defaults();
    l.setFromSlider(at(l, p.other), 1);
    l.setFromSlider(at(l, p.raised), 0.5);
    EXPECT_EQ(l.of(p.raised), 0.5) << p.raised;
    EXPECT_EQ(l.of(p.other), 0) << p.raised << " raised turns " << p.other << " off";
    // Lowering one of a pair to 0 changes nothing else.
    l.setFromSlider(at(l, p.other), 0.75);
    const auto before = l.values();
    l.setFromSlider(at(l, p.other), 0);
    auto expected = before;
    expected[at(l, p.other)] = 0;
    EXPECT_EQ(l.values(), expected) << p.other;
  }
}

TEST(MapLayersTest, TrackIsResetOnlyWhenTheTracksLayerComesOnAndSavedWhenItGoesOff) {
  LayerOpacities l = defaults();
  const std::size_t tracks = at(l, "Tracks");
  auto e = l.setFromSlider(tracks, 0.25);
  EXPECT_TRUE(e.changed);
  EXPECT_TRUE(e.resetTrack);
  EXPECT_FALSE(e.saveTrack);
  e = l.setFromSlider(tracks, 0.75);  // from 0.25 to 0.75: the track is kept
  EXPECT_TRUE(e.changed);
  EXPECT_FALSE(e.resetTrack);
  e = l.setFromSlider(tracks, 0.8);  // snaps to the value held: no change at all
  EXPECT_FALSE(e.changed);
  EXPECT_FALSE(e.resetTrack);
  e = l.setFromSlider(tracks, 0);
  EXPECT_TRUE(e.saveTrack);
  EXPECT_FALSE(e.resetTrack);
  EXPECT_FALSE(l.setFromSlider(99, 1).changed);
}

TEST(MapLayersTest, AudibleAlertsFollowTheTrafficOpacityOnEveryChange) {
  LayerOpacities l = defaults();
  EXPECT_FALSE(l.setFromSlider(at(l, "Traffic"), 0).audibleAlerts);
  EXPECT_FALSE(l.setFromSlider(at(l, "Radar"), 0.5).audibleAlerts) << "any later slider reads it again";
  EXPECT_TRUE(l.setFromSlider(at(l, "Traffic"), 0.25).audibleAlerts);
}

TEST(MapLayersTest, RadarShowsOneFrameASecondAndTheLatestForSix) {
  for (std::int64_t t = 0; t < 20; ++t) {
    const auto o = radarFrameOpacities(t, 0.5);
    const std::size_t expected = std::min<std::int64_t>(t % 10, 4);
    for (std::size_t i = 0; i < o.size(); ++i) EXPECT_EQ(o[i], i == expected ? 0.5 : 0.0) << t << " " << i;
    EXPECT_EQ(radarProgress(t), expected / 4.0) << t;
  }
}

TEST(MapLayersTest, TileSourcesAndTheChartFolder) {
  EXPECT_EQ(streetTileSource().pathTemplate, "/{z}/{x}/{y}.png");
  EXPECT_EQ(streetTileSource().stalePeriodMs, 2592000000);
  EXPECT_EQ(streetTileSource().maxNativeZoom, 19);
  EXPECT_NE(topoTileSource().pathTemplate.find("/default028mm/{z}/{y}/{x}.png"), std::string::npos);
  EXPECT_EQ(topoTileSource().maxNativeZoom, 16);
  EXPECT_EQ(radarTileSource(0).pathTemplate, "/cache/tile.py/1.0.0/nexrad-n0q-900913-m40m/{z}/{x}/{y}.png");
  EXPECT_EQ(radarTileSource(4).pathTemplate, "/cache/tile.py/1.0.0/nexrad-n0q-900913/{z}/{x}/{y}.png");
  EXPECT_EQ(radarTileSource(4).maxNativeZoom, 5);
  EXPECT_FALSE(radarTileSource(1).stalePeriodMs.has_value());

  const std::string key = "0123456789abcdefABCDEF0123456789";
  EXPECT_EQ(overlayTileSource(key).pathTemplate, "/api/data/openaip/{z}/{x}/{y}.png?apiKey=" + key);
  // Text that is not a key never reaches the address.
  for (const char* bad : {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdeg",
                          "0123456789abcdef0123456789abcdef&x=1", "../../0123456789abcdef0123456789"}) {
    EXPECT_FALSE(isValidOverlayApiKey(bad)) << bad;
    EXPECT_EQ(overlayTileSource(bad).pathTemplate, "/api/data/openaip/{z}/{x}/{y}.png?apiKey=") << bad;
  }

  EXPECT_EQ(chartTileTemplate("/d", "Sectional"), "/d/tiles/0/{z}/{x}/{y}.webp");
  // A tile over Kansas at zoom 7 lies in a region; one in the mid-Atlantic in none.
  const std::string inRegion = chartPlaceholderPath("/a", 29, 48, 7);
  EXPECT_EQ(inRegion.rfind("/a/images/dl_", 0), 0u) << inRegion;
  EXPECT_EQ(chartPlaceholderPath("/a", 50, 48, 7), "/a/images/512.png");
}

GeoPosition at(double lat, double lon, double heading = 0, double speed = 0) {
  GeoPosition p;
  p.latitude = lat;
  p.longitude = lon;
  p.heading = heading;
  p.speed = speed;
  return p;
}

TEST(MapLayersTest, FollowingShiftsByTheAircraftsMovementAndKeepsTheUsersOffset) {
  FollowLogic f;
  // The first fix only sets the reference: the camera stays where the user left it.
  auto m = f.onPosition(at(40, -100, 90), Coordinate{41, -101}, false, true);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (CameraMove{{41, -101}, 0}));
  m = f.onPosition(at(40.5, -99.5, 90), Coordinate{41, -101}, false, false);
  ASSERT_TRUE(m);
  EXPECT_DOUBLE_EQ(m->center.latitude, 41.5);
  EXPECT_DOUBLE_EQ(m->center.longitude, -100.5);
  EXPECT_EQ(m->rotation, -90) << "track-up turns the map by minus the heading";

  // While the user drags, and before the map has a camera, nothing moves, but the fix is taken so
  // no jump follows.
  EXPECT_FALSE(f.onPosition(at(41, -99), Coordinate{0, 0}, true, true));
  EXPECT_FALSE(f.onPosition(at(41.5, -99), std::nullopt, false, true));
  m = f.onPosition(at(41.6, -99), Coordinate{10, 10}, false, true);
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->center.latitude, 10.1, 1e-9);
  EXPECT_EQ(m->center.longitude, 10);
}

class UnitsTest : public ::testing::Test {
 protected:
  void SetUp() override { GeoCalculations::instance().setUnits(std::make_shared<UnitConversion>("Maritime")); }
};

TEST_F(UnitsTest, RangeRingsAndTheirLabels) {
  const UnitConversion nm("Maritime");
  const auto rings = rangeRings(at(40, -100, 0, 50), nm);
  ASSERT_EQ(rings.size(), 4u);
  EXPECT_EQ(rings[0].radiusMetres, 10 * nm.distanceToMeters);
  EXPECT_EQ(rings[1].radiusMetres, 5 * nm.distanceToMeters);
  EXPECT_EQ(rings[2].radiusMetres, 2 * nm.distanceToMeters);
  EXPECT_EQ(rings[3].radiusMetres, 3000) << "a minute at 50 m/s";
  EXPECT_EQ(rings[3].borderColor, kSpeedRingColor);
  EXPECT_EQ(rangeRings(at(40, -100), nm)[3].radiusMetres, 0) << "stationary: a ring of radius 0";

  const auto labels = ringLabels(at(40, -100), GeoCalculations::instance());
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].second, "10");
  EXPECT_EQ(labels[2].second, "2");
  // North-west of the aircraft, at the ring's distance.
  EXPECT_GT(labels[0].first.latitude, 40);
  EXPECT_LT(labels[0].first.longitude, -100);
  EXPECT_NEAR(GeoCalculations::instance().calculateDistance({40, -100}, labels[0].first), 10, 0.01);
}

// A north-up screen whose left edge spans the latitudes north .. south linearly.
std::function<Coordinate(double, double)> screen(double north, double south, double height) {
  return [=](double, double y) { return Coordinate{north - (north - south) * y / height, -100}; };
}

TEST_F(UnitsTest, DistanceTapeTicksAndTopDistance) {
  auto& calc = GeoCalculations::instance();
  // 0.3 degree span: ticks 0.1 apart, the aircraft's own latitude first and labelled 0.
  DistanceTape t = computeDistanceTape({40, -100}, screen(40.15, 39.85, 600), 400, 600, 50, calc);
  ASSERT_EQ(t.points.size(), 4u);
  EXPECT_EQ(t.texts[0], "0");
  EXPECT_NEAR(t.points[1].latitude, 40.1, 1e-9);
  EXPECT_EQ(t.texts[1], "6");
  EXPECT_NEAR(t.points[2].latitude, 39.9, 1e-9);
  EXPECT_EQ(t.points[3].latitude, 40.15 - 0.3 * 68 / 600) << "last: the point below the strip";

  // 3.4 degrees: steps of 0.5 (3 / 6), north side first, then south.
  t = computeDistanceTape({40, -100}, screen(41.7, 38.3, 600), 400, 600, 50, calc);
  std::vector<double> lats;
  for (std::size_t i = 0; i + 1 < t.points.size(); ++i) lats.push_back(t.points[i].latitude);
  EXPECT_EQ(lats, (std::vector<double>{40, 40.5, 41, 41.5, 39.5, 39, 38.5}));
  EXPECT_EQ(t.texts[2], "60");

  // An aircraft north of the screen still gives the ticks that fall on it.
  t = computeDistanceTape({45, -100}, screen(41.7, 38.3, 600), 400, 600, 50, calc);
  EXPECT_EQ(t.points.size(), 8u) << "41.5 down to 38.5, then the top distance";
  EXPECT_NEAR(t.points[0].latitude, 41.5, 1e-9);

  // Turned so far that the top of the left edge lies south of its bottom: only the top distance.
  t = computeDistanceTape({40, -100}, screen(39, 41, 600), 400, 600, 50, calc);
  EXPECT_EQ(t.points.size(), 1u);
}

}  // namespace
}  // namespace brenmoor

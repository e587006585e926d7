/*
 * Checks how GeoJSON text becomes markers and polygons, each with a label made from its feature's
 * properties. Parsing is a task, so the tests drive a run loop until it finishes and then read the
 * parser's public lists. A successful parse replaces both lists and raises the change counter by
 * one, even when nothing drawable was found. A failed parse leaves the lists and the counter as
 * they were.
 */
#include "brenmoor/geo/geojson_parser.h"

#include <gtest/gtest.h>

#include "platform/async/testing/run_loop.h"

using namespace brenmoor;
using platform::testing::runTask;

namespace {

void parseOk(GeoJsonParser& p, const std::string& text) { runTask(p.parse(text)); }

// Both arguments are spliced in as raw JSON, so a caller can pass null as the geometry. The
// default properties give the label "name: X" that the geometry table expects.
std::string feature(const std::string& geometry, const std::string& properties = R"({"name":"X"})") {
  return R"({"type":"Feature","properties":)" + properties + R"(,"geometry":)" + geometry + "}";
}

}  // namespace

TEST(GeoJsonParser, PointFeatureInACollection) {
  GeoJsonParser p;
  parseOk(p, R"({"type":"FeatureCollection","features":[
      {"type":"Feature","properties":{"name":"Tower"},"geometry":{"type":"Point","coordinates":[-97.5,35.2]}}]})");
  ASSERT_EQ(p.markers.size(), 1u);
  // GeoJSON writes longitude first while Coordinate takes latitude first, so [-97.5,35.2] becomes
  // {35.2, -97.5}.
  EXPECT_EQ(p.markers[0].coordinate, (Coordinate{35.2, -97.5}));
  EXPECT_EQ(p.markers[0].label, "name: Tower");
  EXPECT_TRUE(p.polygons.empty());
  EXPECT_EQ(p.change.value(), 1);
}

TEST(GeoJsonParser, GeometriesBecomeMarkersAndRings) {
  // Each usable ring becomes a polygon of its own, holes included: the multipolygon has one ring
  // plus an outer ring with a hole, so 3. Known geometries that are not drawn still parse without
  // error. A ring with a one-number position is dropped whole, as is an empty ring, but their
  // neighbours stay.
  struct Case {
    const char* name;
    std::string text;
    std::size_t markers, polygons;
  } cases[] = {
      {"polygon with a hole", feature(R"({"type":"Polygon","coordinates":[
          [[0,0],[10,0],[10,10],[0,0]], [[2,2],[3,2],[3,3],[2,2]]]})"), 0, 2},
      {"multipoint", feature(R"({"type":"MultiPoint","coordinates":[[1,2],[3,4],[5,6]]})"), 3, 0},
      {"multipolygon", feature(R"({"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[0,1]]],[[[5,5],[6,5],[5,6]],[[5.2,5.2],[5.3,5.2],[5.2,5.3]]]]})"), 0, 3},
      {"linestring adds nothing", feature(R"({"type":"LineString","coordinates":[[0,0],[1,1]]})"), 0, 0},
      {"multilinestring adds nothing", feature(R"({"type":"MultiLineString","coordinates":[[[0,0],[1,1]]]})"), 0, 0},
      {"geometry collection adds nothing", feature(R"({"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[1,2]}]})"), 0, 0},
      {"feature without geometry", feature("null"), 0, 0},
      {"a bare geometry adds nothing", R"({"type":"Point","coordinates":[1,2]})", 0, 0},
      {"point with one number", feature(R"({"type":"Point","coordinates":[1]})"), 0, 0},
      {"point with altitude", feature(R"({"type":"Point","coordinates":[1,2,300]})"), 1, 0},
      {"ring with a short position is skipped, others stay", feature(R"({"type":"Polygon","coordinates":[
          [[0,0],[1],[0,1]], [], [[2,2],[3,2],[2,3]]]})"), 0, 1},
      {"collection skips null entries", R"({"type":"FeatureCollection","features":[null,
          {"type":"Feature","properties":null,"geometry":{"type":"Point","coordinates":[1,2]}}]})", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GeoJsonParser p;
    parseOk(p, c.text);
    EXPECT_EQ(p.markers.size(), c.markers);
    EXPECT_EQ(p.polygons.size(), c.polygons);
    EXPECT_EQ(p.change.value(), 1);
    // Accepts an empty label as well, because the collection case has a point whose properties are
    // null.
    for (const auto& m : p.markers) EXPECT_EQ(m.label, m.label.empty() ? "" : "name: X");
    for (const auto& poly : p.polygons) EXPECT_EQ(poly.label, "name: X");
  }
}

TEST(GeoJsonParser, RingPointsAreLatitudeThenLongitude) {
  GeoJsonParser p;
  parseOk(p, feature(R"({"type":"Polygon","coordinates":[[[-97,35],[-96,35],[-96,36]]]})"));
  ASSERT_EQ(p.polygons.size(), 1u);
  // Three positions in, three points out: an unclosed ring is accepted and no closing point is
  // added.
  EXPECT_EQ(p.polygons[0].points,
            (std::vector<Coordinate>{{35, -97}, {35, -96}, {36, -96}}));
}

// The label is the properties' JSON without quotes and outer braces, with each comma turned into a
// line break, so the space after a comma starts the next line. Commas inside values and lists
// break too, while the braces of nested objects stay. The ordered JSON type matters: the library's
// default one sorts keys, which would put depth before name in the first case.
TEST(GeoJsonParser, Labels) {
  using Json = nlohmann::ordered_json;
  struct Case {
    const char* properties;
    const char* label;
  } cases[] = {
      {R"({"name":"Lake","depth":12})", "name: Lake\n depth: 12"},
      {R"({"depth":12,"name":"Lake"})", "depth: 12\n name: Lake"},  // file order
      {R"({"note":"a, b"})", "note: a\n b"},                         // a comma in a value breaks too
      {R"({"list":[1,2],"obj":{"k":"v"},"none":null,"ok":true,"x":1.5})",
       "list: [1\n 2]\n obj: {k: v}\n none: null\n ok: true\n x: 1.5"},
      {R"({})", ""},
      {R"(null)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GeoJsonParser::labelOf(Json::parse(c.properties)), c.label) << c.properties;

  GeoJsonParser p;
  // A feature with no properties member is treated like one with null properties.
  parseOk(p, R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]}})");  // no properties
  ASSERT_EQ(p.markers.size(), 1u);
  EXPECT_EQ(p.markers[0].label, "");
}

TEST(GeoJsonParser, EachParseReplacesTheContent) {
  GeoJsonParser p;
  parseOk(p, feature(R"({"type":"MultiPoint","coordinates":[[1,2],[3,4]]})"));
  parseOk(p, feature(R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[0,1]]]})"));
  // The second text has no points, so an empty list here shows that the old markers were cleared
  // and not merely added to.
  EXPECT_TRUE(p.markers.empty());
  EXPECT_EQ(p.polygons.size(), 1u);
  EXPECT_EQ(p.change.value(), 2);
}

TEST(GeoJsonParser, TextThatIsNotGeoJsonFailsAndKeepsTheLayer) {
  // Some of these are close to accepted input. A bare geometry parses at the top level but fails
  // as a member of a collection, and null properties are fine where a string is not.
  const char* bad[] = {
      "not json",
      "",
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]})",  // cut short
      R"([1,2,3])",
      R"({"features":[]})",
      R"({"type":"Topology"})",
      R"({"type":"FeatureCollection"})",
      R"({"type":"FeatureCollection","features":[{"type":"Point","coordinates":[1,2]}]})",
      R"({"type":"Feature","geometry":{"type":"Circle","coordinates":[1,2]}})",
      R"({"type":"Feature","geometry":{"type":"Point"}})",
      R"({"type":"Feature","properties":"text","geometry":null})",
  };
  GeoJsonParser p;
  // Loads one marker first, so that there is content a failed parse could wrongly clear.
  parseOk(p, feature(R"({"type":"Point","coordinates":[1,2]})"));
  int changes = 0;
  auto listener = p.change.addListener([&] { ++changes; });
  for (const char* text : bad) {
    // The task is kept and run until done, so its failed state can be checked before get() throws
    // the stored error.
    auto task = p.parse(text);
    platform::testing::runUntil([&] { return task.done(); });
    ASSERT_TRUE(task.done());
    EXPECT_TRUE(task.failed()) << text;
    EXPECT_THROW(task.get(), GeoJsonError) << text;
    EXPECT_EQ(p.markers.size(), 1u) << text;
  }
  // The listener was never called and the counter still shows the one good parse, so a view
  // listening for changes would not redraw after bad input.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(p.change.value(), 1);
}

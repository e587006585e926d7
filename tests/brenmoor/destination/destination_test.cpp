/*
 * Checks how destinations are written as text, read from rows, turned into their full kind, drawn
 * as icons and found by address. The text, row and icon tests set up no database or server of
 * their own. Tests that need stored data hold a TempNavDb while they run, and asynchronous calls
 * are driven to their end with runTask or runUntil before their results are examined. The address
 * tests talk to a local TestServer. Failing input is tested beside good input because the outcomes
 * differ: some calls return nothing, some throw RowValueError, and the factory hands back the
 * object it was given.
 */
#include "brenmoor/destination/destination.h"

#include <gtest/gtest.h>

#include <cmath>

#include "brenmoor/core/app_settings.h"
#include "brenmoor/destination/destination_factory.h"
#include "brenmoor/destination/row_values.h"
#include "platform/async/testing/run_loop.h"
#include "platform/http/testing/test_server.h"
#include "tests/brenmoor/destination/navdb_fixture.h"

using brenmoor::AirportDestination;
using brenmoor::Coordinate;
using brenmoor::Destination;
using brenmoor::DestinationFactory;
using brenmoor::DestinationPtr;
using platform::db::Row;
using platform::testing::runTask;

namespace {

TEST(CoordinateText, FormatsTruncatedDegreesMinutesSeconds) {
  struct Case {
    Coordinate c;
    std::string full, lmfs;
  };
  const Case cases[] = {
      {{38.5, -97.25}, "0383000N,0971500W", "383000N/971500W"},
      {{-33.9461, 151.1772}, "0335645S,1511037E", "335645S/1511037E"},
      {{38.2999, -122.2999}, "0381759N,1221759W", "381759N/1221759W"},  // 59.64 s: truncated, not rounded
      {{38.3, -122.3}, "0381800N,1221800W", "381800N/1221800W"},  // on the second, a hair below it in binary
      {{0, 0}, "0000000N,0000000E", "00000N/00000E"},
      {{-0.0, -0.0}, "0000000N,0000000E", "00000N/00000E"},  // negative zero counts as north and east
      {{-90, 180}, "0900000S,1800000E", "900000S/1800000E"},
      {{5.0083333, -7.5}, "0050029N,0073000W", "50029N/73000W"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Destination::toSexagesimal(c.c), c.full) << c.c.latitude << "," << c.c.longitude;
    // The text has a fixed length: eight characters for each half and the comma, 17 in all.
    EXPECT_EQ(Destination::toSexagesimal(c.c).size(), Destination::kSexagesimalLength);
  }
  // The LMFS form does not pad the degrees but still pads minutes and seconds, so zero becomes 0
  // 00 00, written 00000N.
  EXPECT_EQ(Destination::toSexagesimalLmfs({38.5, -97.25}), "383000N/971500W");
  EXPECT_EQ(Destination::toSexagesimalLmfs({-33.9461, 151.1772}), "335645S/1511037E");
  EXPECT_EQ(Destination::toSexagesimalLmfs({0, 0}), "00000N/00000E");
}

// Most whole seconds have no exact double in degrees, so plain truncation could lose a second
// between parsing and formatting. The test walks 3 * 3600 coordinates to show that the formatter
// absorbs that error and the text survives unchanged.
TEST(CoordinateText, ATypedCoordinateReadsBackAsTheSameText) {
  auto two = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
  // Every minute and second in each cell; zero counts as north.
  for (const auto& [latitude, longitude] : {std::pair{"000N", "100W"}, {"042S", "071W"}, {"089S", "179E"}}) {
    // Each string holds three degree digits followed by the hemisphere letter, which are taken
    // apart below to put minutes and seconds between them.
    const std::string lat(latitude), lon(longitude);
    for (int m = 0; m < 60; ++m) {
      for (int s = 0; s < 60; ++s) {
        // The longitude counts down while the latitude counts up, so the two halves carry
        // different values. The first text of the first cell is 0000000N,1005959W. With 89 and 179
        // as the largest degrees, 59 minutes and 59 seconds still stay inside 90 and 180.
        const std::string text = lat.substr(0, 3) + two(m) + two(s) + lat[3] + "," + lon.substr(0, 3) + two(59 - m) +
                                 two(59 - s) + lon[3];
        const auto c = Destination::tryParseSexagesimal(text);
        // This has to be an ASSERT, because the next line dereferences the result. It also ends
        // the test at the first bad text instead of reporting thousands.
        ASSERT_TRUE(c) << text;
        ASSERT_EQ(Destination::toSexagesimal(*c), text);
      }
    }
  }
}

// Both parsers run over the same texts. They differ only in how they report failure:
// tryParseSexagesimal returns nullopt, while parseFromSexagesimalFullOrPartial returns 0,0, which
// a caller cannot tell from a real coordinate at that point.
TEST(CoordinateText, ParsesTheFirstValidCoordinateTextAnywhere) {
  struct Case {
    std::string text;
    std::optional<Coordinate> expected;
  };
  const Case cases[] = {
      {"0383000N,0971500W", Coordinate{38.5, -97.25}},
      {"route 0383000N,0971500W direct", Coordinate{38.5, -97.25}},
      {"0335645S,1511037E", Coordinate{-(33 + 56 / 60.0 + 45 / 3600.0), 151 + 10 / 60.0 + 37 / 3600.0}},
      {"0383000n,0971500w", std::nullopt},    // upper-case letters only
      {"0383000N, 0971500W", std::nullopt},   // nothing between the groups
      {"383000N/971500W", std::nullopt},
      {"0386000N,0971500W", std::nullopt},    // minutes over 59
      {"0383060N,0971500W", std::nullopt},    // seconds over 59
      {"0910000N,0971500W", std::nullopt},    // latitude over 90
      {"0900001N,0971500W", std::nullopt},
      {"0383000N,1810000W", std::nullopt},    // longitude over 180
      {"0900000N,1800000W", Coordinate{90, -180}},
      {"0386000N,0971500W 0100000S,0200000E", Coordinate{-10, 20}},  // the first one in range
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Destination::tryParseSexagesimal(c.text), c.expected) << c.text;
    EXPECT_EQ(Destination::parseFromSexagesimalFullOrPartial(c.text), c.expected.value_or(Coordinate{0, 0})) << c.text;
  }
  // Round trip of whole seconds.
  for (Coordinate c : {Coordinate{47.5, 8.25}, Coordinate{-12.0125, -77.1}, Coordinate{0.5, 179.5}}) {
    // These values fall on or close to whole seconds. For example, -12.0125 is 12 degrees, 0
    // minutes and 45 seconds south.
    auto back = Destination::parseFromSexagesimalFullOrPartial(Destination::toSexagesimal(c));
    // Truncation loses less than a second, and a hair more where the double lies just below one.
    EXPECT_NEAR(back.latitude, c.latitude, 1.01 / 3600.0);
    // One second is 1/3600 of a degree. The extra hundredth leaves room for floating-point error
    // on top of the truncation.
    EXPECT_NEAR(back.longitude, c.longitude, 1.01 / 3600.0);
  }
}

// The predicates match the whole type string, including case. The stored spelling SEAPLANE BAS is
// accepted and the longer BASE is not, so the type strings must not be tidied up on one side
// alone.
TEST(DestinationTypes, PredicatesCompareExactly) {
  EXPECT_TRUE(Destination::isAirport("SEAPLANE BAS"));
  EXPECT_FALSE(Destination::isAirport("SEAPLANE BASE"));
  EXPECT_FALSE(Destination::isAirport("airport"));
  EXPECT_TRUE(Destination::isNav("VOT"));
  EXPECT_TRUE(Destination::isFix("NSTAR-TRANS-XIN"));
  EXPECT_FALSE(Destination::isFix("NSTAR-TRANS-XING"));
  EXPECT_TRUE(Destination::isGps("GPS"));
  EXPECT_FALSE(Destination::isGps("gps"));
  EXPECT_TRUE(Destination::isAirway("Airway"));
  EXPECT_TRUE(Destination::isProcedure("Procedure"));
  EXPECT_FALSE(Destination::isAirport("") || Destination::isNav("") || Destination::isFix(""));
}

// toMap and fromMap must agree on column names and value types. The copies of the good row below
// each spoil one column, so a throw can be traced to that column.
TEST(DestinationRows, RowFormRoundTripsAndRejectsBadRows) {
  Destination d("KBOS", "AIRPORT", "LOGAN", {42.36, -71.0});
  Row row = d.toMap();
  EXPECT_EQ(row.size(), 5u);
  EXPECT_EQ(platform::db::asText(row, "LocationID"), "KBOS");
  EXPECT_EQ(platform::db::asDouble(row, "ARPLongitude"), -71.0);
  auto back = Destination::fromMap(row);
  EXPECT_EQ(back->locationID, "KBOS");
  EXPECT_EQ(back->type, "AIRPORT");
  EXPECT_EQ(back->facilityName, "LOGAN");
  EXPECT_EQ(back->coordinate, d.coordinate);
  // Elevation is not among the five columns, so a plain destination read back has none, rather
  // than a zero.
  EXPECT_FALSE(back->elevation);

  Row nullName = row;
  nullName["FacilityName"] = std::monostate{};
  EXPECT_EQ(Destination::fromMap(nullName)->facilityName, "");  // NULL text reads as empty

  Row badId = row;
  // A value of the wrong type is rejected, not converted: an integer is no identifier, and further
  // down a latitude held as text is refused even though it looks like a number.
  badId["LocationID"] = std::int64_t{7};
  EXPECT_THROW(Destination::fromMap(badId), brenmoor::RowValueError);
  Row badLat = row;
  badLat["ARPLatitude"] = std::string("42.36");
  EXPECT_THROW(Destination::fromMap(badLat), brenmoor::RowValueError);
  Row missing = row;
  missing.erase("Type");
  EXPECT_THROW(Destination::fromMap(missing), brenmoor::RowValueError);
}

// Each kind has its own required and optional columns, and its own rule for child rows. The good
// row comes first in each part, followed by the variation that shows the rule.
TEST(DestinationRows, KindsReadTheirColumns) {
  Row airport = {{"LocationID", std::string("2B2")}, {"FacilityName", std::string("PLUM")},
                 {"Type", std::string("AIRPORT")},   {"ARPLatitude", 42.79},
                 {"ARPLongitude", -70.84},           {"ARPElevation", std::string("")},
                 {"CTAFFrequency", std::string("122.8")}, {"UNICOMFrequencies", std::monostate{}}};
  // The rows in the second argument become the frequencies, one entry for the single row here.
  auto a = AirportDestination::fromMap(airport, {{{"Type", std::string("LCL/P")}}}, {}, {});
  EXPECT_EQ(a->elevation, 0.0);
  EXPECT_EQ(a->ctaf, "122.8");
  EXPECT_EQ(a->unicom, "");
  EXPECT_EQ(a->frequencies.size(), 1u);
  // Airport elevation arrives as text and is converted to a number, unlike the latitude and
  // longitude, which must already be numbers.
  airport["ARPElevation"] = std::string("12.5");
  EXPECT_EQ(AirportDestination::fromMap(airport, {}, {}, {})->elevation, 12.5);
  // A missing elevation column is tolerated and read as 0, so for an airport the value 0 can also
  // mean unknown.
  airport.erase("ARPElevation");
  EXPECT_EQ(AirportDestination::fromMap(airport, {}, {}, {})->elevation, 0.0);

  Row nav = {{"LocationID", std::string("BOS")}, {"FacilityName", std::string("BOSTON")},
             {"Type", std::string("VOR/DME")},   {"ARPLatitude", 42.35},
             {"ARPLongitude", -70.98},           {"Elevation", std::string("17")},
             {"Class", std::string("H")},        {"Hiwas", std::string("N")}};
  auto n = brenmoor::NavDestination::fromMap(nav);
  EXPECT_EQ(n->navClass, "H");
  EXPECT_EQ(n->elevation, 17.0);
  // Unlike the airport's elevation, this column is required, and a row without it is refused.
  nav.erase("Hiwas");
  EXPECT_THROW(brenmoor::NavDestination::fromMap(nav), brenmoor::RowValueError);

  // An airway has no position of its own and takes that of its first point, here 1,2. The order of
  // the rows therefore matters, and an empty list has to throw because there is no first point.
  auto airway = brenmoor::AirwayDestination::fromMap(
      "V16", {{{"name", std::string("V16")}, {"Latitude", 1.0}, {"Longitude", 2.0}},
              {{"name", std::string("V16")}, {"Latitude", 3.0}, {"Longitude", 4.0}}});
  EXPECT_EQ(airway->type, "Airway");
  EXPECT_EQ(airway->coordinate, (Coordinate{1, 2}));
  ASSERT_EQ(airway->points.size(), 2u);
  EXPECT_EQ(airway->points[1]->coordinate, (Coordinate{3, 4}));
  EXPECT_THROW(brenmoor::AirwayDestination::fromMap("V16", {}), brenmoor::RowValueError);

  // The fix identifier is trimmed before use and serves as both identifier and name of the point.
  // A procedure without points is refused, as an airway is.
  auto procedure = brenmoor::ProcedureDestination::fromMap(
      "KBOS.ILS04R", {{{"fix_identifier", std::string(" LUCOS ")}, {"Latitude", 1.0}, {"Longitude", 2.0}}});
  EXPECT_EQ(procedure->type, "Procedure");
  EXPECT_EQ(procedure->points[0]->locationID, "LUCOS");
  EXPECT_EQ(procedure->points[0]->facilityName, "LUCOS");
  EXPECT_THROW(brenmoor::ProcedureDestination::fromMap("X.Y", {}), brenmoor::RowValueError);

  // A bare coordinate has no name, so its sexagesimal text is used for both the identifier and the
  // facility name.
  auto gps = Destination::fromLatLng({0, 0});
  EXPECT_EQ(gps->locationID, "0000000N,0000000E");
  EXPECT_EQ(gps->facilityName, "0000000N,0000000E");
  EXPECT_EQ(gps->type, "GPS");
}

// Constructing a Destination starts a lookup of the magnetic variation that finishes later on the
// run loop. The object may be destroyed before that, so the answer must not be written into it.
TEST(DestinationVariation, AnswerAfterTheDestinationIsGoneIsDropped) {
  // This is declared before the destinations so that the database is in place when their lookups
  // start and outlives them.
  brenmoor::testing::TempNavDb navdb;
  auto kept = std::make_shared<Destination>("A", "GPS", "A", Coordinate{42.2, -71.1});
  { Destination gone("B", "GPS", "B", Coordinate{42.2, -71.1}); }
  ASSERT_TRUE(platform::testing::runUntil([&] { return kept->geoVariation.has_value(); }));
  EXPECT_EQ(kept->geoVariation, -14.5);
  // A copy made before the answer starts its own lookup.
  Destination copy(*std::make_shared<Destination>("C", "GPS", "C", Coordinate{42.8, -71.1}));
  // The object copied from was a temporary and is already destroyed, so the value can only come
  // from the copy's own lookup. The other latitude gives -14.8 in place of -14.5, which keeps the
  // two answers apart.
  ASSERT_TRUE(platform::testing::runUntil([&] { return copy.geoVariation.has_value(); }));
  EXPECT_EQ(copy.geoVariation, -14.8);
}

// Every test in this group gets a freshly built database, because the test framework creates a new
// fixture object for each one. make() blocks until the factory's task is done, so the tests read
// as plain calls.
class DestinationFactoryTest : public ::testing::Test {
 protected:
  DestinationPtr make(DestinationPtr d) { return runTask(DestinationFactory::make(std::move(d))); }
  brenmoor::testing::TempNavDb navdb_;
};

// The type string decides which class comes back. The casts yield null for any other class, so
// they are the actual check, and the sizes show that child rows were loaded from the database too.
TEST_F(DestinationFactoryTest, MakesTheKindOfTheStoredType) {
  auto airport = make(std::make_shared<Destination>("KBOS", "AIRPORT", "LOGAN", Coordinate{42.36, -71.0}));
  auto full = std::dynamic_pointer_cast<AirportDestination>(airport);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->runways.size(), 5u);

  EXPECT_TRUE(std::dynamic_pointer_cast<brenmoor::NavDestination>(
      make(std::make_shared<Destination>("BOS", "VOR/DME", "BOSTON", Coordinate{42.35, -70.99}))));
  EXPECT_TRUE(std::dynamic_pointer_cast<brenmoor::FixDestination>(
      make(std::make_shared<Destination>("LUCOS", "YREP-PT", "LUCOS", Coordinate{42.25, -71.15}))));
  auto airway = std::dynamic_pointer_cast<brenmoor::AirwayDestination>(
      make(std::make_shared<Destination>("V16", "Airway", "V16", Coordinate{42.86, -71.37})));
  ASSERT_TRUE(airway);
  EXPECT_EQ(airway->points.size(), 5u);
  auto procedure = std::dynamic_pointer_cast<brenmoor::ProcedureDestination>(
      make(std::make_shared<Destination>("KBOS.ILS04R", "Procedure", "KBOS.ILS04R", Coordinate{42.36, -71.0})));
  ASSERT_TRUE(procedure);
  EXPECT_EQ(procedure->points.size(), 4u);
}

// An identifier alone does not name one row. The factory compares the rows with the stored
// coordinate, so a destination saved with a wrong position could come back as a different station.
TEST_F(DestinationFactoryTest, RepeatedIdentifierTakesTheRowNearestTheStoredPoint) {
  // GDM is a VORTAC in Massachusetts (the first row) and an NDB in Alaska.
  auto alaska = std::dynamic_pointer_cast<brenmoor::NavDestination>(
      make(std::make_shared<Destination>("GDM", "NDB", "GLACIER", Coordinate{61.1, -150.0})));
  ASSERT_TRUE(alaska);
  EXPECT_EQ(alaska->facilityName, "GLACIER");
  EXPECT_EQ(alaska->coordinate, (Coordinate{61.1, -150.0}));
  auto massachusetts = make(std::make_shared<Destination>("GDM", "VORTAC", "GARDNER", Coordinate{42.5, -72.0}));
  // The same identifier with the other position yields the other row, so the result does not
  // merely follow the order of the rows.
  EXPECT_EQ(massachusetts->facilityName, "GARDNER");
}

// The factory never returns null in these cases. Comparing the shared pointers checks for the very
// same object, not an equal one. Callers can therefore use the result without a test, but must not
// assume it is of a richer class.
TEST_F(DestinationFactoryTest, UnknownOrGoneDestinationsComeBackAsGiven) {
  auto gone = std::make_shared<Destination>("XYZ", "VORTAC", "GONE", Coordinate{1, 2});
  EXPECT_EQ(make(gone), gone);
  auto user = std::make_shared<Destination>("MINE", "USER", "MINE", Coordinate{1, 2});
  EXPECT_EQ(make(user), user);
  auto missingProcedure = std::make_shared<Destination>("KBOS.NONE", "Procedure", "KBOS.NONE", Coordinate{1, 2});
  // ProcedureDestination::fromMap throws on an empty list of points, yet the caller of the factory
  // sees no exception and gets its own object back.
  EXPECT_EQ(make(missingProcedure), missingProcedure);

  auto stored = std::make_shared<Destination>("0383000N,0971500W", "GPS", "Home", Coordinate{38.5, -97.25});
  auto gps = make(stored);
  // A GPS destination needs no row: a new GpsDestination is made from the stored values. It keeps
  // the user's name Home, where fromLatLng would have used the coordinate text.
  EXPECT_NE(gps, stored);
  ASSERT_TRUE(std::dynamic_pointer_cast<brenmoor::GpsDestination>(gps));
  EXPECT_EQ(gps->locationID, stored->locationID);
  EXPECT_EQ(gps->type, "GPS");
  EXPECT_EQ(gps->facilityName, "Home");
  EXPECT_EQ(gps->coordinate, stored->coordinate);
}

// Alpha of the icon at (x, y), 0..255.
int alphaAt(const Cairo::RefPtr<Cairo::ImageSurface>& s, int x, int y) {
  // Rows are reached through the stride, since Cairo may pad a row beyond width * 4 bytes. The
  // coordinates are not checked, so x and y must lie inside the surface.
  const unsigned char* p = s->get_data() + y * s->get_stride() + x * 4;
  return p[3];  // ARGB32, little-endian: B G R A
}

// The first part checks the mapping from type to shape, the second samples single pixels of a
// hexagon, and the third compares whole images, so that two shapes drawn alike would be noticed.
TEST(DestinationIcons, ShapeByTypeAndDrawnInTheColour) {
  using Shape = DestinationFactory::IconShape;
  EXPECT_EQ(DestinationFactory::iconShapeFor("VOT"), Shape::Hexagon);
  EXPECT_EQ(DestinationFactory::iconShapeFor("VORTAC"), Shape::Hexagon);
  EXPECT_EQ(DestinationFactory::iconShapeFor("HELIPORT"), Shape::Circle);
  EXPECT_EQ(DestinationFactory::iconShapeFor("YRNAV-WP"), Shape::Triangle);
  EXPECT_EQ(DestinationFactory::iconShapeFor("GPS"), Shape::Crosshair);
  EXPECT_EQ(DestinationFactory::iconShapeFor("Airway"), Shape::Ray);
  EXPECT_EQ(DestinationFactory::iconShapeFor("Procedure"), Shape::Marker);
  EXPECT_EQ(DestinationFactory::iconShapeFor(""), Shape::Help);
  EXPECT_EQ(DestinationFactory::iconShapeFor("USER"), Shape::Help);

  const int n = 48;
  auto hexagon = DestinationFactory::getIcon("VOT", 0xFFFF0000, n);
  ASSERT_EQ(hexagon->get_width(), n);
  // Turned a quarter turn: a corner at the top centre, none at the right middle.
  const double r = n * 0.42;
  // With n = 48, r is 20.16, so the top corner falls on row 3 and the sample on the right on
  // column 44. The flat side there is only 20.16 * 0.866 = 17.5 from the centre, near column 41,
  // so column 44 must be empty.
  const int top = static_cast<int>(n / 2 - r);
  EXPECT_GT(alphaAt(hexagon, n / 2, top), 100);
  EXPECT_EQ(alphaAt(hexagon, static_cast<int>(n / 2 + r), n / 2), 0);
  EXPECT_EQ(alphaAt(hexagon, n / 2, n / 2), 0);  // an outline
  // Drawn in the given colour (premultiplied; opaque red).
  const unsigned char* p = hexagon->get_data() + top * hexagon->get_stride() + (n / 2) * 4;
  // The threshold is 100 and not 255 because antialiasing covers a corner pixel only in part, and
  // premultiplying scales red down with alpha. Green and blue stay exactly 0 at any coverage.
  EXPECT_GT(p[2], 100);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[0], 0);

  // Every shape differs from every other.
  const char* types[] = {"VOR", "AIRPORT", "YREP-PT", "GPS", "Airway", "Procedure", ""};
  std::vector<std::vector<unsigned char>> pixels;
  for (const char* t : types) {
    auto icon = DestinationFactory::getIcon(t, 0xFF000000, n);
    const unsigned char* d = icon->get_data();
    // The whole buffer is copied, padding included, so the later comparison does not depend on the
    // surface staying alive after this pass.
    pixels.emplace_back(d, d + icon->get_stride() * n);
    // In opaque black the colour bytes are 0 everywhere, so any nonzero byte is alpha and proves
    // that something was drawn.
    EXPECT_GT(std::count_if(pixels.back().begin(), pixels.back().end(), [](unsigned char b) { return b > 0; }), 0) << t;
  }
  // Starting j at i + 1 compares each pair once and never an image with itself: 21 pairs for seven
  // images.
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    for (std::size_t j = i + 1; j < pixels.size(); ++j) EXPECT_NE(pixels[i], pixels[j]) << types[i] << " " << types[j];
  }
}

// Points the lookup at a server on this machine. Each test sets the reply first and then calls
// lookup(), which returns only when the request is finished.
class AddressLookupTest : public ::testing::Test {
 protected:
  std::optional<Coordinate> lookup(const std::string& address) {
    return runTask(Destination::findGpsCoordinateFromAddressLookup(address, server_.baseUrl()));
  }
  platform::http::testing::TestServer server_;
};

// Whatever the body holds, the lookup answers with a coordinate or nullopt and does not throw.
// Only the first entry of the list counts, and both members must be text that converts to numbers
// in range.
TEST_F(AddressLookupTest, AnswersOfTheService) {
  struct Case {
    int status;
    std::string body;
    std::optional<Coordinate> expected;
  };
  const Case cases[] = {
      {200, R"([{"lat":"38.5","lon":"-97.25"},{"lat":"1","lon":"2"}])", Coordinate{38.5, -97.25}},
      {500, R"([{"lat":"38.5","lon":"-97.25"}])", Coordinate{38.5, -97.25}},  // the status is not examined
      {200, "[]", std::nullopt},
      {200, "<html>busy</html>", std::nullopt},
      {200, R"([{"lon":"-97.25"}])", std::nullopt},
      {200, R"([{"lat":38.5,"lon":-97.25}])", std::nullopt},  // members must be text
      {200, R"([{"lat":"north","lon":"-97.25"}])", std::nullopt},
      {200, R"({"lat":"38.5","lon":"-97.25"})", std::nullopt},  // not a list
      {200, R"([{"lat":"95","lon":"-97.25"}])", std::nullopt},  // not a place on earth
      {200, "", std::nullopt},
  };
  for (const auto& c : cases) {
    // Sets the answer for this case before asking, since the lookup below runs to its end at once.
    server_.reply("/search", c.status, c.body);
    EXPECT_EQ(lookup("Salina"), c.expected) << c.body;
  }
}

// Characters with a meaning in a URL must be escaped, or the address would be cut: a bare & would
// start another parameter and a bare # would end the query.
TEST_F(AddressLookupTest, TheAddressIsOneQueryValue) {
  server_.reply("/search", 200, "[]");
  lookup("1 Main St & 2nd #4=Zürich");
  auto requests = server_.requestsTo("/search");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // A blank becomes %20 and not a plus sign, and ü becomes its two UTF-8 bytes, %C3%BC.
  EXPECT_EQ(requests[0].query, "addressdetails=1&format=jsonv2&limit=1&q=1%20Main%20St%20%26%202nd%20%234%3DZ%C3%BCrich");
}

TEST_F(AddressLookupTest, NoServerOrNoConnectionGivesNothing) {
  EXPECT_EQ(runTask(Destination::findGpsCoordinateFromAddressLookup("Salina", "")), std::nullopt);
  std::string closed;
  {
    // The server exists only inside this block. Its address is kept after it has stopped, which
    // gives a URL where nothing listens any more.
    platform::http::testing::TestServer gone;
    closed = gone.baseUrl();
  }
  EXPECT_EQ(runTask(Destination::findGpsCoordinateFromAddressLookup("Salina", closed)), std::nullopt);
  // Settings not loaded: no server.
  brenmoor::AppSettings unloaded;
  EXPECT_EQ(runTask(Destination::findGpsCoordinateFromAddressLookup("Salina", unloaded)), std::nullopt);
}

}  // namespace

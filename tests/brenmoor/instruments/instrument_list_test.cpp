// The instrument strip's rules as tables, and its state over a real shared state (temporary folder,
// fake clock, weather downloads on a loopback server) ticked by hand with positions pushed as
// outside fixes and a route flown to an airport.

#include "brenmoor/instruments/instrument_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/core/constants.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/geo/geo_calculations.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/database.h"
#include "platform/time/clock.h"
#include "tests/brenmoor/instruments/own_ship_fixture.h"
#include "tests/brenmoor/receive/gdl90/frame_builder.h"

namespace brenmoor {
namespace {

using L = InstrumentList;
using platform::testing::runTask;

// Thirteen codes; the reorder cases below count on these indices (GS is 0, DIS is 4, FLT is 12),
// and a state built on untouched settings has to show this same order.
const std::vector<std::string> kDefaultOrder = {"GS",  "ALT", "MT",  "NXT", "DIS", "BRG", "ETA",
                                                "ETE", "UPT", "DNT", "UTC", "SRC", "FLT"};

TEST(InstrumentList, AngularDifferenceFoldsIntoAHalfTurn) {
  // The result is symmetric and lies between 0 and 180: 350 against 10 differ by 340 directly,
  // which folds to 360 - 340 = 20.
  struct Case {
    double a, b, expected;
  } cases[] = {{0, 0, 0}, {10, 350, 20}, {350, 10, 20}, {90, 270, 180}, {0, 181, 179}, {45, 30, 15}, {359, 1, 2}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(L::angularDifference(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(InstrumentList, ValuesAreCutAtTenCharacters) {
  EXPECT_EQ(L::_truncate("0383000N,0971500W"), "0383000N,0");
  EXPECT_EQ(L::_truncate("External"), "External");
  // The degree sign takes two bytes in UTF-8, so a cut at ten bytes would leave half of it; the
  // limit counts characters and keeps eleven bytes here.
  EXPECT_EQ(L::_truncate("123456789°X"), "123456789°") << "a degree sign is one character, never split";
}

TEST(InstrumentList, ReorderMovesTheCodeToTheGap) {
  struct Case {
    // The target is a gap in the list as it stands before the move, from 0 to 13. Moving 0 to gap
    // 3 therefore lands at index 2, because taking GS out shifts the rest down by one. Gaps 4 and
    // 5 both touch the code at index 4, so neither moves it. A source of -1 or 13, or a gap of 14,
    // is out of range and gives the list back unchanged.
    int from, to;
    std::vector<std::string> expected;
  } cases[] = {
      {0, 3, {"ALT", "MT", "GS", "NXT", "DIS", "BRG", "ETA", "ETE", "UPT", "DNT", "UTC", "SRC", "FLT"}},
      {3, 0, {"NXT", "GS", "ALT", "MT", "DIS", "BRG", "ETA", "ETE", "UPT", "DNT", "UTC", "SRC", "FLT"}},
      {0, 13, {"ALT", "MT", "NXT", "DIS", "BRG", "ETA", "ETE", "UPT", "DNT", "UTC", "SRC", "FLT", "GS"}},
      {12, 0, {"FLT", "GS", "ALT", "MT", "NXT", "DIS", "BRG", "ETA", "ETE", "UPT", "DNT", "UTC", "SRC"}},
      {4, 4, kDefaultOrder},
      {4, 5, kDefaultOrder},
      {-1, 2, kDefaultOrder},
      {13, 2, kDefaultOrder},
      {2, 14, kDefaultOrder},
  };
  for (const auto& c : cases) EXPECT_EQ(L::reorder(kDefaultOrder, c.from, c.to), c.expected) << c.from << "->" << c.to;
  EXPECT_EQ(L::joinOrder(L::reorder(kDefaultOrder, 0, 3)), "ALT,MT,GS,NXT,DIS,BRG,ETA,ETE,UPT,DNT,UTC,SRC,FLT");
  EXPECT_EQ(L::splitOrder("GS,ALT,MT,NXT,DIS,BRG,ETA,ETE,UPT,DNT,UTC,SRC,FLT"), kDefaultOrder);
}

TEST(InstrumentList, TimerAndAirborneTexts) {
  struct Case {
    // Below an hour the text is minutes and seconds; from 3,600 s an hour field without a leading
    // zero is put in front, so 3,930 s = 3,600 + 5 × 60 + 30 reads 1:05:30.
    int seconds;
    const char* timer;
  } cases[] = {{0, "00:00"}, {330, "05:30"}, {1800, "30:00"}, {3599, "59:59"},
               {3600, "1:00:00"}, {3930, "1:05:30"}, {36000 + 61, "10:01:01"}};
  for (const auto& c : cases) EXPECT_EQ(L::timerText(std::chrono::seconds(c.seconds)), c.timer) << c.seconds;

  // Seconds become decimal hours rounded to two places: 5,400 / 3,600 = 1.50, and one minute is
  // 0.0167, shown as 0.02.
  EXPECT_EQ(L::flightTimeText(5400), "1.50");
  EXPECT_EQ(L::flightTimeText(0), "0.00");
  EXPECT_EQ(L::flightTimeText(60), "0.02");
}

TEST(InstrumentList, CourseDeviationInDots) {
  struct Case {
    const char* name;
    // The expected dots equal the angle off the course times its cosine, at one dot per degree for
    // 20 units and four for 10: 3 × cos 3° = 2.9959 and 4 × 1 × cos 1° = 3.9994. Two degrees at 10
    // units would give about 8 and are held at 5. With the waypoint behind, the angle is taken
    // from the reverse course: 273 - 90 = 183 counts as 3.
    double distance, bearing, course, expected;
  } cases[] = {
      {"20 units, 3° clockwise: left of course", 20, 93, 90, 2.9959},
      {"10 units, 1° clockwise, four times finer", 10, 91, 90, 3.9994},
      {"10 units, 2° clockwise: full scale", 10, 92, 90, 5},
      {"20 units, 3° counter-clockwise: right of course", 20, 87, 90, -2.9959},
      {"across north: bearing 2°, course 358°", 20, 2, 358, 3.9903},
      {"across north: bearing 356°, course 1°", 20, 356, 1, -4.9811},
      {"on course", 20, 90, 90, 0},
      {"at the waypoint", 0, 120, 90, 0},
      {"waypoint behind: the sense turns with the pointer", 20, 273, 90, 2.9959},
      {"a course above 180, waypoint behind", 20, 17, 200, -2.9959},
  };
  for (const auto& c : cases) EXPECT_NEAR(L::courseDeviation(c.distance, c.bearing, c.course), c.expected, 5e-4) << c.name;
  // An unknown distance centres the needle instead of passing NaN on to the display.
  EXPECT_EQ(L::courseDeviation(NAN, 90, 90), 0);
}

TEST(InstrumentList, GlidePathAngleHeldWithinItsScale) {
  struct Case {
    const char* name;
    // The angle is the arctangent of the height above the airport over the distance in feet: 1,000
    // / (3 × 6,076) gives 3.14°. At 2 nm the same height gives 4.7°, held at 3.7; 200 ft at 3 nm
    // gives 0.6°, held at 2.3. Distance 0 yields 0, outside the held range, and so stands for no
    // glide path.
    double altitude, elevation, nm, expected;
  } cases[] = {
      {"1000 ft above, 3 nm", 1500, 500, 3, 3.1401},
      {"1000 ft above, 2 nm: held at the top", 1500, 500, 2, 3.7},
      {"low: held at the bottom", 700, 500, 3, 2.3},
      {"below the airport", 100, 500, 3, 2.3},
      {"over the airport: none", 1500, 500, 0, 0},
      {"over the airport at its height: none, never NaN", 500, 500, 0, 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(L::glidePathAngle(c.altitude, c.elevation, c.nm), c.expected, 5e-4) << c.name;
  // NaN compares false with both limits, so holding the angle within its scale would not be enough
  // to remove it.
  EXPECT_EQ(L::glidePathAngle(NAN, 0, 3), 0);
}

// In a zone of its own: UTC+5:30 without daylight saving.
class ArrivalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied, because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "Asia/Kolkata", 1);
    // The C library takes up the changed TZ for its local time conversions here; the same call is
    // needed after restoring it.
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      // An unset TZ means the system's own zone, which an empty value does not, so the variable is
      // removed again.
      unsetenv("TZ");
    }
    tzset();
  }
  // Stays empty when TZ was not set before the test.
  std::optional<std::string> saved_;
};

TEST_F(ArrivalTest, FromTheGroundSpeed) {
  const std::int64_t now = platform::FakeClock::kDefaultStartMs;  // 09:00Z, 14:30 local
  struct Case {
    const char* name;
    // Distance over ground speed is the time in hours: 150 / 100 = 1.5 h, so 14:30 becomes 16:00.
    // Seconds are cut off, so 30 s still read 00:00. The arrival wraps past midnight, as 23 hours
    // show with 13:30, while 25 hours no longer fit and give XX:XX. The crawling case comes to
    // 3.6e15 seconds, far beyond a 32-bit count. No speed, or an unknown one, gives a dash.
    double distance, groundSpeed;
    const char* eta;
    const char* ete;
  } cases[] = {
      {"5,400 s", 150, 100, "16:00", "01:30"},
      {"at the waypoint", 0, 100, "14:30", "00:00"},
      {"half a minute", 1, 120, "14:30", "00:00"},
      {"a minute", 1, 60, "14:31", "00:01"},
      {"23 hours exactly", 2300, 100, "13:30", "23:00"},
      {"90,000 s", 2500, 100, "XX:XX", "XX:XX"},
      {"standing still", 10, 0, "-", "-"},
      {"no speed known", 10, NAN, "-", "-"},
      {"crawling", 1000, 1e-9, "XX:XX", "XX:XX"},
  };
  for (const auto& c : cases) {
    const auto a = L::arrival(c.distance, c.groundSpeed, now);
    EXPECT_EQ(a.eta, c.eta) << c.name;
    EXPECT_EQ(a.ete, c.ete) << c.name;
  }
}

TEST(InstrumentList, TileWidthFollowsTheWindowAndTheFactor) {
  // A landscape window is divided by 9.7 and a portrait one by 5.7, each 100 here. The factor
  // divides the width, so a larger factor makes narrower tiles.
  EXPECT_DOUBLE_EQ(L::tileWidth(WindowMetrics{970, 600, 0}, 1.0), 100);
  EXPECT_DOUBLE_EQ(L::tileWidth(WindowMetrics{570, 900, 0}, 1.0), 100);
  EXPECT_DOUBLE_EQ(L::tileWidth(WindowMetrics{970, 600, 0}, 0.5), 200);
  EXPECT_NEAR(L::tileWidth(WindowMetrics{970, 600, 0}, 1.1), 100 / 1.1, 1e-9);
}

// --- the state over a shared state ---

class InstrumentStateTest : public test::OwnShipTest {
 protected:
  void TearDown() override {
    // The state works on a reference to the storage, so it has to go before the base fixture takes
    // its own parts down.
    state_.reset();
    OwnShipTest::TearDown();
  }

  InstrumentListState& state() {
    // Built at the first call, so a test can prepare the settings, the route or a position
    // beforehand and the state starts from them.
    if (!state_) {
      state_ = std::make_unique<InstrumentListState>(*storage_);
      state_->build();
    }
    return *state_;
  }

  // One second later the aircraft is there (an outside fix), published by the tick.
  void fly(double lat, double lon, double knots, double heading, double feet) {
    // The clock moves first, so that each fix carries a later timestamp than the one before.
    clock_.advanceMs(1000);
    GeoPosition p;
    p.latitude = lat;
    p.longitude = lon;
    // Knots become metres per second, and the altitude below goes from feet to metres; the tiles
    // turn both back, so 100 kt reads "100".
    p.speed = knots * 0.514444;
    p.heading = heading;
    p.altitude = feet * 0.3048;
    p.timestamp = {clock_.nowMs(), true};
    storage_->positionStack.push(StackedFix{p, false});
    tick();
  }
  void tick() {
    auto t = storage_->tick();
    // The task runs on the loop, so it is driven until done while t is still in scope. A failed
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(platform::testing::runUntil([&] { return t.done(); }));
  }
  void ticks(int n) {
    // One tick for each second instead of a single jump of n seconds, so the timers and the age of
    // the last outside fix pass through each value.
    for (int i = 0; i < n; ++i) {
      clock_.advanceMs(1000);
      tick();
    }
  }
  std::size_t position(const char* code) {
    const auto& o = state().order();
    // A code that is not in the order gives the order's size, one past the last tile.
    return static_cast<std::size_t>(std::find(o.begin(), o.end(), code) - o.begin());
  }

  std::unique_ptr<InstrumentListState> state_;
};

TEST_F(InstrumentStateTest, WithoutARouteNothingIsAheadAndTheRecordIsLevel) {
  // Values left over from an earlier route: the zeros expected below show that they are
  // overwritten, not merely never set.
  storage_->pfdData.courseTo = 123;
  storage_->pfdData.courseDeviation = 4;
  storage_->pfdData.glidePathAngle = 3;
  fly(38.5, -97.5, 100, 90, 4500);
  EXPECT_EQ(state().order(), kDefaultOrder);
  EXPECT_EQ(state().valueOf("GS"), "100");
  EXPECT_EQ(state().valueOf("ALT"), "4500");
  EXPECT_EQ(state().valueOf("MT"), "90°");
  // Without a waypoint the name and the times are empty, while distance and bearing fall back to
  // zero with their usual format.
  EXPECT_EQ(state().valueOf("NXT"), "");
  EXPECT_EQ(state().valueOf("ETA"), "");
  EXPECT_EQ(state().valueOf("ETE"), "");
  EXPECT_EQ(state().valueOf("DIS"), "0");
  EXPECT_EQ(state().valueOf("BRG"), "0°");
  EXPECT_EQ(storage_->pfdData.courseTo, 0);
  EXPECT_EQ(storage_->pfdData.courseDeviation, 0);
  EXPECT_EQ(storage_->pfdData.glidePathAngle, 0);
  EXPECT_EQ(state().valueOf("UTC"), "09:00");
  EXPECT_EQ(state().valueOf("XYZ"), "");
}

// The point at the fraction of the great circle from a to b, on the sphere.
Coordinate alongGreatCircle(const Coordinate& a, const Coordinate& b, double f) {
  // Spherical interpolation between unit vectors: fraction 0 gives a and 1 gives b. The weights
  // divide by the sine of the angle between the points, so they must be neither the same nor
  // opposite each other.
  const auto unit = [](const Coordinate& c) {
    const double la = c.latitude * M_PI / 180, lo = c.longitude * M_PI / 180;
    return std::array<double, 3>{std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
  };
  const auto u = unit(a), v = unit(b);
  const double angle = std::acos(u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
  const double wa = std::sin((1 - f) * angle) / std::sin(angle), wb = std::sin(f * angle) / std::sin(angle);
  const double x = wa * u[0] + wb * v[0], y = wa * u[1] + wb * v[1], z = wa * u[2] + wb * v[2];
  return {std::atan2(z, std::hypot(x, y)) * 180 / M_PI, std::atan2(y, x) * 180 / M_PI};
}

TEST_F(InstrumentStateTest, FlyingALegToAnAirport) {
  // Westbound along the 38th parallel: from a fix 2° east of an airport 1,000 ft high.
  const Coordinate fixAt{38.0, -96.0}, airportAt{38.0, -98.0};
  routeToAirport(fixAt, airportAt);
  storage_->area.variation = 0;
  const auto& geo = GeoCalculations::instance();
  const double leg = geo.calculateDistance(fixAt, airportAt);

  // On the leg's great circle the needle is centred all along, though the bearing to the airport
  // turns by the meridians' convergence (over a degree on this leg).
  for (double f : {0.1, 0.5, 0.9}) {
    const Coordinate on = alongGreatCircle(fixAt, airportAt, f);
    fly(on.latitude, on.longitude, 120, 270, 5000);
    EXPECT_NEAR(storage_->pfdData.courseDeviation, 0, 0.02) << f;
  }

  // 3 nm before the airport, 1,000 ft above it, 120 kt.
  const Coordinate at = alongGreatCircle(fixAt, airportAt, 1 - 3 / leg);
  // At 120 kt, 3 nm take 90 seconds, hence 00:01 below; 2,000 ft is 1,000 ft above the airport,
  // the 3.14° of the glide path table.
  fly(at.latitude, at.longitude, 120, 270, 2000);
  EXPECT_EQ(state().valueOf("NXT"), "KXYZ");
  EXPECT_EQ(state().valueOf("DIS"), "3");
  // Along 2° of longitude at 38° north the bearing turns by about 2 × sin 38° = 1.2°, half on each
  // side of due west, so it ends near 269.4°.
  EXPECT_EQ(state().valueOf("BRG"), "269°") << "arriving a little south of west";
  EXPECT_EQ(state().valueOf("ETE"), "00:01");
  EXPECT_NEAR(storage_->pfdData.courseTo, geo.calculateBearing(at, airportAt), 1e-9);
  EXPECT_NEAR(storage_->pfdData.courseDeviation, 0, 0.02);
  EXPECT_NEAR(storage_->pfdData.glidePathAngle, 3.14, 0.03);

  // South of a westbound leg is its left side: the bearing to the airport lies clockwise of the
  // course and the deviation is positive; north of it, negative.
  const Coordinate inside = alongGreatCircle(fixAt, airportAt, 0.8);
  const Coordinate south = geo.calculateOffset(inside, 0.3, 180), north = geo.calculateOffset(inside, 0.3, 0);
  fly(south.latitude, south.longitude, 120, 270, 5000);
  // Only the side and a clear half dot are asked for, since the exact value also depends on the
  // distance still to fly.
  EXPECT_GT(storage_->pfdData.courseDeviation, 0.5);
  fly(north.latitude, north.longitude, 120, 270, 5000);
  EXPECT_LT(storage_->pfdData.courseDeviation, -0.5);

  // A variation at the aircraft's place that the waypoint does not share moves no deviation.
  storage_->area.variation = 4;
  fly(at.latitude, at.longitude, 120, 270, 2000);
  // Bearing and course must take the same variation; correcting one alone would swing the needle
  // by 4°.
  EXPECT_NEAR(storage_->pfdData.courseDeviation, 0, 0.02);
  // The variation is subtracted from the heading: 270 - 4 = 266.
  EXPECT_EQ(state().valueOf("MT"), "266°");

  // Standing still: no arrival.
  fly(at.latitude, at.longitude, 0, 270, 2000);
  // A dash means a waypoint ahead but no usable speed, unlike the empty text without a route.
  EXPECT_EQ(state().valueOf("ETA"), "-");
  EXPECT_EQ(state().valueOf("ETE"), "-");

  // The route emptied: nothing ahead, and the record follows at the next position.
  storage_->route.removeWaypointAt(1);
  storage_->route.removeWaypointAt(0);
  fly(at.latitude, at.longitude, 120, 270, 2000);
  EXPECT_EQ(state().valueOf("NXT"), "");
  EXPECT_EQ(state().valueOf("ETE"), "");
  EXPECT_EQ(storage_->pfdData.glidePathAngle, 0);
  EXPECT_EQ(storage_->pfdData.courseTo, 0);
}

TEST_F(InstrumentStateTest, NextNamesAGpsPointByItsCutName) {
  storage_->route.addDirectTo(Waypoint(Destination::fromLatLng({38.5, -97.25})));
  fly(38.5, -97.5, 100, 90, 3000);
  // The full name is 0383000N,0971500W, from 38°30′ north and 97°15′ west.
  EXPECT_EQ(state().valueOf("NXT"), "0383000N,0");
  EXPECT_EQ(storage_->pfdData.glidePathAngle, 0) << "no airport, no glide path";
}

TEST_F(InstrumentStateTest, TimersStartStopAndRunOut) {
  const std::size_t up = position("UPT"), down = position("DNT");
  EXPECT_EQ(state().valueOf("UPT"), "00:00");
  EXPECT_EQ(state().valueOf("DNT"), "30:00");

  state().tap(up);
  ticks(3);
  EXPECT_EQ(state().valueOf("UPT"), "00:03");
  // Three more seconds bring this to 3,930, past the hour without thousands of ticks.
  storage_->flightTimer->value = 3927;
  ticks(3);
  EXPECT_EQ(state().valueOf("UPT"), "1:05:30");
  state().tap(up);
  EXPECT_FALSE(storage_->flightTimer->running);
  ticks(2);
  EXPECT_EQ(state().valueOf("UPT"), "1:05:30") << "stopped, it keeps its value";
  state().tap(up);
  EXPECT_EQ(state().valueOf("UPT"), "00:00") << "a second tap restarts it from 0";

  state().tap(down);
  ticks(1);
  EXPECT_EQ(state().valueOf("DNT"), "29:59");
  storage_->flightDownTimer->value = 1;
  // The first tick reaches zero; the second shows that the count stays there and does not go
  // below.
  ticks(2);
  EXPECT_EQ(state().valueOf("DNT"), "00:00");
  EXPECT_TRUE(state().alertAt(down));
  EXPECT_FALSE(state().alertAt(up));
  // A tap on an expired countdown both restores 30:00 and starts it again, as the 29:59 after the
  // next tick shows.
  state().tap(down);
  EXPECT_EQ(state().valueOf("DNT"), "30:00");
  EXPECT_FALSE(state().alertAt(down)) << "back to normal at once";
  ticks(1);
  EXPECT_FALSE(state().alertAt(down));
  EXPECT_EQ(state().valueOf("DNT"), "29:59");
}

TEST_F(InstrumentStateTest, AirborneTimeAndItsReset) {
  storage_->flightStatus.flightTime = 5400;
  ticks(1);
  EXPECT_EQ(state().valueOf("FLT"), "1.50");
  state().tap(position("FLT"));
  EXPECT_EQ(storage_->flightStatus.flightTime, 0);
  ticks(1);
  EXPECT_EQ(state().valueOf("FLT"), "0.00");
  state().tap(position("GS"));  // no tap action
  // An index past the end of the order has to be ignored; the check is that the call returns.
  state().tap(99);
}

TEST_F(InstrumentStateTest, SourceFollowsTheOutsideReceiver) {
  ticks(1);
  EXPECT_EQ(state().valueOf("SRC"), "Internal");
  test::ReportFieldsSpec own;
  own.latitude = 38.5;
  own.longitude = -97.5;
  storage_->dispatchReceivedData(test::frame(10, test::reportPayload(own)));
  ticks(2);
  EXPECT_EQ(state().valueOf("SRC"), "External");
  // This makes 29 seconds since the report, still within the limit; the next three make 32.
  ticks(27);
  EXPECT_EQ(state().valueOf("SRC"), "External");
  ticks(3);
  EXPECT_EQ(state().valueOf("SRC"), "Internal") << "more than 30 s without an outside fix, at the next tick";
}

TEST_F(InstrumentStateTest, OrderAndWidthAreStored) {
  state().reorder(0, 3);
  // Read back without waiting for a task: the new order is visible in the settings as soon as
  // reorder returns.
  EXPECT_EQ(storage_->settings.getInstruments(), "ALT,MT,GS,NXT,DIS,BRG,ETA,ETE,UPT,DNT,UTC,SRC,FLT");
  EXPECT_EQ(state().order()[2], "GS");

  struct Case {
    // Contracting adds 0.1 to the factor and expanding takes 0.1 away, within 0.5 to 2.0; at a
    // limit the factor stays put.
    double start;
    bool expand;
    double expected;
  } cases[] = {{0.5, true, 0.5}, {2.0, false, 2.0}, {1.0, false, 1.1}, {1.0, true, 0.9}};
  for (const auto& c : cases) {
    runTask(storage_->settings.setInstrumentScaleFactor(c.start));
    c.expand ? state().expand() : state().contract();
    EXPECT_NEAR(storage_->settings.getInstrumentScaleFactor(), c.expected, 1e-9) << c.start;
  }
}

TEST_F(InstrumentStateTest, AnOrderWithoutTheCountDownColoursNothing) {
  // Stored before the state is first built, so index 2 in the tap below is the unknown XYZ.
  runTask(storage_->settings.setInstruments("GS,ALT,XYZ"));
  state().tap(2);  // an unknown code does nothing
  storage_->flightDownTimer->start();
  storage_->flightDownTimer->value = 0;
  ticks(2);
  // Without a countdown that has really expired, the loop below would pass without proving
  // anything.
  ASSERT_TRUE(storage_->flightDownTimer->expired);
  for (std::size_t i = 0; i < state().order().size(); ++i) EXPECT_FALSE(state().alertAt(i));
  EXPECT_EQ(state().valueOf("XYZ"), "");
}

}  // namespace
}  // namespace brenmoor

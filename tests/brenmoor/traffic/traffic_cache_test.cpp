// The traffic table and the alert levels of its targets, over a fake clock and fake timers.

#include "brenmoor/traffic/traffic_cache.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "brenmoor/geo/geo_calculations.h"
#include "platform/async/testing/run_loop.h"
#include "platform/log/testing/log_capture.h"
#include "tests/brenmoor/traffic/traffic_test_support.h"

namespace brenmoor {
namespace {

using platform::testing::runUntil;
using test::ReportSpec;

// Degrees of latitude for a distance in metres on the distance sphere.
double degreesFor(double metres) { return metres / geodesy::kSphereRadius * 180 / std::numbers::pi; }

// --- alert levels ---

struct LevelCase {
  const char* name;
  // Given per case, since some cases change the own ship and leave the target as it is.
  OwnShip own;
  ReportSpec target;
  TrafficAlertLevel level;
  double approachSeconds;  // NaN: not a number expected; -1: not computed
};

// The own ship comes in by value, here and in the two helpers below, so a changed copy is returned
// and the one shared by the cases stays as it was.
OwnShip onGround(OwnShip o) {
  o.airborne = false;
  return o;
}

OwnShip imperial(OwnShip o) {
  o.unitSystem = "Imperial";
  return o;
}

OwnShip withVerticalSpeed(OwnShip o, std::optional<double> vs) {
  o.verticalSpeed = vs;
  return o;
}

// 0.025 degrees of latitude is 1.5 nautical miles. Flown against an own ship heading north at 120
// knots, the two close at 240 knots and meet after 1.5 / 240 hours, which is 22.5 seconds. Many of
// the cases start from this target.
ReportSpec headOn() {
  ReportSpec s;
  s.latitude = 0.025;
  s.track = 180;
  s.knots = 120;  // 61.73 m/s
  return s;
}

// Changes a copy and returns it, so a variation can be written in the middle of a table without a
// named variable.
template <typename F>
ReportSpec with(ReportSpec s, F change) {
  change(s);
  return s;
}

TEST(TrafficAlertLevels, Scenarios) {
  const OwnShip own = test::ownShipAt(0, 0, 5000, 0, 120);
  const double nan = std::nan("");
  // Times follow from the geometry: 4 nautical miles at 120 knots take 120 seconds. The climbing
  // target gains 3000 ft a minute, 1,125 ft in 22.5 seconds, which lowers it to an advisory.
  // Parallel tracks at one speed never close, so their time is not a number. An unknown vertical
  // speed counts as level flight, and an unknown altitude drops the vertical tests instead of the
  // alert.
  const std::vector<LevelCase> cases = {
      {"head-on", own, headOn(), TrafficAlertLevel::resolution, 22.5},
      {"head-on in statute miles and miles per hour: the same time", imperial(own), headOn(),
       TrafficAlertLevel::resolution, 22.5},
      {"parallel tracks at the same speed", own, with(ReportSpec{}, [](ReportSpec& s) { s.latitude = 0.02; }),
       TrafficAlertLevel::advisory, nan},
      {"4 away and 500 ft below, closest 2 minutes ahead", own,
       with(ReportSpec{}, [](ReportSpec& s) {
         // One minute of latitude is one nautical mile, so this is 4 miles north. The target
         // stands still and the own ship does the closing.
         s.latitude = 4.0 / 60;
         s.knots = 0;
         s.altitude = 4500;
       }),
       TrafficAlertLevel::advisory, 120},
      {"target on the ground", own, with(headOn(), [](ReportSpec& s) { s.airborne = false; }),
       TrafficAlertLevel::none, -1},
      {"own ship on the ground", onGround(own), headOn(), TrafficAlertLevel::none, -1},
      {"1,000 ft above", own, with(headOn(), [](ReportSpec& s) { s.altitude = 6000; }), TrafficAlertLevel::none, -1},
      {"5 away", own, with(headOn(), [](ReportSpec& s) { s.latitude = degreesFor(5 * 1852.0 + 2); }),
       TrafficAlertLevel::none, -1},
      {"climbing away: 1,125 ft apart at the closest point", own,
       with(headOn(), [](ReportSpec& s) { s.verticalSpeed = 3000; }), TrafficAlertLevel::advisory, 22.5},
      {"target's vertical speed unknown: level in the projection", own,
       with(headOn(), [](ReportSpec& s) { s.verticalSpeed = std::nullopt; }), TrafficAlertLevel::resolution, 22.5},
      {"own vertical speed unknown: level in the projection", withVerticalSpeed(own, std::nullopt), headOn(),
       TrafficAlertLevel::resolution, 22.5},
      {"target's altitude unknown: no vertical test", own,
       with(headOn(), [](ReportSpec& s) { s.altitude = std::nullopt; }), TrafficAlertLevel::resolution, 22.5},
      {"target's altitude unknown 4 away: an alert, no height limit", own,
       with(ReportSpec{}, [](ReportSpec& s) {
         s.latitude = 4.0 / 60;
         s.knots = 0;
         s.altitude = std::nullopt;
       }),
       TrafficAlertLevel::advisory, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto t = test::target(c.target, c.own);
    EXPECT_EQ(t->alertLevel, c.level) << toString(t->alertLevel);
    // Not a number compares unequal to everything, itself included, so it needs a check of its
    // own. The marker -1 is an ordinary number and goes through the comparison below.
    if (std::isnan(c.approachSeconds)) {
      EXPECT_TRUE(std::isnan(t->closestApproachTime)) << t->closestApproachTime;
    } else {
      EXPECT_NEAR(t->closestApproachTime, c.approachSeconds, 0.05);
    }
  }
}

TEST(TrafficAlertLevels, HeadOnProjectsBothToTheMidpoint) {
  const OwnShip own = test::ownShipAt(0, 0, 5000, 0, 120);
  const auto t = test::target(headOn(), own);
  // The approach time is in seconds and the projection takes hours: 22.5 s is 0.00625 h, in which
  // 120 knots cover 0.75 miles, or 0.0125 degrees, half of the way between the two.
  const double h = t->closestApproachTime / 3600;
  const GeoPosition o = TrafficAlerts::locationAfterTime(0, 0, 0, 120, h, 5000, 0);
  // The report holds its speed in metres per second, while the projection is given knots.
  const GeoPosition p = TrafficAlerts::locationAfterTime(0.025, 0, 180, t->report->speed * TrafficAlerts::kMpsToKnots, h,
                                                         5000, 0);
  EXPECT_NEAR(o.latitude, 0.0125, 1e-6);
  EXPECT_NEAR(p.latitude, 0.0125, 1e-4);
  EXPECT_LT(std::abs(o.latitude - p.latitude), 0.001);
  EXPECT_LT(t->closestApproachDistance, 0.01);
  EXPECT_NEAR(t->distance, 1.5, 0.01);
  // Under "Imperial" the distances are statute miles, the time the same.
  const auto s = test::target(headOn(), imperial(own));
  // 1.5 nautical miles are about 1.73 statute miles.
  EXPECT_NEAR(s->distance, 1.5 * 1.15078, 0.01);
}

TEST(TrafficAlertLevels, TooltipTexts) {
  const OwnShip own = test::ownShipAt(0, 0);
  auto r = test::report(ReportSpec{});
  r->altitude = 4500;
  r->speed = 61.73;
  r->verticalSpeed = 640;
  const Traffic t(std::move(r), own);
  // Speeds are cut off, not rounded: 61.73 m/s is 119.99 knots and shows as 119. The same speed is
  // 138.09 miles per hour.
  EXPECT_EQ(t.toString("Maritime"), "N123AB\n4500 ft\n119 knots\n640 fpm");
  EXPECT_EQ(t.toString("Imperial"), "N123AB\n4500 ft\n138 mph\n640 fpm");
  ReportSpec unknown;
  unknown.callSign = "";
  unknown.altitude = std::nullopt;
  unknown.verticalSpeed = std::nullopt;
  // A missing altitude or vertical speed shows as a dash with its unit, and a missing call sign
  // leaves the first line empty, so the text always has four lines.
  EXPECT_EQ(test::target(unknown, own)->toString("Maritime"), "\n\u2014 ft\n119 knots\n\u2014 fpm");
}

// --- the table ---

class TrafficCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { TrafficAlerts::setAudio(audio); }
  // Loads or clips still waiting are failed before the stop, and the audio is taken away last,
  // because the engine and its audio are static and would outlive the test.
  void TearDown() override {
    audio->failAll();
    TrafficAlerts::stopAudibleTrafficAlerts();
    TrafficAlerts::setAudio(nullptr);
  }

  void put(ReportSpec s) {
    // A time of 0 means now, so a test sets a time only when the age of the report matters.
    if (s.timeMs == 0) s.timeMs = clock.nowMs();
    cache->putTraffic(test::report(s));
  }
  // A target `metres` north of the own ship, `below` feet below it.
  ReportSpec at(std::uint32_t address, double metres, double below = 0) {
    ReportSpec s;
    s.address = address;
    s.latitude = degreesFor(metres);
    // The own ship is at 0 ft, so the altitude is simply the negative of the distance below it.
    s.altitude = -below;
    s.knots = 0;
    return s;
  }
  // Lists what the map would be given, in table order. Targets over a minute old are missing from
  // it even while they hold a slot.
  std::vector<std::uint32_t> addresses() const {
    std::vector<std::uint32_t> out;
    for (const auto& t : cache->getTraffic()) out.push_back(t->report->address);
    return out;
  }
  // Counts the slots themselves, including those whose target is too old to be shown. Comparing it
  // with addresses() tells a hidden target from a removed one.
  int occupied() const {
    int n = 0;
    for (const auto& s : cache->slots()) n += s ? 1 : 0;
    return n;
  }

  platform::FakeClock clock;
  platform::FakeTimers timers{clock};
  std::shared_ptr<test::FakeAudio> audio = std::make_shared<test::FakeAudio>();
  OwnShip own = test::ownShipAt(0, 0, 0);  // at 0 ft, so that altitude differences are exact
  bool alertsOn = false;
  int passAsks = 0;  // each started pass (or stop) reads the setting once
  // Declared last because it is built on the clock and timers and its sources read the members
  // above. Members are destroyed in reverse order, so the cache goes first.
  std::unique_ptr<TrafficCache> cache = std::make_unique<TrafficCache>(
      clock, timers, TrafficCache::Sources{[this] { return own; }, [this] {
                                             ++passAsks;
                                             return alertsOn;
                                           }});
};

TEST_F(TrafficCacheTest, LimitsOfEntry) {
  struct Case {
    const char* name;
    ReportSpec report;
    bool entered;
  };
  // The pairs stand on both sides of a limit. Exactly 3,000 ft is still let in, 3,000.5 is not.
  // Ten nautical miles are 18,520 m, so 18,519 passes and 18,539 fails. With the altitude unknown
  // the distance alone decides.
  const std::vector<Case> cases = {
      {"3,000 ft below", at(1, 1000, 3000), true},
      {"3,000.5 ft below", at(2, 1000, 3000.5), false},
      {"just under 10 away", at(3, 18519), true},
      {"10.01 away", at(4, 18539), false},
      {"altitude unknown, 9 away", with(at(5, 16668), [](ReportSpec& s) { s.altitude = std::nullopt; }), true},
      {"the own ship's own address", with(at(6, 1000), [this](ReportSpec& s) {
         s.address = static_cast<std::uint32_t>(own.address);
       }),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both counts are read again for every case, since the cases share one table and the accepted
    // targets stay in it.
    const int asks = passAsks;
    const int before = occupied();
    put(c.report);
    EXPECT_EQ(occupied(), before + (c.entered ? 1 : 0));
    EXPECT_EQ(passAsks, asks + (c.entered ? 1 : 0)) << "only an accepted report asks for an alert pass";
  }
}

TEST_F(TrafficCacheTest, ANewerReportReplacesTheTargetInItsSlot) {
  put(at(1, 2000));
  put(at(2, 1000));
  EXPECT_EQ(addresses(), (std::vector<std::uint32_t>{2, 1})) << "sorted nearest first when a target enters";
  // A report without call sign keeps the one heard before; the target keeps its slot, unsorted.
  ReportSpec again = at(1, 500);
  again.callSign = "";
  put(again);
  // Target 1 is now the nearer one, at 500 m against 1,000 m, and still comes second: an update of
  // a held target does not sort the table.
  EXPECT_EQ(addresses(), (std::vector<std::uint32_t>{2, 1}));
  const auto t = cache->getTraffic()[1];
  EXPECT_EQ(t->report->callSign, "N123AB");
  // Seven characters take in the line break, so the call sign carried over must also be the whole
  // first line of the tooltip.
  EXPECT_EQ(t->toString(own.unitSystem).substr(0, 7), "N123AB\n");
  // A report beyond 3,000 ft empties the slot and asks for no pass.
  const int asks = passAsks;
  put(at(1, 500, 3500));
  EXPECT_EQ(addresses(), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(passAsks, asks);
}

TEST_F(TrafficCacheTest, AFullTableTakesANewcomerOnlyInPlaceOfAFartherTarget) {
  // Fills every slot, with targets 500 m apart from 500 m to 10,500 m.
  for (std::uint32_t i = 1; i <= 21; ++i) put(at(i, 500.0 * i));
  ASSERT_EQ(occupied(), 21);
  // 15 km is within the limit of distance, so it is the full table that keeps this target out.
  put(at(100, 15000));  // farther than every held target
  EXPECT_EQ(addresses().size(), 21u);
  EXPECT_EQ(addresses().back(), 21u) << "the farthest target stays";
  put(at(101, 100));  // nearer than all
  EXPECT_EQ(addresses().front(), 101u) << "re-sorted with the newcomer first";
  EXPECT_EQ(addresses().back(), 20u) << "the farthest gave way";
  EXPECT_EQ(addresses().size(), 21u);

  // A slot emptied by a report out of limits is the one a newcomer takes, even a far one.
  put(at(5, 2500, 4000));
  ASSERT_EQ(occupied(), 20);
  put(at(102, 15000));
  EXPECT_EQ(occupied(), 21);
  const auto held = addresses();
  EXPECT_EQ(held.back(), 102u);
  // Target 20 was the farthest one held and would have been the one to give way if the free slot
  // had been overlooked.
  EXPECT_EQ(std::count(held.begin(), held.end(), 20u), 1) << "no held target was lost";
}

TEST_F(TrafficCacheTest, OldTargetsLeaveTheMapAndThenTheirSlot) {
  put(with(at(1, 1000), [this](ReportSpec& s) { s.timeMs = clock.nowMs() - 61000; }));
  EXPECT_TRUE(addresses().empty()) << "over a minute old: not shown";
  EXPECT_EQ(occupied(), 1) << "but still held";
  // Removal happens while a later report is being entered. The count stays at 1 because target 1
  // leaves as target 2 comes in.
  put(at(2, 2000));
  EXPECT_EQ(occupied(), 1) << "the next report passed over it and removed it";
  EXPECT_EQ(addresses(), (std::vector<std::uint32_t>{2}));
}

TEST_F(TrafficCacheTest, PositionUpdatesRecomputeInATaskOfTheirOwn) {
  put(at(1, 1000, 1000));
  put(at(2, 2000));
  // The own ship flies off to 20 km from target 2 and climbs 2,500 ft.
  own = test::ownShipAt(degreesFor(-18000), 0, 2500);
  cache->updateTrafficDistancesAndAlerts();
  // Checked before the loop has run, so both targets must still be there.
  EXPECT_EQ(occupied(), 2) << "nothing is recomputed inside the listener";
  ASSERT_TRUE(runUntil([&] { return occupied() == 1; }));
  const auto left = cache->getTraffic();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->report->address, 2u) << "3,500 ft below is dropped";
  // Distance limits the entry of a target but does not remove one on a position update, whereas
  // the height limit does.
  EXPECT_GT(left[0]->distance, 10) << "beyond 10 stays until its next report";
  EXPECT_NEAR(*left[0]->altitudeDifference, 2500, 0.01);
}

TEST_F(TrafficCacheTest, AlertPassesRunAtMostOnceIn100Ms) {
  alertsOn = true;
  put(at(1, 1000));
  EXPECT_EQ(passAsks, 1);
  EXPECT_TRUE(cache->alertRunInProgress);
  put(at(2, 1500));
  put(at(3, 2000));  // while the engine loads its clips: covered by this pass
  // The one timer that can be pending here is the 100 ms hold, which is set once the pass has run.
  ASSERT_TRUE(runUntil([&] { return timers.pending() > 0; })) << "the pass ran and holds";
  ASSERT_NE(TrafficAlerts::instance(), nullptr);
  EXPECT_EQ(TrafficAlerts::instance()->trafficKeys.size(), 3u) << "the pass saw all three";
  // The two requests made during loading were served by this pass, so they must not cause another.
  EXPECT_FALSE(cache->alertRerunPending);

  // Two requests of different kinds, a report and a position update, both arriving within the
  // hold.
  put(at(4, 2500));
  cache->updateTrafficDistancesAndAlerts();
  test::drain();
  EXPECT_TRUE(cache->alertRerunPending);
  EXPECT_EQ(passAsks, 1) << "requests during the hold wait";
  timers.advanceMs(99);
  // The hold counts as part of the run, so the flag stays set until its last millisecond.
  EXPECT_TRUE(cache->alertRunInProgress);
  timers.advanceMs(1);
  ASSERT_TRUE(runUntil([&] { return passAsks == 2; })) << "folded into one pass after the hold";
  // The second pass sets a hold of its own. It is waited for here, so that letting it run out
  // shows that nothing follows without a request.
  ASSERT_TRUE(runUntil([&] { return timers.pending() > 0; }));
  test::drain();
  timers.advanceMs(100);
  test::drain();
  EXPECT_FALSE(cache->alertRunInProgress);
  EXPECT_EQ(passAsks, 2) << "no request, no pass";

  // Switched off: the next request stops the engine.
  alertsOn = false;
  put(at(5, 3000));
  // The setting is read while the request is being made, so the engine is gone by the time the
  // call returns, without running the loop.
  EXPECT_EQ(TrafficAlerts::instance(), nullptr);
}

TEST_F(TrafficCacheTest, ClipsThatFailToLoadEndThePassAndTheNextOneTriesAgain) {
  platform::testing::LogCapture log;
  alertsOn = true;
  audio->missing = "tr_traffic.mp3";
  put(at(1, 1000));
  ASSERT_TRUE(runUntil([&] { return !cache->alertRunInProgress; })) << "the pass ended";
  EXPECT_FALSE(cache->alertRerunPending);
  // Without a hold the next request can try again at once, which the following steps rely on.
  EXPECT_EQ(timers.pending(), 0u) << "no hold after a failed start";
  EXPECT_EQ(audio->loads, 1);
  EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "no packaged clip tr_traffic.mp3"), 1u);
  // The same failure again is not warned of twice.
  put(at(3, 2000));
  // The number of loads is part of the condition because the run flag alone could be seen clear
  // before the second attempt had begun.
  ASSERT_TRUE(runUntil([&] { return audio->loads == 2 && !cache->alertRunInProgress; }));
  // Still the one warning from the first attempt. The repeat is logged at debug level instead, so
  // a lasting failure does not fill the log.
  EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "no packaged clip"), 1u);
  EXPECT_EQ(log.count(G_LOG_LEVEL_DEBUG, "no packaged clip"), 1u);

  audio->missing.clear();
  put(at(2, 1500));
  // A pending hold is the sign of a pass that succeeded, as failed starts leave no timer behind.
  ASSERT_TRUE(runUntil([&] { return timers.pending() > 0; }));
  EXPECT_EQ(audio->loads, 3) << "a fresh engine loaded again";
  ASSERT_NE(TrafficAlerts::instance(), nullptr);
  EXPECT_TRUE(TrafficAlerts::instance()->isRunning);
}

}  // namespace
}  // namespace brenmoor

// Flight status: the taxi/airborne transitions of the ten-sample mean, the airborne time, and the
// landing work over the test navigation database and a plates folder.

#include "brenmoor/core/flight_status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "brenmoor/geo/geo_calculations.h"
#include "tests/brenmoor/destination/navdb_fixture.h"
#include "platform/async/testing/run_loop.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::testing::runUntil;

void useUnits(const char* system) { GeoCalculations::instance().setUnits(std::make_shared<UnitConversion>(system)); }

double mpsOf(double speedInUnit, const char* system) { return speedInUnit / UnitConversion(system).mpsToSpeed; }

struct Step {
  double speed;  // the user's unit
  const char* state;
  int change;
};

struct Case {
  const char* name;
  const char* units;
  std::vector<Step> steps;
};

class FlightStatusTransitions : public ::testing::TestWithParam<Case> {};

TEST_P(FlightStatusTransitions, FollowTheMeanOfTenSamples) {
  const Case& c = GetParam();
  useUnits(c.units);
  FlightStatus status(FlightStatus::Landing{});
  int update = 0;
  for (const Step& step : c.steps) {
    ++update;
    status.update(mpsOf(step.speed, c.units));
    EXPECT_EQ(status.state, step.state) << c.name << ", update " << update;
    EXPECT_EQ(status.flightStateChange.value(), step.change) << c.name << ", update " << update;
  }
}

std::vector<Step> steady(double speed, int n, const char* state, int change) {
  return std::vector<Step>(static_cast<std::size_t>(n), Step{speed, state, change});
}

std::vector<Step> join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlightStatusTransitions,
    ::testing::Values(
        // 7 x 30 / 10 = 21 > 20 on the seventh update; the take-off is reported on the eighth.
        Case{"thirty knots", "Maritime",
             join({steady(30, 6, "Taxi", 0), {{30, "Airborne", 0}, {30, "Airborne", 2}, {30, "Airborne", 0}}})},
        // 100 knots: "Airborne" on the third update, reported on the fourth.
        Case{"hundred knots", "Maritime",
             join({steady(100, 2, "Taxi", 0), {{100, "Airborne", 0}, {100, "Airborne", 2}}})},
        // A mean of exactly 20 changes nothing.
        Case{"exactly twenty", "Maritime", steady(20, 12, "Taxi", 0)},
        // The same figures in miles per hour.
        Case{"imperial", "Imperial", join({steady(30, 6, "Taxi", 0), {{30, "Airborne", 0}, {30, "Airborne", 2}}})}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

TEST(FlightStatus, CountsAirborneSecondsAndResets) {
  useUnits("Maritime");
  FlightStatus status(FlightStatus::Landing{});
  for (int i = 0; i < 10; ++i) status.update(mpsOf(100, "Maritime"));
  // Airborne from the third update: seven further updates counted.
  EXPECT_EQ(status.flightTime, 7);
  status.resetFlightTime();
  EXPECT_EQ(status.flightTime, 0);
}

class Landing : public ::testing::Test {
 protected:
  void SetUp() override {
    useUnits("Maritime");
    dataDir_ = db_.dir() / "data";
    fs::create_directories(dataDir_ / "plates" / "BOS");
  }
  void plate(const std::string& name) { std::ofstream(dataDir_ / "plates" / "BOS" / (name + ".png")) << "png"; }

  // Flies at 100 knots until airborne, then stops; returns the status after the landing update.
  void flyAndLand(FlightStatus& status) {
    for (int i = 0; i < 10; ++i) status.update(mpsOf(100, "Maritime"));
    ASSERT_EQ(status.state, "Airborne");
    int updates = 0;
    while (status.state == "Airborne" && updates < 20) {
      status.update(0);
      ++updates;
    }
    ASSERT_EQ(status.state, "Taxi");
    status.update(0);  // the landing work starts on the update after the change
  }

  FlightStatus::Landing landing() {
    return FlightStatus::Landing{[] {
                                   return Coordinate{42.3629444, -71.0063889};
                                 },
                                 [this] { return dataDir_.string(); },
                                 [this](DestinationPtr airport, std::string name) {
                                   shownAirport_ = airport ? airport->locationID : "";
                                   shownPlate_ = std::move(name);
                                   ++shown_;
                                 }};
  }

  testing::TempNavDb db_;
  fs::path dataDir_;
  std::string shownAirport_;
  std::string shownPlate_;
  int shown_ = 0;
};

TEST_F(Landing, SelectsTheNearestAirportsDiagram) {
  plate("AIRPORT DIAGRAM");
  plate("ILS OR LOC RWY 04R");
  FlightStatus status(landing());
  flyAndLand(status);
  EXPECT_EQ(status.flightStateChange.value(), 0) << "reported when the landing work has finished";
  ASSERT_TRUE(runUntil([&] { return status.flightStateChange.value() == 1; }));
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(shownAirport_, "KBOS");
  EXPECT_EQ(shownPlate_, "AIRPORT DIAGRAM");
  status.update(0);
  EXPECT_EQ(status.flightStateChange.value(), 0);
}

TEST_F(Landing, WithoutADiagramFirstNoPlateChanges) {
  plate("A1 RNAV RWY 04R");  // sorts before the diagram
  plate("AIRPORT DIAGRAM");
  FlightStatus status(landing());
  flyAndLand(status);
  ASSERT_TRUE(runUntil([&] { return status.flightStateChange.value() == 1; }));
  EXPECT_EQ(shown_, 0);
}

}  // namespace
}  // namespace brenmoor

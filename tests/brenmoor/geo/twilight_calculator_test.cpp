#include "brenmoor/geo/twilight_calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/number_text.h"
#include "platform/time/clock.h"
#include "platform/time/date_time.h"

using brenmoor::TwilightCalculator;

namespace {

std::int64_t utcMs(int y, int mo, int d, int h, int mi = 0) {
  return platform::DateTime::fromUtcFields(y, mo, d, h, mi)->ms();
}

struct Reference {
  double latitude, longitude;
  std::int64_t now, sunrise, sunset, standardSunrise, standardSunset;
};

// tests/fixtures/sun_times.csv, made by tools/make_sun_times_table.py from an independent ephemeris.
std::vector<Reference> readReferences() {
  std::ifstream in(BRENMOOR_SOURCE_DIR "/tests/fixtures/sun_times.csv");
  std::vector<Reference> rows;
  std::string line;
  std::getline(in, line);  // heading
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, ',');) f.push_back(cell);
    if (f.size() != 7) continue;
    rows.push_back({*platform::text::parseDouble(f[0]), *platform::text::parseDouble(f[1]),
                    *platform::text::parseInt(f[2]), *platform::text::parseInt(f[3]), *platform::text::parseInt(f[4]),
                    *platform::text::parseInt(f[5]), *platform::text::parseInt(f[6])});
  }
  return rows;
}

}  // namespace

TEST(TwilightCalculator, AgreesWithAnIndependentEphemeris) {
  auto rows = readReferences();
  ASSERT_GT(rows.size(), 50u);
  // The reference puts the sun's centre on a 0-degree horizon without refraction, as the calculator
  // does; what remains is the precision of its short formula, which takes the sun's declination at
  // the present moment rather than at the event: an error that grows as the sun's path across the
  // horizon flattens, with 1 / cos(latitude).
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.latitude << "," << r.longitude << " at " << r.now);
    const double kTolerance = 150000.0 / std::cos(r.latitude * 0.017453292519943295);
    auto t = TwilightCalculator::calculateTwilight(r.latitude, r.longitude, r.now, 0);
    ASSERT_TRUE(t.sunrise && t.sunset);
    EXPECT_NEAR(double(t.sunrise->ms()), double(r.sunrise), kTolerance);
    EXPECT_NEAR(double(t.sunset->ms()), double(r.sunset), kTolerance);
    // Against the standard horizon (upper limb, refraction) the sun rises earlier and sets later
    // than with its centre on the horizon: the calculator's day is that much shorter.
    EXPECT_GT(t.sunrise->ms(), r.standardSunrise - kTolerance);
    EXPECT_LT(t.sunset->ms(), r.standardSunset + kTolerance);
  }
}

TEST(TwilightCalculator, PolarDayAndNightHaveNoSunTimes) {
  struct Case {
    double lat;
    std::int64_t now;
  } cases[] = {{80, utcMs(2024, 6, 25, 12)}, {80, utcMs(2024, 12, 21, 12)}, {-80, utcMs(2024, 6, 25, 12)},
               {90, utcMs(2024, 3, 25, 12)}};
  for (const auto& c : cases) {
    auto t = TwilightCalculator::calculateTwilight(c.lat, 0, c.now, 0);
    EXPECT_FALSE(t.sunrise.has_value()) << c.lat;
    EXPECT_FALSE(t.sunset.has_value()) << c.lat;
  }
}

TEST(TwilightCalculator, EquatorDayIsTwelveHours) {
  auto t = TwilightCalculator::calculateTwilight(0, 0, utcMs(2024, 3, 20, 12), 0);
  ASSERT_TRUE(t.sunrise && t.sunset);
  EXPECT_NEAR(double(t.sunset->ms() - t.sunrise->ms()), double(12 * platform::kMsPerHour), 2 * platform::kMsPerMinute);
}

TEST(TwilightCalculator, SolarDayIsTheOneWhoseNoonIsNearest) {
  // At longitude 0 in May solar noon is near 11:56 UTC and solar midnight near 23:56: before it the
  // day just ending is given, from it on the coming one.
  auto evening = TwilightCalculator::calculateTwilight(51.5, 0, utcMs(2024, 5, 10, 23, 30), 0);
  auto afterMidnight = TwilightCalculator::calculateTwilight(51.5, 0, utcMs(2024, 5, 11, 0, 30), 0);
  auto morning = TwilightCalculator::calculateTwilight(51.5, 0, utcMs(2024, 5, 11, 4), 0);
  ASSERT_TRUE(evening.sunrise && afterMidnight.sunrise && morning.sunrise);
  EXPECT_EQ(evening.sunrise->day(), 10);
  EXPECT_EQ(evening.sunset->day(), 10);
  EXPECT_EQ(afterMidnight.sunrise->day(), 11);
  EXPECT_EQ(morning.sunrise->day(), 11);
  EXPECT_NEAR(double(afterMidnight.sunrise->ms()), double(morning.sunrise->ms()), platform::kMsPerMinute);
}

TEST(TwilightCalculator, FieldsReadLocalClockTime) {
  // A zone five hours behind UTC: the fields of a sunrise near 11:00 UTC read about 6:00.
  const std::int64_t now = utcMs(2024, 3, 20, 17);
  auto utc = TwilightCalculator::calculateTwilight(40.7, -74, now, 0);
  auto local = TwilightCalculator::calculateTwilight(40.7, -74, now, -5 * platform::kMsPerHour);
  ASSERT_TRUE(utc.sunrise && local.sunrise);
  EXPECT_EQ(local.sunrise->ms(), utc.sunrise->ms() - 5 * platform::kMsPerHour);
  EXPECT_TRUE(local.sunrise->isUtc());
  EXPECT_EQ(utc.sunrise->hour(), 11);
  EXPECT_EQ(local.sunrise->hour(), 6);
  EXPECT_EQ(local.sunrise->minute(), utc.sunrise->minute());

  // With a clock, the offset is that of the process's zone.
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "Pacific/Honolulu", 1);
  tzset();
  platform::refreshLocalTimeZone();
  platform::FakeClock clock(now);
  auto honolulu = TwilightCalculator::calculateTwilight(40.7, -74, clock);
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  platform::refreshLocalTimeZone();
  ASSERT_TRUE(honolulu.sunrise);
  EXPECT_EQ(honolulu.sunrise->ms(), utc.sunrise->ms() - 10 * platform::kMsPerHour);
}

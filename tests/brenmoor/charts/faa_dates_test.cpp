#include "brenmoor/charts/faa_dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/time/date_time.h"

using brenmoor::FaaDates;

namespace {

std::int64_t utcMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return platform::DateTime::fromUtcFields(y, mo, d, h, mi, s)->ms();
}

// An independent count of AIRAC cycles from the sequence's published epoch (1998-01-29), with the
// standard library's calendar rather than the code under test.
std::chrono::sys_days airacStart(int year, int number) {
  using namespace std::chrono;
  const sys_days epoch = std::chrono::year{1998} / January / 29;
  const sys_days jan1 = std::chrono::year{year} / January / 1;
  auto k = (jan1 - epoch).count();
  auto firstIndex = (k + 27) / 28;  // first cycle starting on or after 1 January
  return epoch + days{(firstIndex + number - 1) * 28};
}

std::string mmddyyyy(std::chrono::sys_days day) {
  std::chrono::year_month_day ymd(day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", unsigned(ymd.month()), unsigned(ymd.day()), int(ymd.year()));
  return buf;
}

std::int64_t msOf(std::chrono::sys_days day, int hour) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(day.time_since_epoch()).count() +
         hour * platform::kMsPerHour;
}

// Runs the body with the local zone set to `zone`, restoring it afterwards.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    if (old) old_ = old;
    had_ = old != nullptr;
    setenv("TZ", zone, 1);
    tzset();
    platform::refreshLocalTimeZone();
  }
  ~ZoneScope() {
    if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
    tzset();
    platform::refreshLocalTimeZone();
  }

 private:
  std::string old_;
  bool had_ = false;
};

}  // namespace

TEST(FaaDates, CurrentCycleAtTheEdgesOfCycles) {
  struct Case {
    std::int64_t ms;
    const char* cycle;
  } cases[] = {
      {utcMs(2024, 1, 25, 9), "2401"},
      {utcMs(2024, 1, 25, 9) - 1, "0000"},
      {utcMs(2024, 12, 26, 9), "2413"},
      {utcMs(2025, 1, 23, 8, 59), "2413"},
      {utcMs(2025, 1, 23, 9), "2501"},
      {utcMs(2029, 1, 18, 9), "2901"},
      // The table of known cycles once ended here; cycles go on.
      {utcMs(2029, 2, 15, 9) - 1, "2901"},
      {utcMs(2029, 2, 15, 9), "2902"},
      {utcMs(2033, 1, 13, 9), "3301"},
      {utcMs(2033, 1, 13, 9) - 1, "3213"},
      {utcMs(2043, 1, 1, 9), "4301"},
      {utcMs(2043, 12, 31, 9), "4314"},  // a year of 14 cycles
      {utcMs(2044, 1, 28, 9) - 1, "4314"},
      {utcMs(2044, 1, 28, 9), "4401"},
  };
  for (const auto& c : cases) EXPECT_EQ(FaaDates::getCurrentCycle(c.ms), c.cycle) << c.ms;
}

TEST(FaaDates, CyclesMatchThePublishedSequenceFrom2020On) {
  // Every cycle of 2024 to 2045: its start instant and the instant before it name it and its
  // predecessor, and its range and successor agree with the independent count.
  std::string previous = "0000";
  for (int year = 2024; year <= 2045; ++year) {
    for (int n = 1; n <= 14; ++n) {
      auto start = airacStart(year, n);
      if (int(std::chrono::year_month_day(start).year()) != year) break;
      char name[8];
      std::snprintf(name, sizeof name, "%02d%02d", year % 100, n);
      SCOPED_TRACE(name);
      EXPECT_EQ(FaaDates::getCurrentCycle(msOf(start, 9)), name);
      EXPECT_EQ(FaaDates::getCurrentCycle(msOf(start, 9) - 1), previous);
      EXPECT_EQ(FaaDates::getVersionRange(name),
                "(" + mmddyyyy(start) + "-" + mmddyyyy(start + std::chrono::days{28}) + ")");
      if (previous != "0000") {
        EXPECT_EQ(FaaDates::getNextCycle(previous), name);
      }
      previous = name;
    }
  }
  // 2020 to 2023 have ranges, though the cycle count starts with 2401.
  for (int year = 2020; year <= 2023; ++year) {
    char name[8];
    std::snprintf(name, sizeof name, "%02d01", year % 100);
    auto start = airacStart(year, 1);
    EXPECT_EQ(FaaDates::getVersionRange(name),
              "(" + mmddyyyy(start) + "-" + mmddyyyy(start + std::chrono::days{28}) + ")");
  }
}

TEST(FaaDates, FirstCycleDaysOfThePublishedTable) {
  const int januaryDay[] = {2, 28, 27, 26, 25, 23, 22, 21, 20, 18};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(FaaDates::firstCycleStartOfYear(2020 + i), utcMs(2020 + i, 1, januaryDay[i], 9)) << 2020 + i;
  }
}

TEST(FaaDates, VersionRangesAndNextCycles) {
  struct Case {
    const char* cycle;
    const char* range;
    const char* next;
  } cases[] = {
      {"2401", "(01/25/2024-02/22/2024)", "2402"},
      {"2413", "(12/26/2024-01/23/2025)", "2501"},
      {"2513", "(12/25/2025-01/22/2026)", "2601"},
      {"2612", "(11/26/2026-12/24/2026)", "2613"},
      {"2400", "(12/28/2023-01/25/2024)", "2401"},
      {"2301", "(01/26/2023-02/23/2023)", "0000"},  // has a range, but precedes the cycle count
      {"2913", "(12/20/2029-01/17/2030)", "3001"},
      {"1913", "", "0000"},
      {"", "", "0000"},
      {"24x1", "", "0000"},
      {" 2401", "", "0000"},
      {"-2401", "", "0000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FaaDates::getVersionRange(c.cycle), c.range) << c.cycle;
    EXPECT_EQ(FaaDates::getNextCycle(c.cycle), c.next) << c.cycle;
  }
}

TEST(FaaDates, DatesStayUtcInZonesFarFromUtc) {
  // 09:00 UTC is the evening before in Honolulu (UTC-10) and the next day's small hours at UTC+14:
  // ranges stay UTC dates and the next cycle stays the next cycle.
  for (const char* zone : {"Pacific/Honolulu", "Pacific/Pago_Pago", "Pacific/Kiritimati", "America/Anchorage"}) {
    ZoneScope scope(zone);
    SCOPED_TRACE(zone);
    EXPECT_EQ(FaaDates::getVersionRange("2401"), "(01/25/2024-02/22/2024)");
    EXPECT_EQ(FaaDates::getVersionRange("2413"), "(12/26/2024-01/23/2025)");
    EXPECT_EQ(FaaDates::getNextCycle("2413"), "2501");
    EXPECT_EQ(FaaDates::getNextCycle("2612"), "2613");
    EXPECT_EQ(FaaDates::getCurrentCycle(utcMs(2025, 1, 23, 9)), "2501");
  }
}

TEST(FaaDates, LaterCycles) {
  EXPECT_TRUE(FaaDates::isLaterCycle("2502", "2501"));
  EXPECT_TRUE(FaaDates::isLaterCycle("2601", "2513"));
  EXPECT_FALSE(FaaDates::isLaterCycle("2501", "2501"));
  EXPECT_FALSE(FaaDates::isLaterCycle("2413", "2501"));
  EXPECT_FALSE(FaaDates::isLaterCycle("2502", "0000"));
  EXPECT_FALSE(FaaDates::isLaterCycle("25O2", "2501"));
  EXPECT_FALSE(FaaDates::isLaterCycle("25020", "2501"));
}

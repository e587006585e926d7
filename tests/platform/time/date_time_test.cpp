/*
 * Checks how one instant, held as milliseconds since the epoch, turns into calendar fields and
 * text and back again, in UTC and in the local zone. The local zone comes from the process-wide TZ
 * variable, so every test runs in a fixture that saves TZ and restores it, and picks its zone
 * before it makes or reads local values. The tests go from fields to formatting, then parsing,
 * then the hours that summer time skips or repeats, with year-round UTC-10 Honolulu set against
 * Anchorage, which changes its clocks.
 */
#include "platform/time/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using platform::DateTime;
using platform::formatDateTime;
using platform::kMsPerDay;
using platform::kMsPerHour;
using platform::parseDateTime;
using platform::parseIso8601;
using platform::toDisplayText;
using platform::toIso8601;

// In Anchorage this is 00:00 on the 25th and in Honolulu 23:00 on the 24th, so a wrong offset
// shows in the date as well as in the hour.
constexpr std::int64_t kCycle2401 = 1706173200000;  // 2024-01-25T09:00:00Z, a Thursday

// Sets TZ for one test and puts the previous value back afterwards.
class ZoneTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // An unset TZ is told apart from an empty one, because the C library may read the two
    // differently; TearDown has to bring back the same state.
    hadTz_ = tz != nullptr;
    // The text is copied because a later setenv may change or free the storage that getenv points
    // into.
    if (hadTz_) savedTz_ = tz;
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", savedTz_.c_str(), 1);
    else unsetenv("TZ");
    // The C library rereads TZ here; without this call it could go on using the zone of the
    // finished test.
    tzset();
  }
  // Changes the zone of the whole process, so local values converted before and after a call can
  // differ for the same instant.
  static void useZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  bool hadTz_ = false;
  std::string savedTz_;
};

TEST_F(ZoneTest, FieldsInUtcAndInTwoZones) {
  useZone("America/Anchorage");  // UTC-9, UTC-8 in summer
  const DateTime utc = DateTime::fromMsUtc(kCycle2401);
  EXPECT_EQ(utc.year(), 2024);
  EXPECT_EQ(utc.month(), 1);
  EXPECT_EQ(utc.day(), 25);
  EXPECT_EQ(utc.hour(), 9);
  // Weekdays count from Monday as 1 to Sunday as 7, so Thursday is 4.
  EXPECT_EQ(utc.weekday(), 4);
  // Days of the year count from 1, so 25 January is 25 and not 24.
  EXPECT_EQ(utc.dayOfYear(), 25);
  EXPECT_EQ(utc.offsetMs(), 0);

  const DateTime anchorage = utc.toLocal();
  // toLocal changes how the instant is read, not the instant itself: the milliseconds stay equal
  // while the hour goes from 9 to 0.
  EXPECT_EQ(anchorage.ms(), kCycle2401);
  EXPECT_EQ(anchorage.day(), 25);
  EXPECT_EQ(anchorage.hour(), 0);
  EXPECT_EQ(anchorage.offsetMs(), -9 * kMsPerHour);
  // The offset is asked for at a given instant, since a zone with summer time has two of them in a
  // year.
  EXPECT_EQ(platform::localOffsetMs(kCycle2401), -9 * kMsPerHour);

  useZone("Pacific/Honolulu");  // UTC-10, west of Anchorage: the date falls back a day
  const DateTime honolulu = utc.toLocal();
  EXPECT_EQ(honolulu.day(), 24);
  EXPECT_EQ(honolulu.hour(), 23);
  EXPECT_EQ(honolulu.weekday(), 3);
  EXPECT_EQ(honolulu.offsetMs(), -10 * kMsPerHour);

  // Summer time in Anchorage.
  useZone("America/Anchorage");
  // Noon UTC less the eight hours of summer time is 04:00; with the winter offset it would be
  // 03:00.
  const DateTime july = *DateTime::fromUtcFields(2024, 7, 1, 12);
  EXPECT_EQ(july.toLocal().hour(), 4);
  EXPECT_EQ(july.toLocal().offsetMs(), -8 * kMsPerHour);

  // Before the epoch.
  const DateTime beforeEpoch = DateTime::fromMsUtc(-1);
  // One millisecond before the epoch belongs to the previous day, so the division into days has to
  // round down. Rounding toward zero would leave it on 1 January 1970 with a negative time of day.
  EXPECT_EQ(toIso8601(beforeEpoch), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(beforeEpoch.weekday(), 3);
}

TEST_F(ZoneTest, FormatsThePatternsInUse) {
  struct Case {
    const char* zone;
    bool local;
    const char* pattern;
    const char* text;
  } cases[] = {
      // Track file names: full English month, hour of day 1..24 (midnight is 24).
      {"America/Anchorage", true, "yyyy_MMMM_dd@kk_mm_ss", "2024_January_25@24_00_00"},
      {"Pacific/Honolulu", true, "yyyy_MMMM_dd@kk_mm_ss", "2024_January_24@23_00_00"},
      {"Pacific/Honolulu", false, "yyyy_MMMM_dd@kk_mm_ss", "2024_January_25@09_00_00"},
      {"America/Anchorage", false, "MM/dd/yyyy", "01/25/2024"},
      {"America/Anchorage", true, "MM/dd/yyyy", "01/25/2024"},
      {"Pacific/Honolulu", true, "MM/dd/yyyy", "01/24/2024"},
      {"America/Anchorage", true, "HH:mm", "00:00"},
      {"America/Anchorage", false, "HHmm", "0900"},
      {"Pacific/Honolulu", true, "EEE d MMM yy, h:mm a", "Wed 24 Jan 24, 11:00 PM"},
      {"America/Anchorage", true, "EEEE, h a", "Thursday, 12 AM"},
      {"America/Anchorage", true, "K:mm a", "0:00 AM"},
      {"America/Anchorage", false, "D", "25"},
      {"America/Anchorage", false, "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", "2024-01-25T09:00:00.000Z"},
      {"America/Anchorage", false, "'o''clock' HH 'it''s' ''", "o'clock 09 it's '"},
      {"America/Anchorage", true, "ZZZZZ Z", "-09:00 -0900"},
      {"America/Anchorage", false, "ZZZZZ Z", "Z +0000"},
      {"America/Anchorage", true, "y M d H m s", "2024 1 25 0 0 0"},
  };
  // All rows format the same instant, so the differences come from zone, flag and pattern alone.
  // Midnight in Anchorage tells the hour letters apart: kk gives 24, HH gives 00, h gives 12 and K
  // gives 0. A doubled quote stands for one quote, inside quoted text and outside it. For UTC,
  // ZZZZZ gives the letter Z while a single Z gives +0000.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.pattern);
    useZone(c.zone);
    EXPECT_EQ(formatDateTime(kCycle2401, c.pattern, c.local), c.text);
  }

  useZone("UTC");
  // 7 December 2025 is a Sunday, and 13:05:09.042 has an hour past noon and a fraction that starts
  // with a zero.
  const std::int64_t afternoon = DateTime::fromUtcFields(2025, 12, 7, 13, 5, 9, 42)->ms();
  EXPECT_EQ(formatDateTime(afternoon, "yyyy_MMMM_dd@kk_mm_ss", false), "2025_December_07@13_05_09");
  // The letter S writes digits of the fraction from the left: .042 gives 0, 04 and 042, and a
  // fourth digit is filled with a zero. It is neither rounded nor read as the number 42.
  EXPECT_EQ(formatDateTime(afternoon, "h:mm:ss a S SS SSS SSSS", false), "1:05:09 PM 0 04 042 0420");
  EXPECT_EQ(formatDateTime(afternoon, "E MMM", false), "Sun Dec");
  EXPECT_EQ(DateTime::fromMsUtc(afternoon).weekday(), 7);
}

TEST_F(ZoneTest, IsoTextsOfUtcAndLocalValues) {
  useZone("America/Anchorage");
  // Seven milliseconds show that the fraction is padded to three digits: .007 and not .7.
  const DateTime utc = DateTime::fromMsUtc(kCycle2401 + 7);
  EXPECT_EQ(toIso8601(utc), "2024-01-25T09:00:00.007Z");
  // Local text carries no offset, so a reader gets the same instant back only if it is told to
  // take the text as local time.
  EXPECT_EQ(toIso8601(utc.toLocal()), "2024-01-25T00:00:00.007");
  EXPECT_EQ(toDisplayText(utc), "2024-01-25 09:00:00.007Z");
  EXPECT_EQ(toDisplayText(utc.toLocal()), "2024-01-25 00:00:00.007");
}

TEST_F(ZoneTest, ParsesIso8601) {
  useZone("America/Anchorage");
  struct Case {
    const char* text;
    std::int64_t ms;
  } cases[] = {
      {"2024-01-25T09:00:00Z", kCycle2401},
      {"2024-01-25T09:00:00z", kCycle2401},
      {"2024-01-25T10:00:00+01:00", kCycle2401},
      {"2024-01-25T14:30:00+05:30", kCycle2401},
      {"2024-01-25T00:00:00-0900", kCycle2401},
      {"2024-01-25T00:00-09", kCycle2401},
      {"2024-01-24T23:00:00-10:00", kCycle2401},
      {"2024-01-25 09:00Z", kCycle2401},
      {"20240125T090000Z", kCycle2401},
      {"2024-01-25T09:00:00.123Z", kCycle2401 + 123},
      {"2024-01-25T09:00:00,5Z", kCycle2401 + 500},
      {"2024-01-25T09:00:00.123999Z", kCycle2401 + 123},  // below a millisecond is dropped
      {"2024-02-29T00:00:00Z", 1709164800000},             // a leap day
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A zone in the text decides, so the flag must make no difference, and the result is a UTC
    // value whatever the offset was. For example 14:30 at +05:30 is 14:30 less 5:30, which is
    // 09:00 UTC.
    for (bool noZoneIsLocal : {false, true}) {
      auto t = parseIso8601(c.text, noZoneIsLocal);
      ASSERT_TRUE(t.has_value());
      EXPECT_EQ(t->ms(), c.ms);
      EXPECT_TRUE(t->isUtc());
    }
  }

  // Without a zone: UTC, or local time when asked.
  auto utcRead = parseIso8601("2024-05-01T13:45:00", false);
  ASSERT_TRUE(utcRead.has_value());
  EXPECT_EQ(toIso8601(*utcRead), "2024-05-01T13:45:00.000Z");
  // Midnight in Anchorage is 09:00 UTC, so reading the text as local time leads back to the shared
  // instant.
  auto localRead = parseIso8601("2024-01-25 00:00", true);
  ASSERT_TRUE(localRead.has_value());
  EXPECT_TRUE(localRead->isLocal());
  EXPECT_EQ(localRead->ms(), kCycle2401);
  // A date alone means midnight. Midnight UTC comes nine hours before the shared instant, and
  // midnight in Anchorage is that instant.
  EXPECT_EQ(parseIso8601("2024-01-25", false)->ms(), kCycle2401 - 9 * kMsPerHour);
  EXPECT_EQ(parseIso8601("2024-01-25", true)->ms(), kCycle2401);

  // The whole text has to match: missing padding, spaces at either end, a cut-off offset or
  // trailing letters refuse it. Values are checked too, so hour 24, second 60, an offset of 24
  // hours, year 0 and 29 February in a common year give no value instead of rolling over.
  for (const char* bad : {"", "2024", "2024-01", "2024-1-25", "2024-01-25T", "2024-01-25T9:00", "2024-13-01T00:00Z",
                          "2024-00-10", "2024-02-30", "2023-02-29", "2024-01-25T24:00", "2024-01-25T09:60",
                          "2024-01-25T09:00:60Z", "2024-01-25T09:00:00Zjunk", "2024-01-25T09:00:00+1",
                          "2024-01-25T09:00:00+01:", "2024-01-25T09:00:00+24:00", "2024-01-25X09:00",
                          "2024-01-25T09:00:00.Z", " 2024-01-25", "2024-01-25 ", "2024-0125", "0000-01-01"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseIso8601(bad, true).has_value());
  }
}

TEST_F(ZoneTest, LocalFieldsAcrossDaylightSavingChanges) {
  useZone("America/Anchorage");  // 2024: summer time from 10 March 02:00, back on 3 November 02:00
  // The time fields left out count as zero, so this is local midnight.
  auto winter = DateTime::fromLocalFields(2024, 1, 25);
  ASSERT_TRUE(winter.has_value());
  EXPECT_EQ(winter->ms(), kCycle2401);
  EXPECT_TRUE(winter->isLocal());

  // 02:30 on 10 March does not exist: it moves forward by the hour skipped.
  auto gap = DateTime::fromLocalFields(2024, 3, 10, 2, 30);
  ASSERT_TRUE(gap.has_value());
  EXPECT_EQ(gap->hour(), 3);
  EXPECT_EQ(gap->minute(), 30);
  // 02:30 read with the winter offset of nine hours is 11:30 UTC, and at that instant the clock
  // already runs at UTC-8 and shows 03:30.
  EXPECT_EQ(toIso8601(gap->toUtc()), "2024-03-10T11:30:00.000Z");

  // 01:30 on 3 November happens twice: the first (summer time) is taken.
  auto twice = DateTime::fromLocalFields(2024, 11, 3, 1, 30);
  ASSERT_TRUE(twice.has_value());
  // 01:30 at UTC-8 is 09:30 UTC; the second 01:30, at UTC-9, would be 10:30 UTC.
  EXPECT_EQ(toIso8601(twice->toUtc()), "2024-11-03T09:30:00.000Z");
  EXPECT_EQ(twice->hour(), 1);

  // Days are exact 24-hour steps: across the change the local clock moves by an hour.
  const DateTime before = *DateTime::fromLocalFields(2024, 3, 9, 12);
  // Noon on 9 March is 21:00 UTC. The same UTC time a day later is 13:00 in Anchorage, as the
  // offset has gone from nine hours to eight.
  const DateTime after = before.addDays(1);
  EXPECT_EQ(after.ms() - before.ms(), kMsPerDay);
  EXPECT_EQ(after.day(), 10);
  EXPECT_EQ(after.hour(), 13);
  EXPECT_EQ(before.addMs(-1).minute(), 59);

  // Fields that name no real date or time give an empty result and are not carried over: 30
  // February does not become 1 March. Years run from 1 to 9999, with both ends tried from outside
  // or at the limit.
  EXPECT_FALSE(DateTime::fromLocalFields(2024, 2, 30).has_value());
  EXPECT_FALSE(DateTime::fromUtcFields(2024, 1, 1, 24).has_value());
  EXPECT_FALSE(DateTime::fromUtcFields(2024, 1, 1, 0, 0, 0, 1000).has_value());
  EXPECT_FALSE(DateTime::fromUtcFields(0, 1, 1).has_value());
  EXPECT_FALSE(DateTime::fromUtcFields(10000, 1, 1).has_value());
  EXPECT_TRUE(DateTime::fromUtcFields(9999, 12, 31, 23, 59, 59, 999).has_value());
}

TEST_F(ZoneTest, FollowsAChangedTz) {
  useZone("UTC");
  EXPECT_EQ(DateTime::fromMsLocal(kCycle2401).hour(), 9);
  // No refreshLocalTimeZone call comes between these switches, so the conversion has to pick up
  // the new TZ by itself.
  useZone("America/Anchorage");
  EXPECT_EQ(DateTime::fromMsLocal(kCycle2401).hour(), 0);
  // A leading colon is another accepted spelling of TZ and is not part of the zone's name.
  useZone(":Pacific/Honolulu");
  EXPECT_EQ(DateTime::fromMsLocal(kCycle2401).hour(), 23);
  useZone("Not/A_Zone");  // the C library reads an unknown zone as UTC; so do we
  EXPECT_EQ(DateTime::fromMsLocal(kCycle2401).hour(), 9);
  // With TZ unchanged, an explicit refresh must lead to the same zone again.
  platform::refreshLocalTimeZone();
  EXPECT_EQ(DateTime::fromMsLocal(kCycle2401).hour(), 9);
}

TEST_F(ZoneTest, ParsesNumericPatterns) {
  useZone("America/Anchorage");
  // A cycle start date read as local midnight, then 29 days on.
  auto start = parseDateTime("01/25/2024", "MM/dd/yyyy", true);
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->ms(), kCycle2401);
  // Six days reach 31 January and the other 23 end on 23 February. No clock change falls in
  // between, so the result is still local midnight.
  EXPECT_EQ(formatDateTime(start->addDays(29), "MM/dd/yyyy"), "02/23/2024");

  auto utc = parseDateTime("2024-01-25 09:00:00.250", "yyyy-MM-dd HH:mm:ss.SSS", false);
  ASSERT_TRUE(utc.has_value());
  EXPECT_EQ(utc->ms(), kCycle2401 + 250);
  // A single letter takes one digit or more, so 1, 5 and 9 need no leading zero and y reads all of
  // 2024.
  EXPECT_EQ(parseDateTime("1/5/2024 9:07", "M/d/y H:m", false)->ms(),
            DateTime::fromUtcFields(2024, 1, 5, 9, 7)->ms());
  // HH and mm stand side by side with no separator, so the number of letters decides where 0900 is
  // split.
  EXPECT_EQ(parseDateTime("at 0900", "'at' HHmm", false)->hour(), 9);

  // Doubled letters ask for their full width, which refuses 1/25/2024, and yyyy refuses a
  // two-digit year. Separators must match, nothing may follow, and the date has to exist.
  for (const char* bad : {"1/25/2024", "01/25/24", "01/25/2024x", "01-25-2024", "02/30/2024", "13/01/2024", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseDateTime(bad, "MM/dd/yyyy", true).has_value());
  }
  // Patterns with text fields do not parse.
  EXPECT_FALSE(parseDateTime("Jan", "MMM", false).has_value());
}

}  // namespace

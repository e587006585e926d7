#pragma once
// Dates and times: instants in milliseconds since the Unix epoch (UTC), viewed in UTC or in the
// process's local time zone. The local zone is the one named by TZ (re-read when TZ changes, see
// refreshLocalTimeZone), else the system's. Month and day names are English whatever the locale,
// because they end up in file names and stored texts.
//
// Thread-safe. Years 1..9999.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Clock;

inline constexpr std::int64_t kMsPerSecond = 1000;
inline constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;
inline constexpr std::int64_t kMsPerHour = 60 * kMsPerMinute;
inline constexpr std::int64_t kMsPerDay = 24 * kMsPerHour;

// An instant plus the zone it is read in (UTC or local). Equality compares both.
class DateTime {
 public:
  // The epoch, in UTC.
  DateTime() = default;

  static DateTime fromMsUtc(std::int64_t msSinceEpoch) { return DateTime(msSinceEpoch, false); }
  static DateTime fromMsLocal(std::int64_t msSinceEpoch) { return DateTime(msSinceEpoch, true); }
  static DateTime fromMs(std::int64_t msSinceEpoch, bool local) { return DateTime(msSinceEpoch, local); }
  static DateTime now(const Clock& clock, bool local = true);

  // From calendar fields (month 1..12, day 1..31, hour 0..23, ...). Fields out of range or a day
  // the month doesn't have give nullopt. A local time that falls in a daylight-saving gap moves
  // forward by the gap; one that occurs twice takes the first (daylight) occurrence.
  static std::optional<DateTime> fromUtcFields(int year, int month, int day, int hour = 0, int minute = 0,
                                               int second = 0, int millisecond = 0);
  static std::optional<DateTime> fromLocalFields(int year, int month, int day, int hour = 0, int minute = 0,
                                                 int second = 0, int millisecond = 0);

  std::int64_t ms() const { return ms_; }
  bool isLocal() const { return local_; }
  bool isUtc() const { return !local_; }
  DateTime toLocal() const { return DateTime(ms_, true); }
  DateTime toUtc() const { return DateTime(ms_, false); }

  // Calendar fields in this value's zone.
  int year() const;
  int month() const;        // 1..12
  int day() const;          // 1..31
  int hour() const;         // 0..23
  int minute() const;
  int second() const;
  int millisecond() const;  // 0..999
  int weekday() const;      // 1 = Monday .. 7 = Sunday
  int dayOfYear() const;    // 1..366
  // Offset of this value's zone from UTC at this instant (0 for UTC), e.g. -32400000 for AKST.
  std::int64_t offsetMs() const;

  // Exact durations: addDays(n) adds n * 86,400,000 ms (a local wall clock may move by an hour
  // across a daylight-saving change).
  DateTime addMs(std::int64_t deltaMs) const { return DateTime(ms_ + deltaMs, local_); }
  DateTime addDays(std::int64_t days) const { return addMs(days * kMsPerDay); }

  bool operator==(const DateTime&) const = default;

 private:
  DateTime(std::int64_t ms, bool local) : ms_(ms), local_(local) {}
  std::int64_t ms_ = 0;
  bool local_ = false;
};

// Formats with a pattern of letters, each run of one letter being one field:
//   yyyy: year, at least 4 digits ("2024"); yy: its last two digits ("24"); y: the year unpadded
//   M: month number, MM: two digits, MMM: "Jan", MMMM: "January"
//   d dd: day of the month          E EEE: "Mon", EEEE: "Monday"
//   H HH: hour 0-23   k kk: hour 1-24   h hh: hour 1-12   K KK: hour 0-11   a: "AM"/"PM"
//   m mm: minute      s ss: second      S..: fraction of the second, as many digits as letters
//   D: day of the year  Z: zone offset "+0100"/"-0900"   ZZZZZ: "+01:00", or "Z" for UTC
// A run of two or more of a numeric letter pads with zeros to that width. Text in single quotes is
// literal ('' is a quote); other characters, letters not listed included, stand for themselves.
std::string formatDateTime(const DateTime& t, std::string_view pattern);
std::string formatDateTime(std::int64_t msSinceEpoch, std::string_view pattern, bool local);

// "2024-01-25T09:00:00.000Z" for a UTC value, "2024-01-25T00:00:00.000" (no zone) for a local one.
std::string toIso8601(const DateTime& t);
// "2024-01-25 09:00:00.000Z" / "2024-01-25 00:00:00.000": the same with a blank for the "T".
std::string toDisplayText(const DateTime& t);

// Reads an ISO 8601 date or date-time: "2024-01-25", "2024-01-25T09:00", "2024-01-25 09:00:00",
// "20240125T090000", with optional fraction (".5", ",123456": rounded down to ms) and zone ("Z",
// "+01", "-0900", "+05:30"). A text with a zone gives a UTC value of that instant; one without a
// zone is read in the local zone when `noZoneIsLocal`, else in UTC, and the value keeps that zone.
// Anything else, including trailing text or fields out of range, gives nullopt.
std::optional<DateTime> parseIso8601(std::string_view text, bool noZoneIsLocal);

// Reads `text` against a pattern of numeric fields (yyyy, y, MM, M, dd, d, HH, H, mm, m, ss, s,
// SSS) and literal characters (quoted as for formatDateTime), e.g. "MM/dd/yyyy". A run of two or
// more letters needs exactly that many digits ("yyyy" four, "MM" two); a single letter takes one
// or two digits (up to four for y). Missing fields default to 1970 for the year, 1 for month and
// day and 0 for the time. The fields are read in the local zone when `local`, else in UTC. The
// whole text must match and the fields must make a real date and time.
std::optional<DateTime> parseDateTime(std::string_view text, std::string_view pattern, bool local);

// Offset of the local zone from UTC at the instant, in ms.
std::int64_t localOffsetMs(std::int64_t msSinceEpoch);

// Drops the cached local zone so that the next call reads TZ again (the cache also notices a
// changed TZ by itself; this is for a changed system zone file).
void refreshLocalTimeZone();

}  // namespace platform

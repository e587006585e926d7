/*
 * Turns milliseconds since the Unix epoch into calendar fields and text, and back, for UTC or the
 * local zone. Going out, fieldsOf adds the offset in force at the instant and splits the sum into
 * days and time of day. Coming in, fromFields checks the fields, joins them to wall-clock
 * milliseconds and, for local time, finds the instant that shows them. Formatting and pattern
 * parsing share walkPattern, and so one set of quoting rules. The shared state is a cached GLib
 * zone, guarded by a mutex and rebuilt when TZ changes or after a refresh.
 */
#include "platform/time/date_time.h"

#include <glib.h>

#include <cstdlib>
#include <mutex>

#include "platform/time/clock.h"

namespace platform {

namespace {

constexpr std::int64_t kMinYear = 1;
constexpr std::int64_t kMaxYear = 9999;

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Rounds towards minus infinity where C++ division rounds towards zero, so instants before 1970
// fall into the right second and day: -1 ms over 1000 gives -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March here, which puts the leap day at the very end of a year; January
  // and February therefore belong to the year before.
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01 the year becomes 1969, era 4, yoe 369, doy
  // 306 and doe 135080; 4 * 146097 + 135080 is 719468, so the result is 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  int month;
  int day;
};

Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out of the day count before dividing by 365; otherwise the last days of an
  // era would spill into a year too many.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the preceding March-based year, so they get one year
  // added back.
  return {era * 400 + yoe + (m <= 2), m, d};
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(std::int64_t y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// The month range is tested before daysInMonth runs, because that function indexes its table with
// month - 1. Second 60 and hour 24 are refused.
bool fieldsValid(std::int64_t year, int month, int day, int hour, int minute, int second, int ms) {
  return year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 &&
         day <= daysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
         second >= 0 && second <= 59 && ms >= 0 && ms <= 999;
}

// Wall-clock milliseconds of the fields, as if the zone were UTC.
std::int64_t wallMs(std::int64_t year, int month, int day, int hour, int minute, int second, int ms) {
  return daysFromCivil(year, month, day) * kMsPerDay + hour * kMsPerHour + minute * kMsPerMinute +
         second * kMsPerSecond + ms;
}

// ---- The local zone ------------------------------------------------------------------------------

// GLib's own local-zone cache does not follow changes of TZ made by the process, so the zone is
// kept here, keyed on the TZ text it was made from.
class LocalZone {
 public:
  // Offset from UTC in seconds at the UTC instant `utcSeconds`.
  std::int64_t offsetSecondsAt(std::int64_t utcSeconds) {
    // Held until the offset has been read: another thread that finds TZ changed would otherwise
    // release the zone while it is in use here.
    std::lock_guard lock(mutex_);
    GTimeZone* tz = currentLocked();
    const int interval = g_time_zone_find_interval(tz, G_TIME_TYPE_UNIVERSAL, utcSeconds);
    return interval < 0 ? 0 : g_time_zone_get_offset(tz, interval);
  }

  // Needed when the system's zone changes but TZ does not: currentLocked compares only TZ and
  // would keep the old zone.
  void refresh() {
    std::lock_guard lock(mutex_);
    dropLocked();
  }

 private:
  // The caller must hold mutex_. The returned zone stays owned by this object, so it must not be
  // released or used after the lock is given up.
  GTimeZone* currentLocked() {
    const char* env = std::getenv("TZ");
    const bool hasEnv = env != nullptr;
    std::string envText = hasEnv ? env : "";
    // Presence is compared as well as text, since an unset TZ and an empty one both give empty
    // text but select different zones: the system's and UTC.
    if (zone_ && hasEnv == hadEnv_ && envText == envText_) return zone_;
    dropLocked();
    hadEnv_ = hasEnv;
    envText_ = envText;
    std::string_view id = envText;
    // A leading colon is allowed in TZ, so ":Europe/Paris" is looked up as "Europe/Paris". A lone
    // colon leaves nothing and reads as UTC.
    if (!id.empty() && id[0] == ':') id.remove_prefix(1);
    if (!id.empty()) {
      zone_ = g_time_zone_new_identifier(std::string(id).c_str());
      // An unknown zone name reads as UTC, as the C library treats it.
      if (!zone_) zone_ = g_time_zone_new_utc();
    } else if (hasEnv) {
      zone_ = g_time_zone_new_utc();  // TZ set but empty means UTC
    } else {
      zone_ = g_time_zone_new_identifier(nullptr);
      if (!zone_) zone_ = g_time_zone_new_utc();
    }
    return zone_;
  }

  // Clearing the pointer makes a second call do nothing and forces the next lookup to build a
  // zone. The caller must hold mutex_.
  void dropLocked() {
    if (zone_) g_time_zone_unref(zone_);
    zone_ = nullptr;
  }

  std::mutex mutex_;
  GTimeZone* zone_ = nullptr;
  bool hadEnv_ = false;
  std::string envText_;
};

LocalZone& localZone() {
  static LocalZone* zone = new LocalZone();  // never destroyed: usable until the process ends
  return *zone;
}

std::int64_t localOffsetAt(std::int64_t utcMs) {
  return localZone().offsetSecondsAt(floorDiv(utcMs, kMsPerSecond)) * kMsPerSecond;
}

// The instant at which the local wall clock shows `wall` (ms as if UTC). Ambiguous times take the
// first occurrence; times in a gap are read with the offset before the gap, which moves them forward
// by the gap's length.
std::int64_t localWallToUtc(std::int64_t wall) {
  // Offsets in force a day either side: zone transitions are further apart than that.
  const std::int64_t before = localOffsetAt(wall - kMsPerDay);
  const std::int64_t after = localOffsetAt(wall + kMsPerDay);
  // Each candidate assumes one of the two offsets and counts only if the zone really has that
  // offset at the resulting instant.
  const std::int64_t t1 = wall - before;
  const std::int64_t t2 = wall - after;
  const bool t1ok = localOffsetAt(t1) == before;
  const bool t2ok = localOffsetAt(t2) == after;
  // When clocks go back from +2 h to +1 h, a wall time of 02:30 gives 00:30 and 01:30 UTC, and
  // both hold; the smaller is the first occurrence.
  if (t1ok && t2ok) return std::min(t1, t2);
  if (t1ok) return t1;
  if (t2ok) return t2;
  // Neither holds inside a gap. With a change from +1 h to +2 h at 02:00, a wall time of 02:30
  // gives 01:30 UTC, which the local clock shows as 03:30.
  return t1;
}

struct Fields {
  std::int64_t year;
  int month, day, hour, minute, second, millisecond;
  int weekday;    // 1 = Monday
  int dayOfYear;  // 1..366
  std::int64_t offsetMs;
};

// The one breakdown behind the getters and formatting. Floor division keeps the time of day
// non-negative: -1 ms in UTC gives day -1 and 86399999 ms, hence 1969-12-31 23:59:59.999.
Fields fieldsOf(const DateTime& t) {
  const std::int64_t offset = t.isLocal() ? localOffsetAt(t.ms()) : 0;
  const std::int64_t wall = t.ms() + offset;
  const std::int64_t days = floorDiv(wall, kMsPerDay);
  const std::int64_t msOfDay = wall - days * kMsPerDay;
  const Civil c = civilFromDays(days);
  Fields f{};
  f.year = c.year;
  f.month = c.month;
  f.day = c.day;
  f.hour = static_cast<int>(msOfDay / kMsPerHour);
  f.minute = static_cast<int>(msOfDay / kMsPerMinute % 60);
  f.second = static_cast<int>(msOfDay / kMsPerSecond % 60);
  f.millisecond = static_cast<int>(msOfDay % kMsPerSecond);
  // 1970-01-01 was a Thursday (4).
  f.weekday = static_cast<int>(floorDiv(days + 3, 7) * -7 + days + 3) + 1;
  f.dayOfYear = static_cast<int>(days - daysFromCivil(c.year, 1, 1)) + 1;
  f.offsetMs = offset;
  return f;
}

// ---- Formatting ----------------------------------------------------------------------------------

void appendPadded(std::string& out, std::int64_t value, int width) {
  // The sign goes before the zeros and does not count towards the width: -5 at width 2 gives
  // "-05". Numbers longer than the width are not cut.
  if (value < 0) {
    out.push_back('-');
    value = -value;
  }
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
  out += digits;
}

void appendOffset(std::string& out, std::int64_t offsetMs, bool colon) {
  // Works on the magnitude so that hours and minutes share one sign: -12600000 ms is 210 minutes
  // and prints as "-03:30". Odd seconds of an offset are dropped.
  const std::int64_t minutes = (offsetMs < 0 ? -offsetMs : offsetMs) / kMsPerMinute;
  out.push_back(offsetMs < 0 ? '-' : '+');
  appendPadded(out, minutes / 60, 2);
  if (colon) out.push_back(':');
  appendPadded(out, minutes % 60, 2);
}

bool isPatternLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void appendField(std::string& out, char letter, int count, const Fields& f) {
  switch (letter) {
    case 'y':
      // Two letters give the last two digits, 2024 as "24"; other counts only set a minimum width,
      // so a single y still prints "2024".
      if (count == 2) appendPadded(out, f.year % 100, 2);
      else appendPadded(out, f.year, count == 1 ? 1 : count);
      return;
    case 'M':
      if (count >= 4) out += kMonthNames[f.month - 1];
      else if (count == 3) out.append(kMonthNames[f.month - 1], 3);
      else appendPadded(out, f.month, count);
      return;
    case 'd': appendPadded(out, f.day, count); return;
    case 'D': appendPadded(out, f.dayOfYear, count); return;
    case 'E':
      if (count >= 4) out += kDayNames[f.weekday - 1];
      else out.append(kDayNames[f.weekday - 1], 3);
      return;
    case 'H': appendPadded(out, f.hour, count); return;
    // The four hour letters differ at midnight and noon: k runs 1 to 24, h shows 12 at both, K
    // shows 0 at both, and H runs 0 to 23.
    case 'k': appendPadded(out, f.hour == 0 ? 24 : f.hour, count); return;
    case 'h': appendPadded(out, f.hour % 12 == 0 ? 12 : f.hour % 12, count); return;
    case 'K': appendPadded(out, f.hour % 12, count); return;
    case 'a': out += f.hour < 12 ? "AM" : "PM"; return;
    case 'm': appendPadded(out, f.minute, count); return;
    case 's': appendPadded(out, f.second, count); return;
    // Digits of the fraction, not a padded number: 45 ms becomes "045", from which SS takes "04",
    // while SSSS extends it to "0450".
    case 'S': {
      std::string ms;
      appendPadded(ms, f.millisecond, 3);
      if (count <= 3) out.append(ms, 0, static_cast<std::size_t>(count));
      else out += ms + std::string(static_cast<std::size_t>(count - 3), '0');
      return;
    }
    case 'Z':
      // Five or more letters print a zero offset as "Z", for local times too; fewer letters print
      // it as "+0000".
      if (count >= 5 && f.offsetMs == 0) out.push_back('Z');
      else appendOffset(out, f.offsetMs, count >= 5);
      return;
    // Letters without a meaning are copied as they stand when formatting; parseDateTime refuses
    // them instead.
    default: out.append(static_cast<std::size_t>(count), letter); return;
  }
}

// Walks a pattern, calling onField(letter, count) for each letter run and onLiteral(text) for
// literal text. Returns false on an unterminated quote.
template <typename OnField, typename OnLiteral>
bool walkPattern(std::string_view pattern, OnField onField, OnLiteral onLiteral) {
  // A callback that returns false ends the walk at once with false. Parsing uses this to stop at
  // the first mismatch; the formatting callbacks return true throughout.
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\'') {
      // A doubled quote outside quoted text stands for one quote character and must be tested
      // first, or it would open an empty literal.
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        if (!onLiteral(std::string_view("'"))) return false;
        i += 2;
        continue;
      }
      std::string literal;
      std::size_t j = i + 1;
      bool closed = false;
      while (j < pattern.size()) {
        if (pattern[j] == '\'') {
          // Inside quoted text a doubled quote is also one character, so 'o''clock' yields o'clock
          // as a single literal.
          if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
            literal.push_back('\'');
            j += 2;
            continue;
          }
          closed = true;
          break;
        }
        literal.push_back(pattern[j++]);
      }
      // The view points into a local string, so a callback must use or copy the text before it
      // returns.
      if (!onLiteral(std::string_view(literal))) return false;
      // An unterminated quote takes the rest of the pattern as literal text.
      i = closed ? j + 1 : j;
      continue;
    }
    if (isPatternLetter(c)) {
      // Only equal letters form a run: "HHmm" calls onField with H, 2 and then m, 2.
      std::size_t j = i;
      while (j < pattern.size() && pattern[j] == c) ++j;
      if (!onField(c, static_cast<int>(j - i))) return false;
      i = j;
      continue;
    }
    if (!onLiteral(pattern.substr(i, 1))) return false;
    ++i;
  }
  return true;
}

// ---- Parsing -------------------------------------------------------------------------------------

class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool atEnd() const { return i_ == s_.size(); }
  char peek() const { return atEnd() ? '\0' : s_[i_]; }
  bool take(char c) {
    // At the end peek gives a null character, so without the atEnd test a request for that
    // character would step past the text.
    if (peek() != c || atEnd()) return false;
    ++i_;
    return true;
  }
  bool isDigit() const { return !atEnd() && s_[i_] >= '0' && s_[i_] <= '9'; }
  // Exactly n digits.
  std::optional<int> digits(int n) {
    int v = 0;
    for (int k = 0; k < n; ++k) {
      // Digits already read stay consumed on failure; callers give up on the whole text rather
      // than try another form.
      if (!isDigit()) return std::nullopt;
      v = v * 10 + (s_[i_++] - '0');
    }
    return v;
  }
  // Between lo and hi digits, as many as there are.
  std::optional<int> digitsUpTo(int lo, int hi) {
    int v = 0, k = 0;
    // Greedy: it takes up to hi digits even if a following field would need some of them.
    for (; k < hi && isDigit(); ++k) v = v * 10 + (s_[i_++] - '0');
    if (k < lo) return std::nullopt;
    return v;
  }
  bool takeText(std::string_view t) {
    if (s_.substr(i_, t.size()) != t) return false;
    i_ += t.size();
    return true;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

std::optional<DateTime> fromFields(bool local, std::int64_t year, int month, int day, int hour, int minute,
                                   int second, int ms) {
  // The day arithmetic accepts impossible dates, and 30 February 2023 would quietly become 2
  // March, so the check has to come first. Local times in a gap pass it and are moved forward, not
  // refused.
  if (!fieldsValid(year, month, day, hour, minute, second, ms)) return std::nullopt;
  const std::int64_t wall = wallMs(year, month, day, hour, minute, second, ms);
  return local ? DateTime::fromMsLocal(localWallToUtc(wall)) : DateTime::fromMsUtc(wall);
}

}  // namespace

// ---- DateTime --------------------------------------------------------------------------------------

DateTime DateTime::now(const Clock& clock, bool local) { return DateTime(clock.nowMs(), local); }

std::optional<DateTime> DateTime::fromUtcFields(int year, int month, int day, int hour, int minute, int second,
                                                int millisecond) {
  return fromFields(false, year, month, day, hour, minute, second, millisecond);
}

std::optional<DateTime> DateTime::fromLocalFields(int year, int month, int day, int hour, int minute, int second,
                                                  int millisecond) {
  return fromFields(true, year, month, day, hour, minute, second, millisecond);
}

// Each getter works out the full breakdown again, with a zone lookup for local times; code that
// needs several fields of one instant can use fieldsOf once.
int DateTime::year() const { return static_cast<int>(fieldsOf(*this).year); }
int DateTime::month() const { return fieldsOf(*this).month; }
int DateTime::day() const { return fieldsOf(*this).day; }
int DateTime::hour() const { return fieldsOf(*this).hour; }
int DateTime::minute() const { return fieldsOf(*this).minute; }
int DateTime::second() const { return fieldsOf(*this).second; }
int DateTime::millisecond() const { return fieldsOf(*this).millisecond; }
int DateTime::weekday() const { return fieldsOf(*this).weekday; }
int DateTime::dayOfYear() const { return fieldsOf(*this).dayOfYear; }
std::int64_t DateTime::offsetMs() const { return local_ ? localOffsetAt(ms_) : 0; }

// ---- Free functions --------------------------------------------------------------------------------

std::string formatDateTime(const DateTime& t, std::string_view pattern) {
  // Taken once for the whole pattern, so the fields agree with each other even if TZ changes
  // meanwhile.
  const Fields f = fieldsOf(t);
  std::string out;
  walkPattern(
      pattern,
      [&](char letter, int count) {
        appendField(out, letter, count, f);
        return true;
      },
      [&](std::string_view literal) {
        out += literal;
        return true;
      });
  return out;
}

std::string formatDateTime(std::int64_t msSinceEpoch, std::string_view pattern, bool local) {
  return formatDateTime(DateTime::fromMs(msSinceEpoch, local), pattern);
}

std::string toIso8601(const DateTime& t) {
  // The Z is quoted because an unquoted one would print "+0000". A local time carries no zone
  // mark, so reading it back as local needs noZoneIsLocal set in parseIso8601.
  return formatDateTime(t, t.isUtc() ? "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" : "yyyy-MM-dd'T'HH:mm:ss.SSS");
}

std::string toDisplayText(const DateTime& t) {
  return formatDateTime(t, t.isUtc() ? "yyyy-MM-dd HH:mm:ss.SSS'Z'" : "yyyy-MM-dd HH:mm:ss.SSS");
}

std::optional<DateTime> parseIso8601(std::string_view text, bool noZoneIsLocal) {
  Cursor c(text);
  auto year = c.digits(4);
  if (!year) return std::nullopt;
  // The first dash decides the form: "2024-01-25" then needs the second dash, while "20240125"
  // must have none.
  const bool extended = c.take('-');
  auto month = c.digits(2);
  if (!month || (extended && !c.take('-'))) return std::nullopt;
  auto day = c.digits(2);
  if (!day) return std::nullopt;

  int hour = 0, minute = 0, second = 0, ms = 0;
  std::optional<std::int64_t> zoneOffsetMs;
  // A date alone means midnight. A zone is read only after a time, so "2024-01-25Z" is refused.
  if (!c.atEnd()) {
    if (!c.take('T') && !c.take('t') && !c.take(' ')) return std::nullopt;
    auto h = c.digits(2);
    if (!h) return std::nullopt;
    hour = *h;
    const bool colon = c.peek() == ':';
    // Tells an absent part (-1) from a malformed one (nullopt): "09" is a full time, but "09:"
    // fails for lack of digits. The character after the hour fixes whether colons are expected.
    auto nextPart = [&]() -> std::optional<int> {
      if (colon) {
        if (!c.take(':')) return -1;  // absent
        return c.digits(2);
      }
      if (!c.isDigit()) return -1;
      return c.digits(2);
    };
    auto m = nextPart();
    if (!m) return std::nullopt;
    if (*m >= 0) {
      minute = *m;
      auto s = nextPart();
      if (!s) return std::nullopt;
      if (*s >= 0) {
        second = *s;
        if (c.take('.') || c.take(',')) {
          if (!c.isDigit()) return std::nullopt;
          // The scale runs 100, 10, 1 and then 0, so ".1239" adds 100, 20, 3 and 0 to give 123 ms:
          // further digits are read but dropped, without rounding.
          int scale = 100;
          while (c.isDigit()) {
            ms += *c.digits(1) * scale;
            scale /= 10;
          }
        }
      }
    }
    if (c.take('Z') || c.take('z')) {
      zoneOffsetMs = 0;
    } else if (c.peek() == '+' || c.peek() == '-') {
      const bool negative = c.peek() == '-';
      c.take(c.peek());
      auto zh = c.digits(2);
      if (!zh) return std::nullopt;
      int zm = 0;
      // The zone's minutes are optional, with or without a colon and whatever form the time had:
      // "+05", "+0530" and "+05:30" are accepted.
      if (c.take(':')) {
        auto v = c.digits(2);
        if (!v) return std::nullopt;
        zm = *v;
      } else if (c.isDigit()) {
        auto v = c.digits(2);
        if (!v) return std::nullopt;
        zm = *v;
      }
      if (*zh > 23 || zm > 59) return std::nullopt;
      const std::int64_t off = *zh * kMsPerHour + zm * kMsPerMinute;
      zoneOffsetMs = negative ? -off : off;
    }
  }
  if (!c.atEnd()) return std::nullopt;

  // The fields are first read as UTC and the offset is then subtracted: 12:00+05:30 becomes 06:30
  // UTC. An explicit zone, even Z, overrides noZoneIsLocal.
  if (zoneOffsetMs) {
    auto utc = fromFields(false, *year, *month, *day, hour, minute, second, ms);
    if (!utc) return std::nullopt;
    return utc->addMs(-*zoneOffsetMs);
  }
  return fromFields(noZoneIsLocal, *year, *month, *day, hour, minute, second, ms);
}

std::optional<DateTime> parseDateTime(std::string_view text, std::string_view pattern, bool local) {
  Cursor c(text);
  // Fields the pattern does not name keep these values, so "07:30" read with "HH:mm" falls on
  // 1970-01-01.
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0;
  const bool matched = walkPattern(
      pattern,
      [&](char letter, int count) {
        int* target = nullptr;
        switch (letter) {
          case 'y': target = &year; break;
          case 'M': target = &month; break;
          case 'd': target = &day; break;
          case 'H': target = &hour; break;
          case 'm': target = &minute; break;
          case 's': target = &second; break;
          case 'S':
            // The digits are stored directly as milliseconds, so only three of them have the right
            // scale; "12" would otherwise mean 12 ms instead of 120.
            if (count != 3) return false;
            target = &ms;
            break;
          default: return false;
        }
        // Two or more letters demand exactly that many digits, and one letter takes 1 to 2, or up
        // to 4 for a year. No century is added: "24" read with "yy" is the year 24.
        std::optional<int> v = count >= 2 ? c.digits(count) : c.digitsUpTo(1, letter == 'y' ? 4 : 2);
        if (!v) return false;
        *target = *v;
        return true;
      },
      [&](std::string_view literal) { return c.takeText(literal); });
  // Text left over after the pattern is a failure too, so a match covers the whole input.
  if (!matched || !c.atEnd()) return std::nullopt;
  return fromFields(local, year, month, day, hour, minute, second, ms);
}

std::int64_t localOffsetMs(std::int64_t msSinceEpoch) { return localOffsetAt(msSinceEpoch); }

void refreshLocalTimeZone() { localZone().refresh(); }

}  // namespace platform

/*
 * Converts instants to cycle names and names to dates by counting 28-day steps k from cycle 2401,
 * where k is 0. A cycle's number is its distance from firstCycleStartOfYear plus one. getNextCycle
 * takes the long way round, through the text of getVersionRange and back into getCurrentCycle.
 * Nothing is kept between calls.
 */
#include "brenmoor/charts/faa_dates.h"

#include "platform/text/number_text.h"
#include "platform/time/clock.h"
#include "platform/time/date_time.h"

namespace brenmoor {

namespace {

constexpr int kFirstTableYear = 2020;
constexpr int kLastNamedYear = 2099;
constexpr char kRangePattern[] = "MM/dd/yyyy";

// Floor division for possibly negative numerators.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  // C++ division drops the fraction towards zero, so a negative quotient with a remainder needs
  // one less: -1 / 28 gives 0 and becomes -1.
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t cycleStart(std::int64_t k) { return FaaDates::kFirstCycleStartMs + k * FaaDates::kCycleMs; }

std::string twoDigits(int v) {
  std::string s = platform::text::intToText(v);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

// Negating on both sides of floorDiv rounds up. For 2025, 1 January comes 341.6 days after cycle
// 2401 began, so 12.2 steps become k = 13, which is 2025-01-23 09:00 UTC.
std::optional<std::int64_t> FaaDates::firstCycleStartOfYear(int year) {
  if (year < kFirstTableYear || year > 9998) return std::nullopt;
  auto jan1 = platform::DateTime::fromUtcFields(year, 1, 1);
  if (!jan1) return std::nullopt;
  // The first cycle index whose start is on or after 1 January, 00:00 UTC.
  std::int64_t k = -floorDiv(-(jan1->ms() - kFirstCycleStartMs), kCycleMs);
  return cycleStart(k);
}

std::string FaaDates::getCurrentCycle(std::int64_t fromMs) {
  if (fromMs < kFirstCycleStartMs) return kNoCycle;
  std::int64_t k = floorDiv(fromMs - kFirstCycleStartMs, kCycleMs);
  // The year is that of the cycle's start, not of the instant: 2025-01-10 lies in the cycle begun
  // on 2024-12-26 (k = 12), so the name is "2413".
  int year = platform::DateTime::fromMsUtc(cycleStart(k)).year();
  auto first = firstCycleStartOfYear(year);
  if (!first) return kNoCycle;
  std::int64_t number = (cycleStart(k) - *first) / kCycleMs + 1;
  return twoDigits(year % 100) + twoDigits(static_cast<int>(number));
}

std::string FaaDates::getCurrentCycle(const platform::Clock& clock) { return getCurrentCycle(clock.nowMs()); }

std::string FaaDates::getCurrentCycle() { return getCurrentCycle(platform::RealClock::instance()); }

std::string FaaDates::getVersionRange(std::string_view cycle) {
  auto v = platform::text::parseInt(cycle);
  if (!v) return "";
  std::int64_t year = 2000 + *v / 100;
  std::int64_t n = *v % 100;
  // Tested before the cast to int, so an oversized number cannot wrap into a valid year. Negative
  // input fails here too.
  if (year < kFirstTableYear || year > kLastNamedYear) return "";
  auto first = firstCycleStartOfYear(static_cast<int>(year));
  if (!first) return "";
  std::int64_t start = *first + (n - 1) * kCycleMs;
  std::int64_t end = start + kCycleMs;
  return "(" + platform::formatDateTime(start, kRangePattern, false) + "-" +
         platform::formatDateTime(end, kRangePattern, false) + ")";
}

std::string FaaDates::getNextCycle(std::string_view cycle) {
  // "(start-end)": the start is the text before the last "-".
  const std::string r = getVersionRange(cycle);
  const auto dash = r.rfind('-');
  if (r.size() < 3 || r.front() != '(' || r.back() != ')' || dash == std::string::npos || dash <= 1) return kNoCycle;
  // For "2413" the range starts on 12/26/2024; 29 days later is 01/24/2025, which gives "2501".
  auto start = platform::parseDateTime(r.substr(1, dash - 1), kRangePattern, true);
  if (!start) return kNoCycle;
  // 29 days past the first day's local midnight lies inside the following cycle in every zone.
  return getCurrentCycle(start->ms() + 29 * platform::kMsPerDay);
}

bool FaaDates::isLaterCycle(std::string_view installed, std::string_view current) {
  auto isName = [](std::string_view s) {
    if (s.size() != 4 || s == kNoCycle) return false;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  if (!isName(installed) || !isName(current)) return false;
  // With four digits on both sides, text order equals number order.
  return installed > current;
}

}  // namespace brenmoor

#pragma once
// 28-day chart cycles. A cycle starts at 09:00 UTC on its first day and is named "YYNN": the last two
// digits of the UTC year of its start and its number within that year, counted from 01 for the first
// cycle that starts in that year. "0000" stands for no cycle.
//
// Cycles are counted from cycle 2401 (2024-01-25 09:00 UTC) onwards without an end: the 28-day
// sequence is unbroken, so later years need no table. Instants before 2401 have no cycle.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Clock;
}

namespace brenmoor {

class FaaDates {
 public:
  static constexpr char kNoCycle[] = "0000";
  // 2024-01-25T09:00:00Z, the start of cycle 2401.
  static constexpr std::int64_t kFirstCycleStartMs = 1706173200000;
  static constexpr std::int64_t kCycleMs = 28LL * 24 * 60 * 60 * 1000;

  // The cycle that holds the instant (ms since the epoch, UTC); "0000" before cycle 2401.
  static std::string getCurrentCycle(std::int64_t fromMs);
  static std::string getCurrentCycle(const platform::Clock& clock);
  static std::string getCurrentCycle();

  // "(MM/dd/yyyy-MM/dd/yyyy)": the cycle's first day and the next cycle's first day, as UTC dates.
  // Empty for a text that is not a decimal number and for years before 2020 (and past 2099, which a
  // four-digit name cannot express). The number within the year is taken as it stands, so "2400"
  // gives the range that ends where 2401 starts.
  static std::string getVersionRange(std::string_view cycle);

  // The cycle after the given one; "0000" when it cannot be worked out.
  static std::string getNextCycle(std::string_view cycle);

  // The start of the first cycle of a UTC year (2020 on), ms since the epoch.
  static std::optional<std::int64_t> firstCycleStartOfYear(int year);

  // True when both are cycle names (four digits, not "0000") and `installed` comes after `current`,
  // as data fetched early for the next cycle does.
  static bool isLaterCycle(std::string_view installed, std::string_view current);
};

}  // namespace brenmoor

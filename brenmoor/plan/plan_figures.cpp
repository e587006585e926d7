/*
 * Turns the figures of legs and of the whole route into display text. The fields of a leg are
 * tested one by one before they are formatted, so a missing value leaves a placeholder and the
 * others stay readable.
 */
#include "brenmoor/plan/plan_figures.h"

#include <cmath>

#include "brenmoor/plan/plan_route.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

constexpr const char* kNone = "---";
constexpr const char* kNoTime = "--:--";

std::string _whole(double v) { return platform::text::toFixed(v, 0); }

std::string _wholeOr(const std::optional<double>& v) { return v && std::isfinite(*v) ? _whole(*v) : kNone; }

std::string _pad2(long long v) {
  std::string s = platform::text::intToText(v);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

// 5430 s gives 1 hour and 1830 / 60 = 30 minutes, "01:30". Rounding comes before the split, so
// 3599.6 s reads "01:00". The value must be finite, which fields() checks first.
std::string PlanFigures::hoursMinutes(double seconds) {
  const auto total = static_cast<long long>(std::llround(seconds));
  return _pad2(total / 3600) + ":" + _pad2(total % 3600 / 60);
}

std::array<std::string, 5> PlanFigures::fields(const DestinationCalculations* c) {
  if (c == nullptr) return {kNone, kNone, kNone, kNoTime, kNone};
  const bool timeKnown = c->time && std::isfinite(*c->time) && *c->time >= 0;
  const bool fuelKnown = c->fuel && std::isfinite(*c->fuel);
  return {std::isfinite(c->distance) ? _whole(c->distance) : kNone, _wholeOr(c->groundSpeed),
          _wholeOr(c->magneticHeading), timeKnown ? hoursMinutes(*c->time) : kNoTime,
          fuelKnown ? platform::text::toFixed(*c->fuel, 1) : kNone};
}

std::vector<std::vector<std::string>> PlanFigures::logRows(const PlanRoute& route) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& d : route.allDestinations) {
    // Null destinations and records lacking either end of the leg give no row.
    if (d && d->calculations && d->calculations->from && d->calculations->to) rows.push_back(d->calculations->getLog());
  }
  return rows;
}

std::optional<std::vector<std::string>> PlanFigures::logTotals(const PlanRoute& route) {
  if (!route.totals) return std::nullopt;
  const DestinationCalculations& t = *route.totals;
  // Cells 9, 11 and 12 stand under DT, TM and FC of kLogHeadings; the others stay empty to keep
  // the columns aligned.
  std::vector<std::string> row(DestinationCalculations::columns);
  row[9] = _whole(t.distance);
  row[11] = t.time ? DestinationCalculations::formatTime(*t.time) : "-";
  row[12] = t.fuel ? platform::text::toFixed(*t.fuel, 1) : "-";
  return row;
}

}  // namespace brenmoor

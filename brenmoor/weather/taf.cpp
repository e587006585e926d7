/*
 * Splits a forecast's text into one line per change group and turns those lines into coloured
 * stretches of time. breakChangeGroups has to run first, since parseSegments takes a line as one
 * group. parseSegments dates a line's start through dateOf and colours it through lineColor, which
 * ends in colorOf. The two segment vectors grow together, so an index means the same segment in
 * both. toMap and fromMap carry the text and position but not the segments, so a record read back
 * works them out anew.
 */
#include "brenmoor/weather/taf.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "brenmoor/destination/row_values.h"
#include "brenmoor/weather/flight_category.h"
#include "brenmoor/weather/report_groups.h"
#include "platform/log/log.h"

namespace brenmoor {
namespace {

using platform::DateTime;

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(from, start);
    if (at == std::string::npos) break;
    out.append(text, start, at - start);
    out.append(to);
    start = at + from.size();
  }
  // A match moves start ahead by the length of `from`, so 0 here means nothing was found and the
  // text stays as it is.
  if (start == 0) return;
  out.append(text, start, std::string::npos);
  text = std::move(out);
}


// The pie colour of a line's conditions; none when it states no visibility or no sky condition.
std::optional<std::uint32_t> lineColor(std::string_view line) {
  const FlightConditions c = readConditions(splitWords(line), ConditionsEnd::forecastLine);
  if (!c.visibility || !c.skyStated) return std::nullopt;
  // A line that states its sky but has no ceiling is judged with 12000 in its place, so it still
  // gets a colour.
  return Taf::colorOf(categoryOf(*c.visibility, c.ceiling.value_or(12000)));
}

}  // namespace

Taf::Taf(std::string station_, std::int64_t expiresMs_, std::string raw_, Coordinate location_)
    : raw(std::move(raw_)), location(location_) {
  // These two are members of the base class, so they are assigned here and not in the initialiser
  // list.
  station = std::move(station_);
  expiresMs = expiresMs_;
}

data::Row Taf::toMap() const {
  data::Row row = Weather::toMap();
  row["raw"] = raw;
  row["ARPLatitude"] = location.latitude;
  row["ARPLongitude"] = location.longitude;
  return row;
}

std::shared_ptr<Taf> Taf::fromMap(const data::Row& row) {
  auto t = std::make_shared<Taf>();
  t->readCommon(row);
  t->raw = readText(row, "raw");
  t->location = readLocation(row);
  return t;
}

std::string Taf::breakChangeGroups(std::string text) {
  // The blank is part of the match and is replaced, so a second run over the same text changes
  // nothing.
  replaceAll(text, " FM", "\nFM");
  replaceAll(text, " BECMG", "\nBECMG");
  replaceAll(text, " TEMPO", "\nTEMPO");
  return text;
}

std::uint32_t Taf::colorOf(const std::string& category) {
  if (category == "VFR") return kVfrColor;
  if (category == "MVFR") return kMvfrColor;
  if (category == "IFR") return kIfrColor;
  if (category == "LIFR") return kLifrColor;
  return kUnknownColor;
}

void Taf::parseSegments(std::int64_t nowMs) const {
  if (parsed) return;
  // Set before the work, so a result without segments is kept too and a later call with another
  // nowMs has no effect.
  parsed = true;
  const DateTime now = DateTime::fromMsUtc(nowMs);

  std::optional<DateTime> end;
  bool first = true;
  std::size_t start = 0;
  // With <= an empty raw still gives one empty line; after the last line start is raw.size() + 1
  // and the loop ends.
  while (start <= raw.size()) {
    std::size_t stop = raw.find('\n', start);
    if (stop == std::string::npos) stop = raw.size();
    const std::string_view line = std::string_view(raw).substr(start, stop - start);
    start = stop + 1;

    std::optional<DateTime> from;
    if (first) {
      first = false;
      // Station, the issue time when there is one, and the valid period DDHH/DDHH.
      if (const auto period = report_groups::readValidPeriod(line)) {
        from = dateOf(period->from.day, period->from.hour, now);
        end = dateOf(period->to.day, period->to.hour, now);
        if (!end) {
          platform::log::debug("TAF " + station + ": its end is no date: day " + std::to_string(period->to.day) +
                               ", hour " + std::to_string(period->to.hour));
        }
      } else {
        platform::log::debug("TAF " + station + ": no valid period in its first line");
      }
    } else if (const auto change = report_groups::readChangeStart(line)) {
      from = dateOf(change->day, change->hour, now);
    }
    // A line without a start or a colour adds nothing, so the segment before it runs on to the
    // next start that is kept.
    if (!from) continue;
    const auto color = lineColor(line);
    if (!color) continue;
    segmentStarts.push_back(*from);
    segmentColors.push_back(*color);
  }
  if (end) {
    const std::uint32_t last = segmentColors.empty() ? kNoSegmentColor : segmentColors.back();
    segmentStarts.push_back(*end);
    segmentColors.push_back(last);
  }
}

std::optional<DateTime> Taf::dateOf(int day, int hour, const DateTime& nowUtc) {
  if (hour > 24) return std::nullopt;
  std::optional<DateTime> best;
  std::int64_t bestGap = 0;
  // On 31 January, day 1 is tried as 1 December, 1 January and 1 February; the last is nearest and
  // wins.
  for (int shift = -1; shift <= 1; ++shift) {
    int month = nowUtc.month() + shift;
    int year = nowUtc.year();
    if (month < 1) {
      month = 12;
      --year;
    } else if (month > 12) {
      month = 1;
      ++year;
    }
    auto t = DateTime::fromUtcFields(year, month, day, hour == 24 ? 0 : hour);
    if (!t) continue;
    // Adding a day to hour 0 carries over the month's end: day 31, hour 24 in January is 1
    // February 00:00.
    if (hour == 24) t = t->addMs(platform::kMsPerDay);
    const std::int64_t gap = std::llabs(t->ms() - nowUtc.ms());
    if (!best || gap < bestGap) {
      best = t;
      bestGap = gap;
    }
  }
  return best;
}

}  // namespace brenmoor

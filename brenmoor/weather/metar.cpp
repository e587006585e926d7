/*
 * Holds one observation and converts it to and from a database row. The stored category decides
 * the colour, while getCategory and getWind work from report text alone, so changing `raw` does
 * not change `category`.
 */
#include "brenmoor/weather/metar.h"


#include "brenmoor/destination/row_values.h"
#include "brenmoor/weather/flight_category.h"
#include "brenmoor/weather/report_groups.h"
#include "platform/text/number_text.h"

namespace brenmoor {

Metar::Metar(std::string station_, std::int64_t expiresMs_, std::string raw_, std::string category_,
             Coordinate location_)
    : raw(std::move(raw_)), category(std::move(category_)), location(location_) {
  // These two are members of the base class, which a derived constructor cannot name in its
  // initializer list.
  station = std::move(station_);
  expiresMs = expiresMs_;
}

data::Row Metar::toMap() const {
  data::Row row = Weather::toMap();
  row["raw"] = raw;
  row["category"] = category;
  row["ARPLatitude"] = location.latitude;
  row["ARPLongitude"] = location.longitude;
  return row;
}

std::shared_ptr<Metar> Metar::fromMap(const data::Row& row) {
  auto m = std::make_shared<Metar>();
  m->readCommon(row);
  m->raw = readText(row, "raw");
  m->category = readText(row, "category");
  m->location = readLocation(row);
  return m;
}

std::uint32_t Metar::getColor() const {
  if (category == "VFR") return kVfrColor;
  if (category == "MVFR") return kMvfrColor;
  if (category == "IFR") return kIfrColor;
  if (category == "LIFR") return kLifrColor;
  return kUnknownColor;
}

std::string Metar::getCategory(const std::string& raw) {
  const FlightConditions c = readConditions(splitWords(raw), ConditionsEnd::observation);
  // Both defaults lie above the MVFR limits, so a missing group cannot lower the category:
  // "OVC008" without a visibility counts as 6 miles and 800 ft, hence IFR.
  return categoryOf(c.visibility.value_or(6), c.ceiling.value_or(12000));
}

std::pair<std::optional<std::string>, std::optional<std::string>> Metar::getWind(const std::string& raw) {
  // The search does not stop at a trend or the remarks as getCategory does; the first wind group
  // in the text wins.
  for (std::string_view word : splitWords(raw)) {
    if (const auto wind = report_groups::readWindGroup(word)) return {std::string(wind->direction), std::string(wind->speed)};
  }
  return {std::nullopt, std::nullopt};
}

std::optional<int> Metar::getWindDirection() const {
  // Read from `raw` at each call, so it follows a changed report.
  const auto direction = getWind(raw).first;
  if (!direction) return std::nullopt;
  const auto degrees = platform::text::parseInt(*direction);
  if (!degrees) return std::nullopt;
  return static_cast<int>(*degrees);
}

}  // namespace brenmoor

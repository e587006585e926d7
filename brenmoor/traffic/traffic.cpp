/*
 * Works out how one target stands to the own ship and writes its tooltip text. The constructor
 * keeps the report and runs the update at once. The update sets the distance and altitude
 * difference first, because TrafficAlerts then derives the closest-approach fields and the level
 * from them. It can be run again on the same report as the own ship moves.
 */
#include "brenmoor/traffic/traffic.h"

#include <cmath>

#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/geo/unit_conversion.h"
#include "brenmoor/traffic/traffic_alerts.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

constexpr const char* kUnknown = "\u2014";

std::string truncated(std::optional<double> v) {
  // The finite test comes before the cast, since casting NaN or infinity to an integer is
  // undefined. Truncation goes toward zero: 1250.9 gives 1250 and -0.5 gives 0.
  if (!v || !std::isfinite(*v)) return kUnknown;
  return platform::text::intToText(static_cast<std::int64_t>(std::trunc(*v)));
}

}  // namespace

std::string toString(TrafficAlertLevel level) {
  switch (level) {
    case TrafficAlertLevel::advisory:
      return "TrafficAlertLevel.advisory";
    case TrafficAlertLevel::resolution:
      return "TrafficAlertLevel.resolution";
    case TrafficAlertLevel::none:
      break;
  }
  return "TrafficAlertLevel.none";
}

Traffic::Traffic(std::shared_ptr<const TrafficReportMessage> r, const OwnShip& own) : report(std::move(r)) {
  updateOwnshipDistancesAndAlertFields(own);
}

void Traffic::updateOwnshipDistancesAndAlertFields(const OwnShip& own) {
  const UnitConversion units(own.unitSystem);
  distance = geodesy::roundMetres(geodesy::haversineDistance(own.position.coordinate(), report->coordinate)) *
             units.metersToDistance;
  if (report->altitude) {
    // An own altitude of 1000 m is 3280.84 ft, so a target at 3000 ft gives 280.84.
    altitudeDifference = own.position.altitude * kMetersToFeet - *report->altitude;
  } else {
    altitudeDifference.reset();
  }
  TrafficAlerts::setTrafficAlertFields(*this, own.position, own.airborne, own.verticalSpeed, units);
}

std::string Traffic::toString(std::string_view unitSystem) const {
  const UnitConversion units(unitSystem);
  const bool imperial = unitSystem == UnitConversion::kImperial;
  std::string text = report->callSign;
  text += "\n" + truncated(report->altitude) + " ft";
  text += "\n" + truncated(report->speed * units.mpsToSpeed) + (imperial ? " mph" : " knots");
  text += "\n" + truncated(report->verticalSpeed) + " fpm";
  return text;
}

}  // namespace brenmoor

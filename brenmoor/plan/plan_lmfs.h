#pragma once
// The records of the flight-service relay: a flight plan ready for filing and its filing form, one
// recent ATC route, and the summaries of the account's filed plans, with the pure readers of the
// relay's JSON replies. No network here; LmfsInterface sends and receives.

#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http_client.h"
#include "platform/time/date_time.h"

namespace brenmoor {

// A form in wire order. Keys are unique: putting a key again replaces its value in place.
using LmfsForm = platform::http::FormFields;

// Sets `key` to `value` in `form`: in place when the key is there, else appended.
void lmfsFormSet(LmfsForm& form, const std::string& key, std::string value);

// A flight plan ready for filing: one text per filing key, each "" until set. Fields are named after
// the keys they are filed under. Formats the filing form relies on:
//   departureInstant: UTC "YYYY-MM-DD HH:MM";
//   flightDuration, fuelOnBoard: whole hours, "H", minutes within the hour, "M" (1H30M, 0H5M);
//   route: words separated by single blanks;
//   every other value: the text as the user gave it (sent unchanged).
struct PlanLmfs {
  std::string flightRules;
  std::string aircraftIdentifier;
  std::string departure;
  std::string destination;
  std::string departureInstant;
  std::string flightDuration;
  std::string route;
  std::string altDestination1;
  std::string altDestination2;
  std::string aircraftType;
  std::string otherInfo;
  std::string aircraftEquipment;
  std::string numberOfAircraft;
  std::string wakeTurbulence;
  std::string speedKnots;
  std::string altitudeTypeA;
  std::string fuelOnBoard;
  std::string peopleOnBoard;
  std::string aircraftColor;
  std::string pilotData;
  std::string typeOfFlight;
  std::string surveillanceEquipment;
  std::string suppRemarks;
  std::string pilotInCommand;

  // The filing form: "type" = "ICAO" first, then the 24 keys in the provider's order, each only when
  // its (converted) value is neither empty nor the text "null".
  LmfsForm _makeMap() const;

  // Puts the pair only when the value is not empty and is not "null".
  static void _put(LmfsForm& form, const std::string& key, std::string value);

  // The route in filing notation: split at every single blank (two blanks give an empty word); a word
  // holding the app's coordinate text "DDDMMSSH,DDDMMSSH" is replaced as a whole by the filing
  // notation "DMMSSH/DMMSSH" of the first such text in range; each word is written followed by one
  // blank. A word whose coordinate texts are all out of range (latitude over 90, minutes over 59,
  // ...) is kept as typed, so that the provider rejects it rather than it being filed as some other
  // point.
  static std::string formatRoute(std::string_view route);

  // "2024-05-01 13:45" -> "2024-05-01T13:45:00": the first blank becomes "T", ":00" is appended.
  static std::string _getTimeFromInput(std::string_view text);
  // "1H30M" -> "PT1H30M".
  static std::string _getDurationFromInput(std::string_view text);
};

// One recent ATC route: the route as the reply gives it and its last departure, in the local zone.
struct LmfsRoute {
  std::string route;
  platform::DateTime lastDepartureTime;

  bool operator==(const LmfsRoute&) const = default;

  // The routes of a route-search reply (UTF-8 text): when "returnStatus" is true, the elements of
  // "atcRecentIFRRoutes" in order, each with a text "route", an integer "count" (not kept) and an
  // integer "lastDepartureTime" (ms since the epoch, UTC). Reading stops at the first element that
  // lacks one of them or holds another type (or a time outside the years 1..9999); the routes before
  // it stay. Anything else gives an empty list.
  static std::vector<LmfsRoute> listFromReply(std::string_view text);
};

// The summary of one filed plan.
struct LmfsPlanListPlan {
  std::string flightId;
  std::string currentState;  // "PROPOSED" and "ACTIVE" are acted on; others are shown as they are
  std::string versionStamp;
  std::string aircraftIdentifier;
  std::string destination;  // location identifier
  std::string departure;    // location identifier

  bool operator==(const LmfsPlanListPlan&) const = default;
};

// The account's filed plans in the order of the reply.
class LmfsPlanList {
 public:
  LmfsPlanList() = default;
  // Reads a plan-summary reply (UTF-8 text): the elements of "flightPlanSummary", each an object with
  // the texts "flightId", "currentState", "versionStamp", "aircraftIdentifier" and
  // "icaoSummaryFields" -> "destination"/"departure" -> "locationIdentifier". "returnStatus" is not
  // consulted. Reading stops at the first bad element; those before it stay. Text that is not JSON,
  // or has no such list, gives an empty list.
  explicit LmfsPlanList(std::string_view text);

  std::vector<LmfsPlanListPlan> plans;
};

}  // namespace brenmoor

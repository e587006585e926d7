// The relay's records without a network: the filing form, route text, time formats and the readers
// of the relay's replies.

#include "brenmoor/plan/plan_lmfs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "brenmoor/plan/lmfs_interface.h"
#include "platform/time/date_time.h"

using brenmoor::LmfsForm;
using brenmoor::LmfsInterface;
using brenmoor::LmfsPlanList;
using brenmoor::LmfsPlanListPlan;
using brenmoor::LmfsRoute;
using brenmoor::PlanLmfs;

namespace {

// Keeps the order of the form, so a comparison checks the sequence of keys as well as their
// presence.
std::vector<std::string> keysOf(const LmfsForm& form) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : form) keys.push_back(key);
  return keys;
}

// The form is a sequence of pairs and is compared in order, so a new field needs its pair at the
// right place in the expected list too.
TEST(PlanLmfsTest, FilingFormHasEveryKeyInProviderOrderWithConvertedValues) {
  PlanLmfs plan;
  plan.flightRules = "IFR";
  plan.aircraftIdentifier = "N123AB";
  plan.departure = "KBOS";
  plan.destination = "KJFK";
  plan.departureInstant = "2024-05-01 13:45";
  plan.flightDuration = "1H30M";
  plan.route = "DCT";
  plan.altDestination1 = "KEWR";
  plan.altDestination2 = "KLGA";
  plan.aircraftType = "C172";
  plan.otherInfo = "PBN/B2";
  plan.aircraftEquipment = "S";
  plan.numberOfAircraft = "1";
  plan.wakeTurbulence = "LIGHT";
  plan.speedKnots = "110";
  plan.altitudeTypeA = "080";
  plan.fuelOnBoard = "4H5M";
  plan.peopleOnBoard = "2";
  plan.aircraftColor = "W/B";
  plan.pilotData = "Jane Doe 555";
  plan.typeOfFlight = "G";
  plan.surveillanceEquipment = "N";
  plan.suppRemarks = "none";
  plan.pilotInCommand = "Jane Doe";

  // "type" comes from no field of the plan and is the fixed text "ICAO". departureInstant,
  // flightDuration, route and fuelOnBoard are converted; the rest are copied as they are.
  const LmfsForm expected = {
      {"type", "ICAO"},
      {"flightRules", "IFR"},
      {"aircraftIdentifier", "N123AB"},
      {"departure", "KBOS"},
      {"destination", "KJFK"},
      {"departureInstant", "2024-05-01T13:45:00"},
      {"flightDuration", "PT1H30M"},
      {"route", "DCT "},
      {"altDestination1", "KEWR"},
      {"altDestination2", "KLGA"},
      {"aircraftType", "C172"},
      {"otherInfo", "PBN/B2"},
      {"aircraftEquipment", "S"},
      {"numberOfAircraft", "1"},
      {"wakeTurbulence", "LIGHT"},
      {"speedKnots", "110"},
      {"altitudeTypeA", "080"},
      {"fuelOnBoard", "PT4H5M"},
      {"peopleOnBoard", "2"},
      {"aircraftColor", "W/B"},
      {"pilotData", "Jane Doe 555"},
      {"typeOfFlight", "G"},
      {"surveillanceEquipment", "N"},
      {"suppRemarks", "none"},
      {"pilotInCommand", "Jane Doe"},
  };
  EXPECT_EQ(plan._makeMap(), expected);
}

TEST(PlanLmfsTest, EmptyAndNullValuesAreLeftOutButConvertedOnesStay) {
  PlanLmfs plan;  // every text empty
  plan.altDestination1 = "null";
  plan.suppRemarks = "";
  plan.otherInfo = "NULL";  // only the exact text "null" is dropped
  plan.aircraftColor = " ";  // values are sent untrimmed
  // Conversions run before the test: the empty route is one blank, the empty durations "PT" and the
  // empty time ":00", so those keys stay.
  EXPECT_EQ(keysOf(plan._makeMap()),
            (std::vector<std::string>{"type", "departureInstant", "flightDuration", "route", "otherInfo",
                                      "fuelOnBoard", "aircraftColor"}));
  // The positions follow the key list above: 3 is the route and 6 the aircraft colour. One key
  // more or less before them would shift both.
  auto form = plan._makeMap();
  EXPECT_EQ(form[3].second, " ");
  EXPECT_EQ(form[6].second, " ");
}

// The route is split at each blank, and each word is written back with one blank behind it. "A  B"
// is the words "A", "" and "B", which gives "A  B " again, and an empty route is one empty word,
// which gives " ".
TEST(PlanLmfsTest, FormatRouteRewritesCoordinateWordsAndEndsEachWordWithABlank) {
  struct Case {
    const char* route;
    const char* filed;
  };
  // A coordinate is seven digits and N or S, a comma, then seven digits and E or W: three for
  // degrees, two for minutes, two for seconds. 0050000S is 5 degrees, 00 and 00, so it becomes "5"
  // + "00" + "00" = 50000S. Only the degrees are shortened, so zero still gives 00000N. Latitude
  // may reach 90 degrees and longitude 180, and minutes must stay below 60. A word with no
  // coordinate in range passes unchanged.
  const Case cases[] = {
      {"KBOS 0380000N,0973000W KJFK", "KBOS 380000N/973000W KJFK "},
      {"DCT", "DCT "},
      {"", " "},
      {"A  B", "A  B "},                                        // two blanks: an empty word
      {" A", " A "},                                            // no trimming
      {"0050000S,0013000E", "50000S/13000E "},                  // degrees lose their leading zeros
      {"0423015N,0711059W", "423015N/711059W "},                // seconds survive the round trip
      {"0895959S,1795959E", "895959S/1795959E "},
      {"0900000N,1800000W", "900000N/1800000W "},               // the largest values
      {"0900001N,0973000W", "0900001N,0973000W "},              // just past the pole: kept as typed
      {"0000000S,0000000W", "00000N/00000E "},                  // zero is north and east
      {"0950000N,0973000W0380000N,0973000W", "380000N/973000W "},  // the first text in range
      {"X0380000N,0973000WY V1", "380000N/973000W V1 "},        // the whole word is replaced
      {"0380000N 0973000W", "0380000N 0973000W "},              // no comma: not a coordinate
      {"0950000N,0973000W", "0950000N,0973000W "},              // latitude out of range: kept as typed
      {"0386000N,0973000W", "0386000N,0973000W "},              // minutes out of range: kept as typed
      {"kbos 0380000n,0973000w", "kbos 0380000n,0973000w "},    // hemisphere letters are upper case
  };
  // The input is quoted in the message because many of these cases differ only in their blanks.
  for (const auto& c : cases) {
    EXPECT_EQ(PlanLmfs::formatRoute(c.route), c.filed) << "route \"" << c.route << "\"";
  }
}

// Both functions edit text and do not parse it. The time gets a "T" for its first blank and ":00"
// at the end, and the duration gets "PT" in front. Malformed input is therefore passed on, changed
// in the same way, and not reported.
TEST(PlanLmfsTest, TimeAndDurationFormats) {
  EXPECT_EQ(PlanLmfs::_getTimeFromInput("2024-05-01 13:45"), "2024-05-01T13:45:00");
  EXPECT_EQ(PlanLmfs::_getTimeFromInput("2024-05-01 13:45 x"), "2024-05-01T13:45 x:00");  // first blank only
  EXPECT_EQ(PlanLmfs::_getDurationFromInput("1H30M"), "PT1H30M");
  EXPECT_EQ(PlanLmfs::_getDurationFromInput("0H0M"), "PT0H0M");
}

// Only a boolean true counts as success, and then the message is ignored. With a boolean false the
// message becomes the error: a string without its quotes, anything else as its JSON text, so 42
// gives "42" and a missing message gives the same "null" as a null one. Whatever has no boolean
// returnStatus in a top-level object gives "Failed", as does text that ends too early.
TEST(LmfsParseErrorTest, EveryReplyForm) {
  struct Case {
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {R"({"returnStatus":true,"returnMessage":"ignored"})", ""},
      {R"({"returnStatus":false,"returnMessage":"Invalid aircraft identifier"})", "Invalid aircraft identifier"},
      {R"({"returnStatus":false})", "null"},
      {R"({"returnStatus":false,"returnMessage":null})", "null"},
      {R"({"returnStatus":false,"returnMessage":42})", "42"},
      {R"({"returnStatus":false,"returnMessage":["a"]})", R"(["a"])"},
      {R"({"returnStatus":"true"})", "Failed"},
      {R"({"returnStatus":1})", "Failed"},
      {R"({"returnMessage":"no status"})", "Failed"},
      {R"([{"returnStatus":true}])", "Failed"},
      {"true", "Failed"},
      {"", "Failed"},
      {"not json", "Failed"},
      {R"({"returnStatus":true)", "Failed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LmfsInterface::_parseError(c.body), c.error) << "body " << c.body;
  }
}

// Bytes come in and UTF-8 comes out. ISO-8859-1 gives every byte a character, so the fallback for
// a missing or unknown charset cannot fail, whereas a named charset is binding and bytes that do
// not fit it give no text.
TEST(LmfsDecodeBodyTest, CharsetOfTheContentType) {
  // A hex escape takes in all hex digits that follow it. Here the letter j ends it, so another
  // word in this place could change the bytes.
  const std::string latin1 = "d\xE9j\xE0";
  const std::string utf8 = "d\xC3\xA9j\xC3\xA0";
  struct Case {
    std::string body;
    std::string contentType;
    // No value means the body could not be decoded, which is different from an empty text.
    std::optional<std::string> text;
  };
  // The charset parameter is found whatever its letter case, with blanks around "=", in quotes or
  // after other parameters. Byte A4 is the euro sign in ISO-8859-15 but another character in
  // ISO-8859-1, so that case shows the named set was really used. The UTF-16 body is built with
  // its length because the zero byte would otherwise end the string.
  const Case cases[] = {
      {latin1, "", utf8},                                         // no header: ISO-8859-1
      {latin1, "application/json", utf8},                         // no charset: ISO-8859-1
      {latin1, "application/json; charset=x-no-such-set", utf8},  // unknown: ISO-8859-1
      {latin1, "application/json; charset=ISO-8859-1", utf8},
      {utf8, "application/json; charset=utf-8", utf8},
      {utf8, "application/json;charset=\"UTF-8\"", utf8},
      {utf8, "text/html; q=1; Charset = utf-8", utf8},
      {latin1, "application/json; charset=utf-8", std::nullopt},  // not UTF-8
      {"ok", "application/json; charset=us-ascii", "ok"},
      {latin1, "application/json; charset=us-ascii", std::nullopt},
      {"\xA4", "text/plain; charset=iso-8859-15", "\xE2\x82\xAC"},  // a charset of the system's converter
      {std::string("o\0k", 3), "text/plain; charset=utf-16le", std::nullopt},  // odd byte count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LmfsInterface::decodeBody(c.body, c.contentType), c.text) << "content-type " << c.contentType;
  }
}

// The last element is well formed but must not appear: reading stops at the null time and does not
// skip over it. A time of 0 is a valid value, the epoch, and not a missing one.
TEST(LmfsRouteTest, ReadsRoutesUntilTheFirstBadElement) {
  const auto routes = LmfsRoute::listFromReply(R"({"returnStatus":true,"atcRecentIFRRoutes":[
      {"route":"KBOS BOS5 MERIT ROBUC3 KJFK","count":12,"lastDepartureTime":1714571100000},
      {"route":"KBOS SSOXS5 KJFK","count":3,"lastDepartureTime":0},
      {"route":"KBOS DCT KJFK","count":1,"lastDepartureTime":null},
      {"route":"never read","count":1,"lastDepartureTime":5}]})");
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0].route, "KBOS BOS5 MERIT ROBUC3 KJFK");
  EXPECT_EQ(routes[0].lastDepartureTime, platform::DateTime::fromMsLocal(1714571100000));
  EXPECT_TRUE(routes[0].lastDepartureTime.isLocal());
  EXPECT_EQ(routes[1].lastDepartureTime.ms(), 0);
}

// The expected text depends on the zone: New York is five hours behind UTC in January, so
// 1970-01-01 00:00 UTC shows as 19:00 on the day before.
TEST(LmfsRouteTest, EpochIsShownInTheLocalZone) {
  const char* old = std::getenv("TZ");
  // The text is copied because setenv may change or release what getenv points to. After that, old
  // only tells whether the variable was set at all.
  const std::string saved = old ? old : "";
  setenv("TZ", "America/New_York", 1);
  const auto routes =
      LmfsRoute::listFromReply(R"({"returnStatus":true,"atcRecentIFRRoutes":[{"route":"R","count":1,"lastDepartureTime":0}]})");
  ASSERT_EQ(routes.size(), 1u);
  EXPECT_EQ(platform::formatDateTime(routes[0].lastDepartureTime, "yyyy-MM-dd HH:mm"), "1969-12-31 19:00");
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    // An empty TZ is not the same as none, so a variable that was not set before is removed again.
    unsetenv("TZ");
  }
}

TEST(LmfsRouteTest, BadElementsAndRepliesThatGiveNoRoutes) {
  // The count must be a whole number even though the route record does not keep it. A time of 1.0
  // is refused because it is written as a fraction, and the two huge values are the largest signed
  // and unsigned 64-bit numbers. As the bad element comes first, nothing has been read before it
  // and the list is empty. returnStatus must be a boolean true here, unlike for the plan list.
  const char* replies[] = {
      // the first element is bad in one way each
      R"({"returnStatus":true,"atcRecentIFRRoutes":[{"count":1,"lastDepartureTime":0}]})",
      R"({"returnStatus":true,"atcRecentIFRRoutes":[{"route":7,"count":1,"lastDepartureTime":0}]})",
      R"({"returnStatus":true,"atcRecentIFRRoutes":[{"route":"R","lastDepartureTime":0}]})",
      R"({"returnStatus":true,"atcRecentIFRRoutes":[{"route":"R","count":"1","lastDepartureTime":0}]})",
      R"({"returnStatus":true,"atcRecentIFRRoutes":[{"route":"R","count":1.5,"lastDepartureTime":0}]})",
      R"({"returnStatus":true,"atcRecentIFRRoutes":[{"route":"R","count":1,"lastDepartureTime":"0"}]})",
      R"({"returnStatus":true,"atcRecentIFRRoutes":[{"route":"R","count":1,"lastDepartureTime":1.0}]})",
      R"({"returnStatus":true,"atcRecentIFRRoutes":[{"route":"R","count":1,"lastDepartureTime":9223372036854775807}]})",
      R"({"returnStatus":true,"atcRecentIFRRoutes":[{"route":"R","count":1,"lastDepartureTime":18446744073709551615}]})",
      R"({"returnStatus":true,"atcRecentIFRRoutes":["R"]})",
      // the reply as a whole gives nothing
      R"({"returnStatus":false,"atcRecentIFRRoutes":[{"route":"R","count":1,"lastDepartureTime":0}]})",
      R"({"returnStatus":"true","atcRecentIFRRoutes":[{"route":"R","count":1,"lastDepartureTime":0}]})",
      R"({"returnStatus":true,"atcRecentIFRRoutes":{"route":"R","count":1,"lastDepartureTime":0}})",
      R"({"returnStatus":true})",
      "",
      "[]",
      "not json",
  };
  for (const char* reply : replies) {
    EXPECT_TRUE(LmfsRoute::listFromReply(reply).empty()) << reply;
  }
}

// flightId is put in quotes, while fields goes in as raw JSON, so a case can pass an object or a
// bare null. Neither is escaped.
std::string summary(const std::string& flightId, const std::string& fields) {
  return R"({"flightId":")" + flightId + R"(","currentState":"PROPOSED","versionStamp":"v1",)" +
         R"("aircraftIdentifier":"N123AB","icaoSummaryFields":)" + fields + "}";
}

// The destination precedes the departure here and also in LmfsPlanListPlan, so the expected values
// below end in "KJFK", "KBOS".
const std::string kGoodFields =
    R"({"destination":{"locationIdentifier":"KJFK"},"departure":{"locationIdentifier":"KBOS"}})";

TEST(LmfsPlanListTest, ReadsSummariesInOrder) {
  const LmfsPlanList list("{\"returnStatus\":false,\"flightPlanSummary\":[" + summary("A-1", kGoodFields) + "," +
                          summary("B-2", kGoodFields) + "]}");
  ASSERT_EQ(list.plans.size(), 2u);  // returnStatus is not consulted
  EXPECT_EQ(list.plans[0], (LmfsPlanListPlan{"A-1", "PROPOSED", "v1", "N123AB", "KJFK", "KBOS"}));
  EXPECT_EQ(list.plans[1].flightId, "B-2");
}

// The bad element stands between two good ones. One plan in the result shows that reading stopped
// there: skipping would give two, and dropping the whole list would give none.
TEST(LmfsPlanListTest, StopsAtTheFirstBadElement) {
  struct Case {
    std::string secondElement;
    const char* what;
  };
  // summary() always writes a text id and a state, so the last two cases spell out their element.
  // A missing or wrongly typed value at any level makes the element bad, down to the identifier
  // inside the destination.
  const Case cases[] = {
      {"\"text\"", "not an object"},
      {summary("B", "null"), "icaoSummaryFields null"},
      {summary("B", R"({"departure":{"locationIdentifier":"KBOS"}})"), "no destination"},
      {summary("B", R"({"destination":{"locationIdentifier":3},"departure":{"locationIdentifier":"KBOS"}})"),
       "identifier not a text"},
      {summary("B", R"({"destination":{"locationIdentifier":"KJFK"},"departure":"KBOS"})"), "departure a text"},
      {R"({"flightId":1,"currentState":"ACTIVE","versionStamp":"v","aircraftIdentifier":"N","icaoSummaryFields":)" +
           kGoodFields + "}",
       "flight id a number"},
      {R"({"flightId":"B","versionStamp":"v","aircraftIdentifier":"N","icaoSummaryFields":)" + kGoodFields + "}",
       "no state"},
  };
  for (const auto& c : cases) {
    const LmfsPlanList list("{\"flightPlanSummary\":[" + summary("A", kGoodFields) + "," + c.secondElement + "," +
                            summary("C", kGoodFields) + "]}");
    // The next line indexes the list, so a wrong size has to end the test here.
    ASSERT_EQ(list.plans.size(), 1u) << c.what;
    EXPECT_EQ(list.plans[0].flightId, "A") << c.what;
  }
  // With the bad element in first place, here one without icaoSummaryFields, there is nothing
  // before it to keep.
  const LmfsPlanList firstBad(R"({"flightPlanSummary":[{"flightId":"A","currentState":"ACTIVE","versionStamp":"v","aircraftIdentifier":"N"}]})");
  EXPECT_TRUE(firstBad.plans.empty());
}

// Text that is not JSON, a top level that is no object, and a flightPlanSummary that is missing or
// no array all give an empty list. The constructor must not throw on any of them, as an exception
// would fail the test.
TEST(LmfsPlanListTest, RepliesWithoutAList) {
  for (const char* text : {"{}", "", "null", "[]", "not json", R"({"flightPlanSummary":{}})",
                           R"({"flightPlanSummary":"x"})"}) {
    EXPECT_TRUE(LmfsPlanList(text).plans.empty()) << text;
  }
}

}  // namespace

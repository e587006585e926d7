// The restriction cache over a real weather database file and a loopback restriction service that
// serves a list page and detail pages written here: links read once each, areas with several
// schedule periods, outlines with hemisphere letters, periods against a fixed now, pages that are
// malformed or hostile, and a service that fails part-way (logged, the cache kept as it was).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/weather/tfr_cache.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/database.h"
#include "platform/log/testing/log_capture.h"
#include "platform/time/clock.h"
#include "platform/time/date_time.h"
#include "tests/brenmoor/weather/weather_fixture.h"

namespace brenmoor {
namespace {

using platform::testing::runTask;
using namespace std::chrono_literals;

constexpr const char* kListPath = "/tfr2/list.html";

// One area of a detail page as the service writes it. An absent optional leaves the element out.
struct Area {
  // The defaults make a complete area without a schedule, which reads as one record; a test
  // changes just the part it is about.
  std::optional<std::string> code = "ZDC";
  std::optional<std::string> upper = "17999";
  std::optional<std::string> lower = "0";
  // Each schedule group's start and end.
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> periods;
  // geoLat and geoLong texts; an empty longitude text leaves that geoLong out.
  std::vector<std::pair<std::string, std::string>> points = {{"38.5N", "077.25W"}, {"39N", "077W"}, {"38N", "076.5W"}};
  // False leaves out the whole abdMergedArea element, while an empty points list writes the
  // element with nothing in it.
  bool mergedArea = true;
};

// Writes the texts into the page without escaping them, so a code such as Z&x; reaches the parser
// as an entity reference. The prolog goes between the XML declaration and the root element, the
// place where a DOCTYPE has to stand.
std::string detailXml(const std::vector<Area>& areas, const std::string& prolog = "") {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prolog +
                    "<XNOTAMUpdate>\n<Group>\n<Add>\n<Not>\n<dateIssued>2024-01-20T12:00:00</dateIssued>\n";
  for (const Area& a : areas) {
    out += "<TFRAreaGroup>\n<aseTFRArea>\n";
    if (a.code) out += "<codeId>" + *a.code + "</codeId>\n";
    if (a.upper) out += "<valDistVerUpper>" + *a.upper + "</valDistVerUpper><uomDistVerUpper>FT</uomDistVerUpper>\n";
    if (a.lower) out += "<valDistVerLower>" + *a.lower + "</valDistVerLower><uomDistVerLower>FT</uomDistVerLower>\n";
    // Either time may be absent on its own, which gives a group with just a start or just an end.
    for (const auto& [start, end] : a.periods) {
      out += "<ScheduleGroup>";
      if (start) out += "<dateEffective>" + *start + "</dateEffective>";
      if (end) out += "<dateExpire>" + *end + "</dateExpire>";
      out += "</ScheduleGroup>\n";
    }
    out += "</aseTFRArea>\n";
    if (a.mergedArea) {
      out += "<abdMergedArea>\n";
      for (const auto& [lat, lon] : a.points) {
        out += "<Avx><codeDatum>WGE</codeDatum><geoLat>" + lat + "</geoLat>";
        if (!lon.empty()) out += "<geoLong>" + lon + "</geoLong>";
        out += "</Avx>\n";
      }
      out += "</abdMergedArea>\n";
    }
    out += "</TFRAreaGroup>\n";
  }
  return out + "</Not>\n</Add>\n</Group>\n</XNOTAMUpdate>\n";
}

// Puts ../ in front of each link, as in a page one directory down; the cache is expected to pick
// the link out from save_pages on.
std::string listPage(const std::vector<std::string>& links) {
  std::string out =
      "<!DOCTYPE html>\n<html><head><title>TFR List</title></head><body>\n<table>\n"
      "<tr><th>Date</th><th>NOTAM</th><th>Facility</th></tr>\n";
  for (const auto& link : links) {
    out += "<tr><td>01/25/2024</td><td><a href=\"../" + link + "\">4/1234</a></td><td>ZDC</td></tr>\n";
  }
  return out + "</table>\n</body></html>\n";
}

std::int64_t utc(int year, int month, int day, int hour, int minute = 0) {
  return platform::DateTime::fromUtcFields(year, month, day, hour, minute)->ms();
}

// TZ set for the test's life, then put back.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    // The old value is copied into a string before setenv, which may invalidate the pointer that
    // getenv gave.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    // Has to follow every change of TZ, so that the platform's time functions take up the new
    // zone.
    platform::refreshLocalTimeZone();
  }
  ~LocalZone() {
    // A variable that was not set before is removed again and not left empty, since an empty TZ is
    // a setting of its own.
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    platform::refreshLocalTimeZone();
  }

 private:
  std::optional<std::string> saved_;
};

class TfrCacheTest : public test::WeatherCacheFixture {
 protected:
  TfrCacheTest() : WeatherCacheFixture(Service::Tfr) {}

  // A second call within a test gives another cache over the same database, which is how the tests
  // check what was stored.
  TfrCache& make() { return WeatherCacheFixture::make<TfrCache>(WeatherCacheType::tfr); }

  // The full address of a detail page, which is the first part of each record's station key.
  std::string address(const std::string& xmlPath) const { return server_.baseUrl() + xmlPath; }

  // A service with one detail of one area, read into a fresh cache.
  void serveOneArea() {
    Area a;
    a.periods = {{"2024-01-25T11:00:00", "2024-01-25T13:00:00"}};
    // This sets up the replies only; the caller makes the cache and runs the download.
    server_.reply(kListPath, 200, listPage({"save_pages/detail_4_1111.html"}));
    server_.reply("/save_pages/detail_4_1111.xml", 200, detailXml({a}));
  }
};

TEST_F(TfrCacheTest, ListPageDetailsAreasAndPeriods) {
  Area first;  // two schedule periods
  first.periods = {{"2024-01-25T11:00:00", "2024-01-25T13:00:00"}, {"2024-01-26T11:00:00", "2024-01-26T13:30:00"}};
  Area second;  // no upper limit, no schedule
  second.code = "ZDC2";
  // An absent limit is expected to turn into the Check NOTAMs text, and the absent schedule into
  // an open period.
  second.upper.reset();
  second.points = {{"40S", "010E"}, {"41S", "011E"}};
  Area third;  // three starts, two ends: the two whole periods stay
  third.code = "ZNY";
  third.periods = {{"2024-02-01T00:00:00", "2024-02-01T06:00:00"},
                   {"2024-02-02T00:00:00", "2024-02-02T06:00:00"},
                   {"2024-02-03T00:00:00", std::nullopt}};
  // The first link is repeated in third place, to show that a detail is requested once however
  // often the page names it.
  server_.reply(kListPath, 200,
                listPage({"save_pages/detail_4_1111.html", "save_pages/detail_4_2222.html",
                          "save_pages/detail_4_1111.html", "save_pages/detail_4_3333.html"}));
  server_.reply("/save_pages/detail_4_1111.xml", 200, detailXml({first, second}));
  server_.reply("/save_pages/detail_4_2222.xml", 200, detailXml({third}));
  // 4_3333 has no route: the server's 404 page is not XML and the detail is left out.

  auto& cache = make();
  runTask(cache.download());

  // The list once, each detail once, in link order.
  ASSERT_EQ(server_.requests().size(), 4u);
  EXPECT_EQ(server_.requests()[0].path, kListPath);
  EXPECT_EQ(server_.requests()[1].path, "/save_pages/detail_4_1111.xml");
  EXPECT_EQ(server_.requests()[2].path, "/save_pages/detail_4_2222.xml");
  EXPECT_EQ(server_.requests()[3].path, "/save_pages/detail_4_3333.xml");

  const auto tfrs = all<Tfr>(cache);
  // Two periods and one open period from the first page, two whole periods from the second, and
  // nothing from the third.
  ASSERT_EQ(tfrs.size(), 5u);
  const std::string a = address("/save_pages/detail_4_1111.xml");
  const std::string b = address("/save_pages/detail_4_2222.xml");
  struct Expected {
    std::string station;
    std::int64_t effective, expires, label;
  };
  // The station is the page address, @, the area's code and a counter that starts again at 0 for
  // each page. ZDC22 is therefore code ZDC2 with counter 2, and its label index is 2 % 2 = 0
  // because that outline has two points.
  const std::vector<Expected> expected = {
      // The last period takes counter 0 and the first label point.
      {a + "@ZDC0", utc(2024, 1, 26, 11), utc(2024, 1, 26, 13, 30), 0},
      {a + "@ZDC1", utc(2024, 1, 25, 11), utc(2024, 1, 25, 13), 1},
      // The counter runs on over the page's areas; the label index wraps at the outline's size.
      {a + "@ZDC22", utc(2000, 1, 1, 0), utc(2100, 1, 1, 0), 0},
      {b + "@ZNY0", utc(2024, 2, 2, 0), utc(2024, 2, 2, 6), 0},
      {b + "@ZNY1", utc(2024, 2, 1, 0), utc(2024, 2, 1, 6), 1},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].station);
    ASSERT_TRUE(tfrs[i]);
    EXPECT_EQ(tfrs[i]->station, expected[i].station);
    EXPECT_EQ(tfrs[i]->msEffective, expected[i].effective);
    EXPECT_EQ(tfrs[i]->msExpires, expected[i].expires);
    EXPECT_EQ(tfrs[i]->labelCoordinate, expected[i].label);
    // The fake clock is not moved in this test, so the time of the download is still its current
    // time.
    EXPECT_EQ(tfrs[i]->expiresMs, clock_.nowMs() + TfrCache::kLifetimeMs);
  }
  ASSERT_EQ(tfrs[0]->shape.size(), 3u);
  EXPECT_DOUBLE_EQ(tfrs[0]->shape[0].latitude, 38.5);
  // West and south become negative: 077.25W reads as -77.25, and 41S further down as -41.
  EXPECT_DOUBLE_EQ(tfrs[0]->shape[0].longitude, -77.25);
  EXPECT_DOUBLE_EQ(tfrs[0]->shape[2].longitude, -76.5);
  ASSERT_EQ(tfrs[2]->shape.size(), 2u);
  EXPECT_DOUBLE_EQ(tfrs[2]->shape[1].latitude, -41);
  EXPECT_DOUBLE_EQ(tfrs[2]->shape[1].longitude, 11);
  EXPECT_EQ(tfrs[0]->upperAltitude, "17999");
  EXPECT_EQ(tfrs[0]->lowerAltitude, "0");

  // The labels, in UTC.
  EXPECT_EQ(tfrs[0]->toString(), "Top 17999\nLow 0\n2024-01-26 11:00Z to\n2024-01-26 13:30Z");
  // Without a schedule the period runs from the start of 2000 to the start of 2100, and the label
  // shows it like any other.
  EXPECT_EQ(tfrs[2]->toString(), "Top Check NOTAMs\nLow 0\n2000-01-01 00:00Z to\n2100-01-01 00:00Z");

  // The rows read back at the next start, whole.
  auto& again = make();
  const auto stored = all<Tfr>(again);
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored[3]->station, b + "@ZNY0");
  EXPECT_EQ(stored[3]->shape.size(), 3u);
  EXPECT_EQ(stored[3]->msExpires, utc(2024, 2, 2, 6));
  EXPECT_EQ(stored[2]->upperAltitude, Tfr::kCheckNotams);
}

TEST_F(TfrCacheTest, DetailTimesAreUtcWhateverTheLocalZone) {
  // Denver is six hours behind UTC in July. Read as local time, 15:00 would become 21:00 UTC and
  // the checks below would fail.
  const LocalZone zone("America/Denver");
  Area a;
  a.periods = {{"2024-07-04T15:00:00", "2024-07-04T18:45:30"}};
  const auto tfrs = TfrCache::readDetail(detailXml({a}), "d", 0);
  ASSERT_EQ(tfrs.size(), 1u);
  EXPECT_EQ(tfrs[0].msEffective, utc(2024, 7, 4, 15));
  // The helper takes whole minutes, so the 30 seconds are added as 30000 ms.
  EXPECT_EQ(tfrs[0].msExpires, utc(2024, 7, 4, 18, 45) + 30000);
  // A time with seconds is printed down to the millisecond and without the Z that whole minutes
  // carry.
  EXPECT_EQ(tfrs[0].toString(), "Top 17999\nLow 0\n2024-07-04 15:00Z to\n2024-07-04 18:45:30.000");
}

TEST(TfrPhaseTest, PeriodsAgainstAFixedNow) {
  // 2024-01-25T09:00Z.
  const std::int64_t now = platform::FakeClock::kDefaultStartMs;
  Area a;
  a.periods = {{"2024-01-25T11:00:00", "2024-01-25T13:00:00"},   // in two hours
               {"2024-01-25T08:00:00", "2024-01-25T10:00:00"},   // now
               {"2024-01-24T08:00:00", "2024-01-24T10:00:00"},   // yesterday
               {"2024-01-25T09:00:00", "2024-01-25T09:30:00"},   // starts this instant
               {"2024-01-25T07:00:00", "2024-01-25T09:00:00"}};  // ends this instant
  const auto tfrs = TfrCache::readDetail(detailXml({a}), "d", now + TfrCache::kLifetimeMs);
  ASSERT_EQ(tfrs.size(), 5u);
  // Records come last period first.
  const std::vector<Tfr::Phase> expected = {Tfr::Phase::ended, Tfr::Phase::inEffect, Tfr::Phase::ended,
                                            Tfr::Phase::inEffect, Tfr::Phase::upcoming};
  for (std::size_t i = 0; i < tfrs.size(); ++i) {
    SCOPED_TRACE(tfrs[i].toString());
    EXPECT_EQ(tfrs[i].phaseAt(now), expected[i]);
  }
  // Index 4 is the first period, 11:00 to 13:00, now tried exactly on both of its limits.
  EXPECT_EQ(tfrs[4].phaseAt(utc(2024, 1, 25, 11)), Tfr::Phase::inEffect);
  EXPECT_EQ(tfrs[4].phaseAt(utc(2024, 1, 25, 13)), Tfr::Phase::ended);
}

TEST(TfrOutlineTest, HemisphereLettersAndTextsThatDoNotRead) {
  struct Case {
    std::string lat, lon;
    std::optional<double> latitude, longitude;  // none: the area is left out
  };
  // One letter at the end gives the sign and may not be joined by a minus; a number without a
  // letter keeps its own sign. A text that fails in either coordinate drops the whole area, not
  // just the point.
  const std::vector<Case> cases = {
      {"38.5N", "077.25W", 38.5, -77.25},
      {"38.5S", "077.25E", -38.5, 77.25},
      {"38.5", "-77.25", 38.5, -77.25},     // no letter: read as it stands
      {" 38.5N\n", "\t077W ", 38.5, -77},   // blanks around
      {"38.5X", "077W", {}, {}},             // a letter that is no hemisphere
      {"N38.5", "077W", {}, {}},             // the letter in front
      {"-38.5S", "077W", {}, {}},            // two minus signs
      {"", "077W", {}, {}},
      {"38.5N", "", {}, {}},                 // no geoLong at all
      {"1e999N", "077W", {}, {}},            // out of range for a number
      {"nanN", "077W", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lat + " / " + c.lon);
    Area a;
    // A single point is enough for an outline, so each case tests one pair of texts by itself.
    a.points = {{c.lat, c.lon}};
    const auto tfrs = TfrCache::readDetail(detailXml({a}), "d", 0);
    // The cases give both numbers or neither, so looking at the latitude is enough.
    if (!c.latitude) {
      EXPECT_TRUE(tfrs.empty());
      continue;
    }
    ASSERT_EQ(tfrs.size(), 1u);
    ASSERT_EQ(tfrs[0].shape.size(), 1u);
    EXPECT_DOUBLE_EQ(tfrs[0].shape[0].latitude, *c.latitude);
    EXPECT_DOUBLE_EQ(tfrs[0].shape[0].longitude, *c.longitude);
  }
}

TEST(TfrDetailTest, AreasWithFieldsMissing) {
  struct Case {
    const char* what;
    Area area;
    // How many records the area itself should give, without the good area that is added after it.
    std::size_t records;
  };
  Area noCode;
  noCode.code.reset();
  Area noMergedArea;
  noMergedArea.mergedArea = false;
  Area noPoints;
  noPoints.points.clear();
  Area fewerLongitudes;
  // The second point has a latitude but no longitude. The area is dropped whole and not cut down
  // to its first point.
  fewerLongitudes.points = {{"38N", "077W"}, {"39N", ""}};
  Area moreLongitudes;  // a geoLong beyond the latitudes is passed over
  moreLongitudes.points = {{"38N", "077W"}};
  Area noLower;
  noLower.lower.reset();
  Area startOnly;  // a start without an end: the open period
  startOnly.periods = {{"2024-01-25T11:00:00", std::nullopt}};
  Area gapThenPeriod;  // reading stops at the first group without both times
  // The first group has no start, so no whole period is found and the later, complete group is not
  // reached. The area still gives one record, as with a start alone.
  gapThenPeriod.periods = {{std::nullopt, "2024-01-25T13:00:00"}, {"2024-01-26T11:00:00", "2024-01-26T13:00:00"}};
  Area badDate;  // the last period reads, the one before does not: one record
  // Periods are read from the last to the first, so the good one is already a record when the bad
  // date ends the reading.
  badDate.periods = {{"25 Jan 2024", "2024-01-25T13:00:00"}, {"2024-01-26T11:00:00", "2024-01-26T13:00:00"}};
  Area badLastDate;  // the last period does not read: nothing of the area
  // Here the bad date comes first in that backward order, so the good period before it is never
  // read.
  badLastDate.periods = {{"2024-01-25T11:00:00", "2024-01-25T13:00:00"}, {"2024-01-26T11:00:00", "tomorrow"}};
  const std::vector<Case> cases = {
      {"no codeId", noCode, 0},
      {"no merged area", noMergedArea, 0},
      {"no points", noPoints, 0},
      {"fewer longitudes", fewerLongitudes, 0},
      {"more longitudes", moreLongitudes, 1},
      {"no lower limit", noLower, 1},
      {"start only", startOnly, 1},
      {"gap then period", gapThenPeriod, 1},
      {"bad date", badDate, 1},
      {"bad last date", badLastDate, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Area good;
    good.code = "OK";
    // A good area after the one under test is still read.
    const auto tfrs = TfrCache::readDetail(detailXml({c.area, good}), "d", 0);
    ASSERT_EQ(tfrs.size(), c.records + 1);
    // An area that is left out uses up no counter. After one record the good area is d@OK1, after
    // none it is d@OK0.
    EXPECT_EQ(tfrs.back().station, "d@OK" + std::to_string(c.records));
  }
  EXPECT_EQ(TfrCache::readDetail(detailXml({noLower}), "d", 0).at(0).lowerAltitude, Tfr::kCheckNotams);
  EXPECT_EQ(TfrCache::readDetail(detailXml({startOnly}), "d", 0).at(0).msEffective, utc(2000, 1, 1, 0));
  // The one record left is the period of the 26th, which shows that the reading began at the end
  // of the list.
  EXPECT_EQ(TfrCache::readDetail(detailXml({badDate}), "d", 0).at(0).msEffective, utc(2024, 1, 26, 11));
}

TEST(TfrDetailTest, MalformedAndHostilePages) {
  Area a;
  const std::string good = detailXml({a});
  // A document that declares its own entities: none is expanded, none is fetched.
  const std::string laughs =
      "<!DOCTYPE XNOTAMUpdate [\n<!ENTITY l0 \"lol\">\n"
      "<!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">\n"
      "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">\n"
      "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">\n"
      "<!ENTITY l4 \"&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;\">\n"
      "<!ENTITY l5 \"&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;\">\n"
      "<!ENTITY l6 \"&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;\">\n"
      "<!ENTITY l7 \"&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;\">\n"
      "<!ENTITY l8 \"&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;\">\n"
      "<!ENTITY l9 \"&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;\">\n]>\n";
  // Each entity holds ten of the one before, so l9 would grow to a thousand million copies of lol,
  // about 3 GB. Unexpanded, the code is just Z.
  Area laughing;
  laughing.code = "Z&l9;";
  Area passwd;
  // The entity x is declared in the case below as a local file; its text must not turn up in the
  // code.
  passwd.code = "Z&x;";
  Area plain;
  // The predefined &amp; and the character reference &#67;, which is C, are not declared by the
  // page and must still be resolved, giving A&BC.
  plain.code = "A&amp;B&#67;";
  std::string deep = "<?xml version=\"1.0\"?><a>";
  // The elements are opened and never closed, so the page is malformed as well as deep. It has to
  // be turned down without exhausting the stack.
  for (int i = 0; i < 100000; ++i) deep += "<TFRAreaGroup>";
  Area hugeCode;
  hugeCode.code = std::string(11 * 1000 * 1000, 'Z');
  Area manyPoints;
  manyPoints.points.assign(20000, {"38N", "077W"});

  struct Case {
    const char* what;
    std::string body;
    std::optional<std::string> station;  // none: nothing is read
    std::size_t points = 3;
    // Set where a parser may have a limit of its own on expansion or text size. If the page is
    // read in spite of that, the result must still match the station and the point count.
    bool mayRefuse = false;  // refusing the whole page is as good
  };
  const std::vector<Case> cases = {
      {"good", good, "d@ZDC0"},
      {"html", "<html><body><h1>Not Found</h1><p>gone<br></body></html>", {}},
      {"cut short", good.substr(0, good.size() / 2), {}},
      {"empty", "", {}},
      {"nested entities", detailXml({laughing}, laughs), "d@Z0", 3, true},
      {"a file entity", detailXml({passwd}, "<!DOCTYPE XNOTAMUpdate [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"),
       "d@Z0"},
      {"character references", detailXml({plain}), "d@A&BC0"},
      {"deeply nested", deep, {}},
      {"a text of 11 MB", detailXml({hugeCode}), "d@" + *hugeCode.code + "0", 3, true},
      {"many points", detailXml({manyPoints}), "d@ZDC0", 20000},
      {"a latin-1 prolog", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + good.substr(good.find('\n')),
       "d@ZDC0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto tfrs = TfrCache::readDetail(c.body, "d", 0);
    // No station means the page must give nothing. With mayRefuse an empty result also passes,
    // while any other goes on to the full checks.
    if (!c.station || (c.mayRefuse && tfrs.empty())) {
      EXPECT_TRUE(tfrs.empty());
      continue;
    }
    ASSERT_EQ(tfrs.size(), 1u);
    EXPECT_EQ(tfrs[0].station, *c.station);
    EXPECT_EQ(tfrs[0].shape.size(), c.points);
  }
  // Bytes that are not UTF-8 raise an error, whereas malformed XML gives an empty list; download()
  // depends on the difference to tell a failed page from one without areas. The byte ff occurs
  // nowhere in UTF-8, and c3 needs a continuation byte, which 28 is not.
  EXPECT_THROW(TfrCache::readDetail(good + "\xff", "d", 0), TfrPageError);
  EXPECT_THROW(TfrCache::readDetail("<a>\xc3\x28</a>", "d", 0), TfrPageError);
}

TEST_F(TfrCacheTest, AnEntityNamingTheServiceIsNotFetched) {
  // The route exists, so a fetch would succeed and show up among the requests.
  server_.reply("/secret", 200, "SECRET");
  Area a;
  a.code = "Z&x;";
  const std::string prolog = "<!DOCTYPE XNOTAMUpdate [<!ENTITY x SYSTEM \"" + server_.url("/secret") + "\">]>\n";
  // The other way to name an address: the DOCTYPE itself points to an external DTD, with no entity
  // declared.
  const std::string dtd = "<!DOCTYPE XNOTAMUpdate SYSTEM \"" + server_.url("/dtd") + "\">\n";
  const auto tfrs = TfrCache::readDetail(detailXml({a}, prolog), "d", 0);
  ASSERT_EQ(tfrs.size(), 1u);
  EXPECT_EQ(tfrs[0].station, "d@Z0");
  EXPECT_EQ(TfrCache::readDetail(detailXml({Area{}}, dtd), "d", 0).size(), 1u);
  // Gives a request that was started in the background the chance to reach the server before the
  // list is checked.
  platform::testing::runPending();
  EXPECT_TRUE(server_.requests().empty());
}

TEST(TfrListPageTest, LinksAsThePageHasThem) {
  struct Case {
    const char* what;
    std::string page;
    std::vector<std::string> links;
  };
  // A link is save_pages/detail_, digits, an underscore, digits, any one character except a line
  // break, and html. Both digit runs may be empty. In detail_1_23html the second run takes 23 and
  // then gives the 3 back to serve as that one character. A two-byte letter counts as one
  // character, and an attempt that fails must not swallow a link that starts inside it.
  const std::vector<Case> cases = {
      {"each once, in order",
       "<a href=\"../save_pages/detail_4_2.html\">x</a> save_pages/detail_4_1.html save_pages/detail_4_2.html",
       {"save_pages/detail_4_2.html", "save_pages/detail_4_1.html"}},
      {"empty digit runs", "save_pages/detail__.html", {"save_pages/detail__.html"}},
      {"any character before html", "save_pages/detail_1_2xhtml save_pages/detail_1_2?html",
       {"save_pages/detail_1_2xhtml", "save_pages/detail_1_2?html"}},
      {"a digit given back", "save_pages/detail_1_23html", {"save_pages/detail_1_23html"}},
      {"a character of two bytes", "save_pages/detail_1_2\xc3\xa9html", {"save_pages/detail_1_2\xc3\xa9html"}},
      {"no line break", "save_pages/detail_1_2\nhtml save_pages/detail_1_2\r\nhtml", {}},
      {"no second run", "save_pages/detail_12.html", {}},
      {"letters in a run", "save_pages/detail_1a_2.html save_pages/detail_1_2a.html", {}},
      {"cut at the end", "save_pages/detail_1_2.htm", {}},
      {"a start inside a link", "save_pages/detail_save_pages/detail_3_4.html", {"save_pages/detail_3_4.html"}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TfrCache::readListPage(c.page), c.links);
  }
  // A large page of near misses reads in one pass.
  std::string big;
  // Each piece lacks the final l of html, so about 6.4 MB of text is tried and turned down before
  // the one real link. A search that went back over earlier text would show here as a very slow
  // test.
  for (int i = 0; i < 200000; ++i) big += "save_pages/detail_1_2345678.htm ";
  big += "save_pages/detail_9_9.html";
  EXPECT_EQ(TfrCache::readListPage(big), std::vector<std::string>{"save_pages/detail_9_9.html"});
  // The last two bytes are the start of a three-byte character. The page is refused whole,
  // although the link before them is complete.
  EXPECT_THROW(TfrCache::readListPage("save_pages/detail_1_2.html \xe2\x82"), TfrPageError);

  EXPECT_EQ(TfrCache::detailAddress("https://h", "save_pages/detail_1_2.html"), "https://h/save_pages/detail_1_2.xml");
  // Only a link that ends in .html has its ending replaced. In 2xhtml there is no dot before html,
  // so the address is left as it is.
  EXPECT_EQ(TfrCache::detailAddress("https://h", "save_pages/detail_1_2xhtml"), "https://h/save_pages/detail_1_2xhtml");
}

TEST(TfrRowTest, RowsNeedEveryColumn) {
  // The number fields all get different values, so two columns that were swapped would show in the
  // comparison.
  Tfr t;
  t.station = "k";
  t.expiresMs = 5;
  t.shape = {{38.5, -77}, {39, -77.25}};
  t.upperAltitude = "18000";
  t.lowerAltitude = "SFC";
  t.msEffective = 10;
  t.msExpires = 20;
  t.labelCoordinate = 1;
  const auto row = t.toMap();
  // The outline is stored as JSON text, latitude first, with whole degrees written as -77.0 so
  // that they stay floating-point numbers.
  EXPECT_EQ(std::get<std::string>(row.at("coordinates")), "[[38.5,-77.0],[39.0,-77.25]]");
  const auto back = Tfr::fromMap(row);
  EXPECT_EQ(back->toMap(), row);
  for (const char* column : {"station", "utcMs", "coordinates", "upperAltitude", "lowerAltitude", "msEffective",
                             "msExpires", "labelCoordinate"}) {
    SCOPED_TRACE(column);
    auto missing = row;
    missing.erase(column);
    EXPECT_ANY_THROW(Tfr::fromMap(missing));
    auto wrongKind = row;
    // The columns hold text or whole numbers, so a floating-point value is the wrong kind for each
    // of them.
    wrongKind[column] = 1.5;
    EXPECT_ANY_THROW(Tfr::fromMap(wrongKind));
  }
}

TEST_F(TfrCacheTest, AFailingServiceIsLoggedAndTheCacheKept) {
  // A good download comes first, so that each failure below has something to lose.
  serveOneArea();
  auto& cache = make();
  runTask(cache.download());
  const auto before = all<Tfr>(cache);
  ASSERT_EQ(before.size(), 1u);
  const std::string key = before[0]->station;

  struct Case {
    const char* what;
    // Changes the service for one case. The changes build up from case to case, and the one that
    // replaces base_ comes last because nothing puts the address back.
    std::function<void()> arrange;
    GLogLevelFlags level;
    const char* logged;
  };
  Area other;
  // This code belongs to the details that fail. A record with it in the cache or the database
  // would mean that a broken page had been stored in part.
  other.code = "NEW";
  const std::vector<Case> cases = {
      {"a detail that breaks off",
       [&] {
         // The failing detail is linked before the good one, and the whole download has to be
         // given up, not just that one page.
         server_.reply(kListPath, 200, listPage({"save_pages/detail_5_1.html", "save_pages/detail_4_1111.html"}));
         server_.breakOff("/save_pages/detail_5_1.xml", detailXml({other}), 40);
       },
       G_LOG_LEVEL_WARNING, "could not be fetched"},
      {"a detail that is not UTF-8",
       [&] {
         server_.reply(kListPath, 200, listPage({"save_pages/detail_5_1.html"}));
         server_.reply("/save_pages/detail_5_1.xml", 200, detailXml({other}) + "\xfe");
       },
       G_LOG_LEVEL_WARNING, "is not UTF-8"},
      {"a list page that is not UTF-8",
       [&] { server_.reply(kListPath, 200, listPage({"save_pages/detail_5_1.html"}) + "\xfe"); },
       G_LOG_LEVEL_WARNING, "list page is not UTF-8"},
      {"an error page for the list", [&] { server_.reply(kListPath, 503, "<html>Service Unavailable</html>"); },
       G_LOG_LEVEL_INFO, "hold no restrictions"},
      {"no service", [&] { base_ = "http://127.0.0.1:1"; }, G_LOG_LEVEL_INFO, "list page was not downloaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    // Made anew for each case and before the download, so that a message from an earlier case
    // cannot satisfy the count.
    const platform::testing::LogCapture log;
    const auto counter = cache.changeCounter.value();
    runTask(cache.download(), 30s);
    EXPECT_GE(log.count(c.level, c.logged), 1u);
    EXPECT_FALSE(cache.isDownloading());
    // At the info level the download ends normally with nothing to store and the cache is
    // reloaded, which raises the counter. At the warning level it stops early and the counter
    // stays.
    EXPECT_EQ(cache.changeCounter.value() > counter, c.level == G_LOG_LEVEL_INFO);  // reloaded unless it failed
    // The database is asked directly as well, since the records in memory could be intact while
    // the stored rows were already gone.
    const auto rows = runTask(db_->getAllTfr());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(rows[0].at("station")), key);
    const auto now = all<Tfr>(cache);
    ASSERT_EQ(now.size(), 1u);
    // Comparing the rows covers the outline, limits and times, and also the expiry time: a failed
    // download must not make the old records look newer.
    EXPECT_EQ(now[0]->toMap(), before[0]->toMap());
  }
}

}  // namespace
}  // namespace brenmoor

// The NOTAM cache against a loopback search service answering with hand-written pages, over a real
// weather database file and the test navigation database: the report text of a page, the form that
// is sent, and what is (and is not) stored for an answer that is not a report.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "brenmoor/weather/notam_cache.h"
#include "platform/async/testing/run_loop.h"
#include "platform/http/http_client.h"
#include "platform/http/testing/test_server.h"
#include "platform/time/clock.h"
#include "tests/brenmoor/destination/navdb_fixture.h"
#include "tests/brenmoor/weather/weather_fixture.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::http::FormFields;
using platform::http::testing::decodeFormBody;
using platform::http::testing::TestServer;
using platform::testing::runTask;

constexpr const char* kSearchPath = "/dinsQueryWeb/latLongRadiusSearchMapAction.do";

// The first table's cell comes before the marker and has the ordinary cell class, so a reader that
// starts at the first cell would put "Location search" in the report. Callers' rows go into the
// second table.
std::string page(const std::string& cells) {
  return "<html><head><title>Search Results</title>"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"></head><body>"
         "<table><tr><td class=\"textBlack12\">Location search</td></tr></table>\n<table>" +
         cells + "</table></body></html>";
}

// One row of one cell; `cls` is the cell's class.
std::string cell(const std::string& text, const std::string& cls = "textBlack12") {
  // The text goes in unescaped, so callers can pass tags such as `<pre>` or `<a>` and entities
  // such as `&nbsp;` as part of the markup.
  return "<tr><td class=\"" + cls + "\">" + text + "</td></tr>\n";
}

const std::string kMarker = "Data Current as of: Sat, 25 Jan 2024 08:58:00 GMT";

// Two airports' sections, with everything the report skips: an empty cell, links back to the top,
// the surrounding-airports heading, a cell after the end. The page says UTF-8 of itself but is
// ISO-8859-1 (the 0xB0 degree sign).
std::string foundPage() {
  // The cells also vary in form: one NOTAM sits inside a `<pre>`, the next has blanks around it
  // and a CR LF in its middle. The last cell follows "End of Report" and must not reach the
  // report.
  return page(cell(kMarker) + cell("KBOS  BOSTON/GENERAL EDWARD LAWRENCE LOGAN INTL", "textBlack12Bu") +
              cell("<pre>!BOS 01/041 BOS RWY 04R/22L CLSD 2401251400-2401252200</pre>") +
              cell("  !BOS 01/052 BOS NAV ILS RWY 33L\r\nGP U/S 2401250900-2401261800  ") + cell("&nbsp;") +
              cell("<a href=\"#top\">Back to Top</a>") + cell("Surrounding Airports", "textBlack12Bu") +
              cell("KOWD  NORWOOD MEMORIAL", "textBlack12Bu") +
              cell("!OWD 01/003 OWD OBST TWR 090\xB0 2NM LGT U/S") + cell("End of Report") +
              cell("!OWD 01/004 after the end"));
}

// The layout a page must turn into: the marker and a blank line, headings set between asterisks,
// then one NOTAM per paragraph. Outer blanks are trimmed, but the CR and the LF inside a NOTAM
// each become a space, which is why "33L  GP" has two. The single byte 0xB0 comes out as the UTF-8
// pair 0xC2 0xB0.
const std::string kFoundReport = kMarker + "\n\n" + " **** KBOS  BOSTON/GENERAL EDWARD LAWRENCE LOGAN INTL ****\n\n" +
                                 "!BOS 01/041 BOS RWY 04R/22L CLSD 2401251400-2401252200\n\n" +
                                 "!BOS 01/052 BOS NAV ILS RWY 33L  GP U/S 2401250900-2401261800\n\n" +
                                 " **** KOWD  NORWOOD MEMORIAL ****\n\n" + "!OWD 01/003 OWD OBST TWR 090\xC2\xB0 2NM LGT U/S\n\n";

std::string noneFoundPage() {
  // The "No active NOTAMs" cell is left out of the expected report, so an airport without NOTAMs
  // still yields a report, one that ends after its heading.
  return page(cell(kMarker) + cell("KOWD  NORWOOD MEMORIAL", "textBlack12Bu") +
              cell("No active NOTAMs for this airport") + cell("End of Report"));
}

const std::string kNoneFoundReport = kMarker + "\n\n **** KOWD  NORWOOD MEMORIAL ****\n\n";

// The service's own error page: no report at all.
const std::string kErrorPage =
    "<html><body><table><tr><td>An error has occurred.</td></tr><tr><td>Please try again later.</td></tr>"
    "</table></body></html>";

TEST(NotamPage, ReadsTheReportBetweenItsMarkers) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> report;
  };
  // A report depends on the marker standing in a table cell; without that the answer is nullopt,
  // not an empty string. The end marker is optional. A heading needs exactly the class
  // textBlack12Bu: with "textBlack12Bu wide" the cell is read as a plain NOTAM and gets no
  // asterisks.
  const Case cases[] = {
      {"two sections", foundPage(), kFoundReport},
      {"the cells of the report's own example",
       page(cell(kMarker) + cell("KBED  LAURENCE G HANSCOM FLD", "textBlack12Bu") + cell("!BED 01/001 A") +
            cell("!BED 01/002 B") + cell("Back to Top") + cell("End of Report")),
       kMarker + "\n\n **** KBED  LAURENCE G HANSCOM FLD ****\n\n!BED 01/001 A\n\n!BED 01/002 B\n\n"},
      {"none found", noneFoundPage(), kNoneFoundReport},
      {"a heading class that is only like the heading's is a NOTAM",
       page(cell(kMarker) + cell("X", "textBlack12Bu wide") + cell("End of Report")), kMarker + "\n\nX\n\n"},
      {"no end: everything after the marker", page(cell(kMarker) + cell("!BOS 01/041 A")),
       kMarker + "\n\n!BOS 01/041 A\n\n"},
      {"broken markup is read as far as it goes",
       "<html><body><table><tr><td>" + kMarker + "<tr><td class=textBlack12Bu>KBOS<td><b>!BOS 01/041 <i>RWY</b> CLSD" +
           "<tr><td>End of Report",
       kMarker + "\n\n **** KBOS ****\n\n!BOS 01/041 RWY CLSD\n\n"},
      {"a page that names another character set is still ISO-8859-1",
       "<html><head><meta charset=\"UTF-16\"></head><body><table><tr><td>" + kMarker +
           "</td></tr><tr><td>090\xB0</td></tr></table></body></html>",
       kMarker + "\n\n090\xC2\xB0\n\n"},
      {"an error page", kErrorPage, std::nullopt},
      {"the marker only in text outside a cell", "<html><body><p>" + kMarker + "</p></body></html>", std::nullopt},
      {"an empty answer", "", std::nullopt},
      {"bytes that are not a page", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xff\xfe", 12),
       std::nullopt},
  };
  // readPage is static and works on the body alone, so these cases need neither the server nor the
  // database.
  for (const auto& c : cases) {
    EXPECT_EQ(NotamCache::readPage(c.body), c.report) << c.name;
  }
}

TEST(NotamPage, EntitiesOfThePageAreNeitherLoadedNorExpanded) {
  // The process id in the name keeps test processes running side by side from sharing or deleting
  // one another's file.
  const fs::path secret = fs::temp_directory_path() / ("notam-secret-" + std::to_string(::getpid()));
  {
    // The inner block closes the stream, so the text is on disk before the page that refers to it
    // is read.
    std::ofstream out(secret);
    out << "SECRET-FILE-CONTENT";
  }
  // Each entity from l1 on stands for ten of the one before. Fully expanded, l9 would be ten to
  // the ninth copies of "lol", about 3 GB of text from a declaration of a few hundred bytes.
  std::string laughs = "<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  // The declarations sit in the document type ahead of an otherwise ordinary page, and the NOTAM
  // cell refers to the file entity, the web entity and l9. The same cell holds `&amp;` and `&lt;`,
  // which must still be decoded.
  const std::string body = "<!DOCTYPE html [<!ENTITY file SYSTEM \"file://" + secret.string() +
                           "\"><!ENTITY web SYSTEM \"http://127.0.0.1:9/x\">" + laughs + "]>" +
                           page(cell(kMarker) + cell("!X 01/001 [&file;] [&web;] [&l9;] &amp; &lt;ok&gt;") +
                                cell("End of Report"));
  const auto report = NotamCache::readPage(body);
  // Removed before the first ASSERT, which would leave the test on failure and the file behind.
  fs::remove(secret);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->find("SECRET"), std::string::npos) << *report;
  EXPECT_EQ(report->find("lollol"), std::string::npos) << "the nested entities stay unexpanded";
  // The size limit also catches an expansion whose text does not contain "lollol" side by side.
  EXPECT_LT(report->size(), 1000u);
  EXPECT_NE(report->find("& <ok>"), std::string::npos) << "the page's own character references still read";
}

TEST(NotamPage, SearchFormHoldsDegreesMinutesAndHemispheres) {
  // Minutes are cut off, not rounded: 0.9461 of a degree is 56.77 minutes and gives "56", 0.1772
  // is 10.63 and gives "10". The sign moves into the hemisphere letter, and latitude degrees are
  // padded to three digits just like longitude.
  const FormFields form = NotamCache::searchForm({-33.9461, 151.1772});  // 33 56 46 S, 151 10 37 E
  const FormFields expected = {
      {"geoLatDegree", "033"}, {"geoLatMinute", "56"},       {"geoLatNorthSouth", "S"},
      {"geoLongDegree", "151"}, {"geoLongMinute", "10"},     {"geoLongEastWest", "E"},
      {"reportType", "Raw"},   {"geoLatLongRadius", "20"},  {"actionType", "latLongSearch"},
      {"submit", "View+NOTAMs"},
  };
  EXPECT_EQ(form, expected);
}

class NotamCacheTest : public test::WeatherCacheFixture {
 protected:
  NotamCacheTest() : WeatherCacheFixture(Service::Notam) {}

  void TearDown() override {
    // The cache works through pointers to the fixture's database, HTTP client and clock. Left to
    // the member destructors, it would still be alive while the base class tears down.
    cache_.reset();
    WeatherCacheFixture::TearDown();
  }

  // A fresh cache in place of the one before, its table read.
  NotamCache& make() {
    // Assigning destroys the previous cache, so a reference from an earlier make() must not be
    // used after this. The database stays, which lets a test imitate a restart of the program.
    cache_ = open(WeatherCacheType::notam);
    return static_cast<NotamCache&>(*cache_);
  }

  std::shared_ptr<const Notam> getSync(const std::string& airport) {
    // Runs the loop until the task is done, so a search that getSync waits for has finished when
    // this returns.
    return runTask(static_cast<NotamCache&>(*cache_).getSync(airport));
  }

  // Reads the rows straight from the database, past whatever records the cache holds in memory.
  data::Rows table() { return runTask(db_->getAllNotams()); }

  // KBOS, 42.3629444 N 71.0063889 W, as the form sends it.
  static FormFields bostonForm() {
    // 0.3629444 of a degree is 21.78 minutes and 0.0063889 is 0.38, which gives "21" and "00" once
    // the fractions are cut off.
    return {{"geoLatDegree", "042"},  {"geoLatMinute", "21"},     {"geoLatNorthSouth", "N"},
            {"geoLongDegree", "071"}, {"geoLongMinute", "00"},    {"geoLongEastWest", "W"},
            {"reportType", "Raw"},    {"geoLatLongRadius", "20"}, {"actionType", "latLongSearch"},
            {"submit", "View+NOTAMs"}};
  }

  // An extra airport whose identifier looks like form fields. It shares the position of KBOS, so a
  // search for it must send exactly bostonForm().
  testing::TempNavDb navDb_{
      "INSERT INTO airports VALUES ('K&reportType=Full&geoLatLongRadius=500', 'ODD', 'AIRPORT', 42.3629444, "
      "-71.0063889, '0', 'D90', '', '', 'ODD', 'MA');"};
  std::unique_ptr<WeatherCache> cache_;
};

TEST_F(NotamCacheTest, SearchesPostTheFormAndStoreTheReport) {
  server_.reply(kSearchPath, 200, foundPage(), {{"Content-Type", "text/html"}});
  auto& cache = make();
  const auto notam = getSync("KBOS");
  ASSERT_TRUE(notam);
  EXPECT_EQ(notam->station, "KBOS");
  EXPECT_EQ(notam->raw, kFoundReport);
  // The test clock moves only when told to, so the expiry can be compared exactly.
  EXPECT_EQ(notam->expiresMs, clock_.nowMs() + NotamCache::kLifetimeMs);

  const auto requests = server_.requestsTo(kSearchPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_NE(requests[0].header("Content-Type").find("application/x-www-form-urlencoded"), std::string::npos);
  EXPECT_EQ(decodeFormBody(requests[0].body), bostonForm());
  // Checked on the raw body as well, because the plus is part of the value: it has to travel as
  // %2B, since a bare plus in a form body means a space.
  EXPECT_NE(requests[0].body.find("submit=View%2BNOTAMs"), std::string::npos) << requests[0].body;

  // Held: read again without a search, and stored for the next start.
  EXPECT_EQ(getSync("KBOS"), notam);
  EXPECT_EQ(server_.requestsTo(kSearchPath).size(), 1u);
  const auto rows = table();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Notam::fromMap(rows[0])->raw, kFoundReport);
  // Taken before make(), which destroys the cache that `cache` refers to.
  const auto counter = cache.changeCounter.value();
  make();
  // The new cache starts without records in memory, so with the request count still at one the
  // report can only come from the stored row.
  EXPECT_EQ(getSync("KBOS")->raw, kFoundReport);
  EXPECT_EQ(server_.requestsTo(kSearchPath).size(), 1u);
  EXPECT_GE(counter, 2);
}

TEST_F(NotamCacheTest, AnAirportWithoutNotamsGetsARecordOfItsHeadingsOnly) {
  server_.reply(kSearchPath, 200, noneFoundPage());
  make();
  const auto notam = getSync("KOWD");
  ASSERT_TRUE(notam);
  EXPECT_EQ(notam->raw, kNoneFoundReport);
}

TEST_F(NotamCacheTest, ATypedIdentifierNeverChangesTheForm) {
  server_.reply(kSearchPath, 200, noneFoundPage());
  make();
  const std::string odd = "K&reportType=Full&geoLatLongRadius=500";
  ASSERT_TRUE(getSync(odd));
  const auto requests = server_.requestsTo(kSearchPath);
  ASSERT_EQ(requests.size(), 1u);
  // The form is built from the airport's coordinates, so the "&" and "=" in the identifier have no
  // way into it. The record is still kept under the identifier as typed.
  EXPECT_EQ(decodeFormBody(requests[0].body), bostonForm());
  EXPECT_EQ(requests[0].query, "");
  EXPECT_EQ(getSync(odd)->station, odd);
}

TEST_F(NotamCacheTest, AFailedSearchStoresNothing) {
  struct Case {
    const char* name;
    int status;
    std::string body;
  };
  // The first two bodies hold a full report, so the status alone must rule them out. The last two
  // come with status 200, so there the missing marker has to.
  const Case cases[] = {
      {"an error status with a report in its body", 500, foundPage()},
      {"a not-found status", 404, foundPage()},
      {"the service's error page", 200, kErrorPage},
      {"an empty answer", 200, ""},
  };
  for (const auto& c : cases) {
    server_.reply(kSearchPath, c.status, c.body);
    // Clears the requests of the case before, so that the count of one below holds for each case.
    // The table stays empty from case to case for the same reason the test passes: nothing is
    // stored.
    server_.clearRequests();
    auto& cache = make();
    const auto counter = cache.changeCounter.value();
    EXPECT_FALSE(getSync("KBOS")) << c.name;
    EXPECT_EQ(server_.requestsTo(kSearchPath).size(), 1u) << c.name;
    EXPECT_TRUE(table().empty()) << c.name;
    EXPECT_EQ(cache.changeCounter.value(), counter + 1) << c.name << ": the table is read again";
  }
}

TEST_F(NotamCacheTest, AFailedSearchKeepsTheOlderRecord) {
  server_.reply(kSearchPath, 200, foundPage());
  auto& cache = make();
  ASSERT_TRUE(getSync("KBOS"));
  // One second past the lifetime, so the stored record counts as expired.
  clock_.advanceMs(NotamCache::kLifetimeMs + 1000);
  // The body holds the marker in a cell, which readPage would accept as a report. Only the 503
  // status keeps it from replacing the good record.
  server_.reply(kSearchPath, 503, "<html><body><table><tr><td>" + kMarker + "</td></tr></table></body></html>");
  // The expired record comes back at once while a search runs in the background.
  const auto counter = cache.changeCounter.value();
  // The counter is read before this call, as the background search may raise it at any moment
  // after the call starts.
  const auto expired = getSync("KBOS");
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->raw, kFoundReport);
  // The counter rises after a failed search too, so it serves as the signal that the background
  // work is over.
  ASSERT_TRUE(platform::testing::runUntil([&] { return cache.changeCounter.value() > counter; }));
  EXPECT_EQ(server_.requestsTo(kSearchPath).size(), 2u);
  const auto kept = std::dynamic_pointer_cast<const Notam>(cache.getQuick("KBOS"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->raw, kFoundReport) << "the older record stays";
  EXPECT_EQ(kept->expiresMs, expired->expiresMs);

  // A minute later a good answer replaces it.
  clock_.advanceMs(WeatherCache::kRefreshThrottleMs);
  server_.reply(kSearchPath, 200, noneFoundPage());
  const auto again = cache.changeCounter.value();
  // This may still return the expired record, so only its presence is checked; the new text is
  // looked up once the counter has moved.
  ASSERT_TRUE(getSync("KBOS"));
  ASSERT_TRUE(platform::testing::runUntil([&] { return cache.changeCounter.value() > again; }));
  const auto fresh = std::dynamic_pointer_cast<const Notam>(cache.getQuick("KBOS"));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->raw, kNoneFoundReport);
  EXPECT_FALSE(fresh->isExpired(clock_.nowMs()));
}

TEST_F(NotamCacheTest, AnUnknownAirportAsksNothing) {
  // A good page stands ready, so an empty result can only mean that no search was made.
  server_.reply(kSearchPath, 200, foundPage());
  auto& cache = make();
  const auto counter = cache.changeCounter.value();
  EXPECT_FALSE(getSync("KXYZ"));
  EXPECT_FALSE(getSync(""));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(cache.changeCounter.value(), counter) << "nothing is reloaded";
}

TEST_F(NotamCacheTest, NoConnectionStoresNothing) {
  std::string closed;
  {
    // The server is destroyed at the end of this block while its address lives on in `closed`,
    // which leaves an address where nothing answers.
    TestServer gone;
    closed = gone.baseUrl();
  }
  // The services are put together by hand because the service address has to differ from the
  // fixture's own server.
  WeatherCache::Services s;
  s.database = db_.get();
  s.serviceUrl = [&](Service) { return closed; };
  s.http = &http_;
  s.clock = &clock_;
  cache_ = WeatherCache::make(WeatherCacheType::notam, s);
  // Waits for the first read of the table, so that the lookup does not run into a load still under
  // way.
  runTask(cache_->loaded());
  EXPECT_FALSE(getSync("KBOS"));
  EXPECT_TRUE(table().empty());
}

}  // namespace
}  // namespace brenmoor

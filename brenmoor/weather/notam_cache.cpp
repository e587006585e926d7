/*
 * Turns an airport identifier into a stored NOTAM record. A search looks up the airport's
 * position, posts it to the service as a form, reads the page that comes back and writes one row
 * to the database. The row reaches readers only through the table reload that ends the search, so
 * the storing step never hands its record back directly. After a wait, the alive token is checked
 * before the cache is used again, because the cache may have gone in the meantime.
 */
#include "brenmoor/weather/notam_cache.h"

#include <array>

#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/destination/destination.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"
#include "platform/text/xml_document.h"

namespace brenmoor {

namespace {

// The white space a cell's text is trimmed of: ASCII blanks and controls and the Unicode spaces
// (the no-break space of "&nbsp;" among them), all as UTF-8.
std::size_t blankAt(std::string_view s, std::size_t at) {
  // Gives the byte length of the blank that starts here, or 0, so that callers can step over a
  // whole character instead of a single byte.
  const unsigned char c = static_cast<unsigned char>(s[at]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  static constexpr std::array<std::string_view, 18> kSpaces = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE3\x80\x80"};
  static constexpr std::array<std::string_view, 2> kMore = {"\xE2\x81\x9F", "\xEF\xBB\xBF"};
  const std::string_view rest = s.substr(at);
  for (auto space : kSpaces) {
    if (rest.starts_with(space)) return space.size();
  }
  for (auto space : kMore) {
    if (rest.starts_with(space)) return space.size();
  }
  return 0;
}

// Accepts a blank only if it ends exactly at `end`. A text ending in "à" (bytes C3 A0) therefore
// stays whole: neither A0 alone nor the pair is a blank, although A0 also ends the no-break space.
std::size_t blankEndingAt(std::string_view s, std::size_t end) {
  // Every blank is one to three bytes long.
  for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
    if (blankAt(s, end - length) == length) return length;
  }
  return 0;
}

std::string trimmed(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const std::size_t n = blankAt(s, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = s.size();
  // Stopping at `begin` makes a text of nothing but blanks come out empty.
  while (end > begin) {
    const std::size_t n = blankEndingAt(s, end);
    if (n == 0) break;
    end -= n;
  }
  return std::string(s.substr(begin, end - begin));
}

// A cell's text: everything inside it, trimmed, line breaks made blanks.
std::string cellText(const platform::text::XmlElement& cell) {
  std::string text = trimmed(cell.text());
  // Each line break byte becomes its own blank, so "\r\n" inside a text leaves two.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

bool isHeading(const platform::text::XmlElement& cell) { return cell.attribute("class") == "textBlack12Bu"; }

}  // namespace

std::optional<std::string> NotamCache::readPage(std::string_view body) {
  std::optional<platform::text::XmlDocument> doc;
  try {
    // The answer is ISO-8859-1 whatever the page says of itself.
    doc.emplace(platform::text::XmlDocument::parseHtml(platform::text::latin1ToUtf8(body)));
  } catch (const platform::text::XmlError& e) {
    platform::log::debug(std::string("NOTAM: the answer is not a page: ") + e.what());
    return std::nullopt;
  }
  std::string result;
  bool started = false;
  // Every table cell of the page, in document order (cells inside cells too).
  for (const auto& cell : doc->elements("td")) {
    const std::string text = cellText(cell);
    // The marker cell is not skipped: it falls through to the appends below, and its own text
    // opens the report.
    if (text.starts_with(kReportMarker)) started = true;
    // This test must come before the one for the end. An outer layout cell that wraps the whole
    // report also contains the end text, and would otherwise stop the loop before the report
    // began.
    if (!started) continue;
    if (text.find("End of Report") != std::string::npos) break;
    if (text.empty() || text.starts_with("No active NOTAMs") || text.starts_with("Surrounding Airports") ||
        text.find("Back to Top") != std::string::npos) {
      continue;
    }
    // A heading cell "ABC" becomes " **** ABC ****", which sets it apart from the NOTAM texts
    // around it.
    if (isHeading(cell)) {
      result += " **** " + text + " ****\n\n";
    } else {
      result += text + "\n\n";
    }
  }
  // Without the marker the page is no report at all, which parse must be able to tell from a
  // report that lists nothing.
  if (!started) return std::nullopt;
  return result;
}

platform::http::FormFields NotamCache::searchForm(const Coordinate& position) {
  // "DDDMMSSH,DDDMMSSH"
  const std::string t = Destination::toSexagesimal(position);
  // The fixed offsets below hold only for this length. The empty form is how askService learns
  // that the position cannot be used.
  if (t.size() != Destination::kSexagesimalLength) return {};
  // "0422130N,0710023W" gives 042, 21, N and 071, 00, W. The comma at index 8 puts the longitude's
  // parts nine places after the latitude's.
  return {
      {"geoLatDegree", t.substr(0, 3)},  {"geoLatMinute", t.substr(3, 2)},  {"geoLatNorthSouth", t.substr(7, 1)},
      {"geoLongDegree", t.substr(9, 3)}, {"geoLongMinute", t.substr(12, 2)}, {"geoLongEastWest", t.substr(16, 1)},
      {"reportType", "Raw"},             {"geoLatLongRadius", "20"},          {"actionType", "latLongSearch"},
      {"submit", "View+NOTAMs"},
  };
}

WeatherCache::RecordPtr NotamCache::fromRow(const data::Row& row) const { return Notam::fromMap(row); }

platform::Task<void> NotamCache::download(std::string airport) { return search(std::move(airport)); }

platform::Task<void> NotamCache::search(std::string airport) {
  auto alive = aliveWatch();
  std::shared_ptr<AirportDestination> found;
  try {
    auto finding = data::MainDatabaseHelper::instance().findAirport(airport);
    found = co_await finding;
  } catch (const std::exception&) {
    platform::log::exception("NOTAM: looking up " + airport, std::current_exception());
  }
  // A lookup that threw leaves `found` empty as well, so from here on it ends like an unknown
  // airport.
  if (!alive) co_return;
  if (!found) {
    platform::log::debug("NOTAM: " + airport + " is not an airport of the database; nothing is asked");
    co_return;
  }
  try {
    auto asking = askService(airport, found->coordinate);
    co_await asking;
  } catch (const std::exception&) {
    if (!alive) co_return;
    platform::log::exception("NOTAM: the search for " + airport + " failed; nothing is stored",
                             std::current_exception(), true);
  }
  // Reached whether or not the service gave a usable answer, since askService returns normally
  // after an error status. The reload then simply reads what the database holds.
  if (!alive) co_return;
  try {
    auto reloading = initialize();
    co_await reloading;
  } catch (const std::exception&) {
    if (!alive) co_return;
    platform::log::exception("NOTAM: reloading the table", std::current_exception(), true);
  }
}

platform::Task<void> NotamCache::askService(std::string airport, Coordinate position) {
  auto alive = aliveWatch();
  // Only the first configured source is used.
  if (urls().empty()) co_return;
  const Source& source = urls().front();
  const std::string base = serviceUrl(source.service);
  if (base.empty()) {
    platform::log::info("NOTAM: no host is set for the search service");
    co_return;
  }
  const auto form = searchForm(position);
  if (form.empty()) {
    platform::log::warning("NOTAM: " + airport + " has no usable position");
    co_return;
  }
  const std::string url = base + source.path;
  auto posting = http().postForm(url, form);
  platform::http::Response response = co_await posting;
  if (!alive) co_return;
  // A request that brought no answer is described by its error text; an answer with an error
  // status is handled separately below. Neither gets as far as parse, so the stored row is left
  // alone.
  if (!response.ok()) {
    platform::log::warning("NOTAM: " + url + " failed: " + response.errorText);
    co_return;
  }
  if (!response.isSuccess()) {
    platform::log::warning("NOTAM: the search for " + airport + " answered " +
                           platform::text::intToText(response.status) + "; nothing is stored");
    co_return;
  }
  std::vector<std::string> bodies;
  bodies.push_back(std::move(response.body));
  auto parsing = parse(std::move(bodies), airport);
  co_await parsing;
}

platform::Task<void> NotamCache::parse(std::vector<std::string> bodies, std::string airport) {
  if (bodies.empty()) {
    platform::log::info("NOTAM: nothing was downloaded");
    co_return;
  }
  // Returning before addNotam is what keeps an older record in place when the page is not a
  // report.
  const auto report = readPage(bodies.front());
  if (!report) {
    platform::log::warning("NOTAM: the answer for " + airport + " is not a NOTAM report; nothing is stored");
    co_return;
  }
  // The lifetime runs from the moment the answer is read, not from the time printed in the report:
  // one read at 12:00 expires at 12:10.
  const Notam record(airport, clock().nowMs() + kLifetimeMs, *report);
  auto storing = database().addNotam(record.toMap());
  const std::int64_t id = co_await storing;
  // A negative id means that the row was not stored; this is logged, not thrown.
  if (id < 0) platform::log::warning("NOTAM: the record of " + airport + " could not be stored");
}

platform::Task<std::shared_ptr<const Notam>> NotamCache::getSync(std::string airport) {
  auto alive = aliveWatch();
  RecordPtr record = get(airport);
  if (!record) {
    auto searching = download(airport);
    co_await searching;
    if (!alive) co_return nullptr;
    // download has finished its reload by now, so a second look can find the new record. If it
    // finds none, the cast below passes the null on.
    record = get(airport);
  }
  co_return std::dynamic_pointer_cast<const Notam>(record);
}

}  // namespace brenmoor

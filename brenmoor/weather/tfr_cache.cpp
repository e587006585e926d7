/*
 * Collects flight restrictions in two steps: the list page gives links, and the XML behind them
 * gives the records. parse drives this: readListPage finds the links, detailAddress turns them
 * into XML addresses, and readDetail makes records of the fetched bodies. Records gather in memory
 * and are stored in one call after the last detail, so an exception on the way leaves the table
 * untouched. The helpers return an empty optional for text that does not read, and readDetail
 * decides whether that costs an area or the rest of its periods.
 */
#include "brenmoor/weather/tfr_cache.h"

#include <optional>
#include <set>
#include <utility>

#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"
#include "platform/text/xml_document.h"
#include "platform/time/date_time.h"

namespace brenmoor {

namespace {

using platform::text::XmlElement;

constexpr std::string_view kLinkStart = "save_pages/detail_";
constexpr std::string_view kLinkEnd = "html";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes of the UTF-8 character that starts with `lead` (the page is known to be valid).
std::size_t characterLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// The length of a link that starts at `at`: "save_pages/detail_", digits, "_", digits, any one
// character but a line break, "html". The second run of digits gives back digits from its end until
// "html" follows, so "detail_1_23html" is a link with "3" as that character.
std::optional<std::size_t> linkAt(std::string_view page, std::size_t at) {
  // The caller has found kLinkStart at `at`, so it is not compared again. Either run of digits may
  // be empty.
  std::size_t p = at + kLinkStart.size();
  while (p < page.size() && isDigit(page[p])) ++p;
  if (p >= page.size() || page[p] != '_') return std::nullopt;
  const std::size_t digitsFrom = ++p;
  while (p < page.size() && isDigit(page[p])) ++p;
  // For "detail_4_1234.html" p stops at the dot, "html" follows it and the first try succeeds. The
  // end test comes before the step down, so the unsigned index does not pass digitsFrom.
  for (std::size_t any = p;; --any) {
    if (any < page.size() && page[any] != '\n' && page[any] != '\r') {
      // A character of several bytes is stepped over whole. As the page is valid UTF-8, `after` is
      // at most page.size(), which substr needs in order not to throw.
      const std::size_t after = any + characterLength(static_cast<unsigned char>(page[any]));
      if (page.substr(after, kLinkEnd.size()) == kLinkEnd) return after + kLinkEnd.size() - at;
    }
    if (any == digitsFrom) return std::nullopt;
  }
}

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// "38.5N" is 38.5 and "38.5S" is -38.5 (every hemisphere letter goes; the negative one puts a minus
// in front); a text without a letter reads as it stands.
std::optional<double> readDegrees(std::string_view text, char positive, char negative) {
  std::string number(trimmed(text));
  const auto dropAll = [&](char c) { std::erase(number, c); };
  // The letter counts when it is the last character and a capital as given: with 'E' and 'W',
  // "98.25W" becomes "-98.25".
  if (!number.empty() && number.back() == positive) {
    dropAll(positive);
  } else if (!number.empty() && number.back() == negative) {
    dropAll(negative);
    number.insert(number.begin(), '-');
  }
  return platform::text::parseDouble(number);
}

std::string textOr(const std::optional<XmlElement>& element, const char* fallback) {
  return element ? element->text() : std::string(fallback);
}

// The schedule's periods as start and end texts, in page order. Reading stops at the first schedule
// group without both; a page without a whole period gives the open period.
std::vector<std::pair<std::string, std::string>> periodsOf(const XmlElement& group) {
  std::vector<std::pair<std::string, std::string>> periods;
  for (const XmlElement& schedule : group.descendants("ScheduleGroup")) {
    const auto start = schedule.firstDescendant("dateEffective");
    const auto end = schedule.firstDescendant("dateExpire");
    // Later groups are not looked at, even whole ones. If this is the first group, the open period
    // below is used.
    if (!start || !end) break;
    periods.emplace_back(start->text(), end->text());
  }
  // The result thus holds at least one period, and an area without a schedule still gets a record.
  if (periods.empty()) periods.emplace_back(TfrCache::kNoScheduleStart, TfrCache::kNoScheduleEnd);
  return periods;
}

std::optional<std::vector<Coordinate>> outlineOf(const XmlElement& area) {
  const auto latitudes = area.descendants("geoLat");
  const auto longitudes = area.descendants("geoLong");
  // Latitudes and longitudes are paired by index. Longitudes left over are ignored, but a latitude
  // without a partner makes the outline unreadable.
  if (longitudes.size() < latitudes.size()) return std::nullopt;
  std::vector<Coordinate> shape;
  shape.reserve(latitudes.size());
  for (std::size_t i = 0; i < latitudes.size(); ++i) {
    const auto latitude = readDegrees(latitudes[i].text(), 'N', 'S');
    const auto longitude = readDegrees(longitudes[i].text(), 'E', 'W');
    // One bad position gives up the whole outline, as leaving out a corner would change the area's
    // form. An area with no positions returns an empty shape instead, which readDetail treats
    // separately.
    if (!latitude || !longitude) return std::nullopt;
    shape.push_back({*latitude, *longitude});
  }
  return shape;
}

std::optional<std::int64_t> utcMs(std::string_view text) {
  const auto t = platform::parseIso8601(trimmed(text), false);
  if (!t) return std::nullopt;
  return t->ms();
}

}  // namespace

std::vector<std::string> TfrCache::readListPage(std::string_view page) {
  // Checked before the search because characterLength trusts the lead bytes.
  if (!platform::text::isValidUtf8(page)) throw TfrPageError("the TFR list page is not UTF-8");
  std::vector<std::string> links;
  std::set<std::string, std::less<>> seen;
  for (std::size_t at = page.find(kLinkStart); at != std::string_view::npos;) {
    if (const auto length = linkAt(page, at)) {
      const std::string_view link = page.substr(at, *length);
      // The set finds repeats, while the vector keeps the order of first appearance.
      if (seen.insert(std::string(link)).second) links.emplace_back(link);
      at = page.find(kLinkStart, at + *length);
    } else {
      at = page.find(kLinkStart, at + 1);
    }
  }
  return links;
}

std::string TfrCache::detailAddress(const std::string& base, const std::string& link) {
  std::string path = link;
  const std::string html = ".html";
  // The step of 4 is the length of ".xml", so the search resumes behind the replacement. A link
  // with another character than a dot before "html" stays as it is.
  for (auto at = path.find(html); at != std::string::npos; at = path.find(html, at + 4)) path.replace(at, html.size(), ".xml");
  return base + "/" + path;
}

std::vector<Tfr> TfrCache::readDetail(std::string_view body, const std::string& address, std::int64_t expiresMs) {
  if (!platform::text::isValidUtf8(body)) throw TfrPageError("the TFR detail " + address + " is not UTF-8");
  // Held in an optional so that the document is built inside the try block and is still there for
  // the loop below.
  std::optional<platform::text::XmlDocument> doc;
  try {
    doc.emplace(platform::text::XmlDocument::parse(body));
  } catch (const platform::text::XmlError&) {
    platform::log::exception("TFR detail " + address + " is left out", std::current_exception());
    return {};
  }
  std::vector<Tfr> out;
  // Counts over the whole detail and not per area, so two areas with the same code still get
  // different keys.
  std::int64_t counter = 0;
  for (const XmlElement& group : doc->elements("TFRAreaGroup")) {
    const std::string upper = textOr(group.firstDescendant("valDistVerUpper"), Tfr::kCheckNotams);
    const std::string lower = textOr(group.firstDescendant("valDistVerLower"), Tfr::kCheckNotams);
    const auto periods = periodsOf(group);
    const auto area = group.firstDescendant("abdMergedArea");
    const auto code = group.firstDescendant("codeId");
    std::optional<std::vector<Coordinate>> shape;
    // The code is needed for the key, so without it the outline is not even read.
    if (area && code) shape = outlineOf(*area);
    if (!shape) {
      platform::log::debug("TFR detail " + address + ": an area without a readable outline or code is left out");
      continue;
    }
    // Also keeps the remainder by shape->size() below from dividing by zero.
    if (shape->empty()) continue;
    // The last period first: it takes counter 0 and with it the first label point.
    for (std::size_t i = periods.size(); i-- > 0;) {
      const auto start = utcMs(periods[i].first);
      const auto end = utcMs(periods[i].second);
      if (!start || !end) {
        platform::log::debug("TFR detail " + address + ": a schedule time that does not read ends the area's periods");
        // As the loop runs backwards, the periods before the bad one are lost: with three periods
        // and the second unreadable, the third alone is kept.
        break;
      }
      Tfr t;
      t.station = address + "@" + code->text() + platform::text::intToText(counter);
      t.expiresMs = expiresMs;
      t.shape = *shape;
      t.upperAltitude = upper;
      t.lowerAltitude = lower;
      t.msEffective = *start;
      t.msExpires = *end;
      // Moves the label on by one point per record, so areas with several periods do not stack
      // their labels; the remainder keeps it a valid index. With 4 points, counter 5 gives point
      // 1.
      t.labelCoordinate = counter % static_cast<std::int64_t>(shape->size());
      out.push_back(std::move(t));
      ++counter;
    }
  }
  return out;
}

platform::Task<void> TfrCache::parse(std::vector<std::string> bodies, std::string) {
  // Taken before the first wait, since the cache may be destroyed while a detail is being fetched.
  auto alive = aliveWatch();
  if (bodies.empty()) {
    platform::log::info("TFR: the list page was not downloaded");
    co_return;
  }
  const std::vector<std::string> links = readListPage(bodies.front());
  const std::string base = serviceUrl(Service::Tfr);
  std::vector<Tfr> found;
  for (const std::string& link : links) {
    const std::string address = detailAddress(base, link);
    auto getting = http().get(address);
    platform::http::Response response = co_await getting;
    // Must come before http(), clock() or any other member is used again after the wait.
    if (!alive) co_return;
    if (!response.ok()) throw TfrPageError("the TFR detail " + address + " could not be fetched: " + response.errorText);
    // The lifetime runs from the arrival of this detail, so records of one download can expire at
    // slightly different times.
    std::vector<Tfr> records = readDetail(response.body, address, clock().nowMs() + kLifetimeMs);
    for (Tfr& t : records) found.push_back(std::move(t));
  }
  if (found.empty()) {
    platform::log::info("TFR: the list page's " + platform::text::intToText(static_cast<std::int64_t>(links.size())) +
                        " details hold no restrictions; the table is kept");
    co_return;
  }
  platform::log::debug("TFR: " + platform::text::intToText(static_cast<std::int64_t>(found.size())) + " records read");
  auto storing = database().addTfrs(data::toRows(found));
  // Nothing of this object is used after this wait, so alive needs no second test.
  co_await storing;
}

WeatherCache::RecordPtr TfrCache::fromRow(const data::Row& row) const { return Tfr::fromMap(row); }

}  // namespace brenmoor

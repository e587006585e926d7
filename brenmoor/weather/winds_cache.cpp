/*
 * Turns downloaded winds-aloft bulletins into database rows and answers wind lookups by station
 * and forecast hour. On the way in, parse hands the bodies to readBulletins, which runs
 * readBulletin on each, adds a surface group taken from the METARs and drops repeated keys before
 * the rows are stored. On the way out, getWindsAt picks the nearest table station, builds the same
 * kind of key and asks the record for its wind. Both ways share the fixed station table. The METAR
 * source has to be set before parse runs, or the surface groups stay empty.
 */
#include "brenmoor/weather/winds_cache.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "brenmoor/weather/metar.h"
#include "brenmoor/weather/metar_cache.h"
#include "brenmoor/weather/nearest_station.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"

namespace brenmoor {

namespace {

// Selects the character positions and the minimum line length that readBulletin uses. The Alaska
// headings (FBAK) share the continental layout.
enum class Columns { continental, pacific };

// What the heading line tells about a whole body. The suffix is appended to the station code to
// form the record key, so it must equal what WindsAloft::keySuffix gives for that hour; otherwise
// getWindsAt would look under a key that was not stored.
struct BulletinKind {
  const char* heading;
  const char* suffix;
  Columns columns;
};

// Tested in this order against each line from the top; the first line that holds one decides.
constexpr std::array<BulletinKind, 12> kKinds = {{
    {"FBUS31 KWNO", "06H", Columns::continental},
    {"FBAK31 KWNO", "06H", Columns::continental},
    {"FBOC31 KWNO", "06H", Columns::pacific},
    {"FBHW31 KWNO", "06H", Columns::pacific},
    {"FBUS33 KWNO", "12H", Columns::continental},
    {"FBAK33 KWNO", "12H", Columns::continental},
    {"FBOC33 KWNO", "12H", Columns::pacific},
    {"FBHW33 KWNO", "12H", Columns::pacific},
    {"FBUS35 KWNO", "24H", Columns::continental},
    {"FBAK35 KWNO", "24H", Columns::continental},
    {"FBOC35 KWNO", "24H", Columns::pacific},
    {"FBHW35 KWNO", "24H", Columns::pacific},
}};

// A half-open range of characters, counted from the first non-blank of the line, because lines are
// trimmed before they are cut. In "BHM 9900" the span {4, 8} yields "9900".
struct Span {
  std::size_t begin = 0, end = 0;  // end == begin: the level is not in this kind of bulletin
};
// w3k ... w39k.
constexpr std::array<Span, 9> kContinental = {{{4, 8}, {9, 16}, {17, 24}, {25, 32}, {33, 40}, {41, 48}, {49, 55}, {56, 62}, {63, 69}}};
// Characters 47 to 55 belong to no level and are passed over. The last three levels have the empty
// span, so field gives them "", the mark for a level without a group.
constexpr std::array<Span, 9> kPacific = {{{19, 23}, {24, 31}, {32, 39}, {40, 47}, {56, 63}, {64, 71}, {0, 0}, {0, 0}, {0, 0}}};

// Returns a view into the caller's text, so that text must outlive the result. Stripping '\r' as
// well lets bodies with CRLF line ends read like those with plain '\n'.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  // A blank line has no first character to start from; without this return substr would be called
  // with npos and throw.
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// Cuts one level's group out of a station line. Blanks in the column come back as "", the same
// value as for a level that the bulletin kind does not have.
std::string field(std::string_view line, Span span) {
  // substr throws when it starts beyond the end, hence the test on begin. An end beyond the line
  // needs no test, since substr shortens the range itself.
  if (span.begin >= line.size() || span.end == span.begin) return "";
  return std::string(trimmed(line.substr(span.begin, span.end - span.begin)));
}

// "FT ... 39000", "FT ... 18000", "FT ... 24000" or the Pacific header's "9000    12000   18000".
bool isColumnHeader(std::string_view line) {
  // With "FT" present, one of the three level numbers must follow it; a number standing before
  // "FT" does not count. This keeps ordinary text that merely contains "FT" from starting the
  // table.
  const auto ft = line.find("FT");
  if (ft != std::string_view::npos) {
    const auto rest = line.substr(ft + 2);
    for (const char* level : {"39000", "18000", "24000"}) {
      if (rest.find(level) != std::string_view::npos) return true;
    }
  }
  // Compared with its exact spacing, so a header with one blank more or less between the numbers
  // is not recognised by this test.
  return line.find("9000    12000   18000") != std::string_view::npos;
}

// Calls f with each trimmed line in turn until f returns false. The views point into text and are
// valid only as long as it is.
template <typename F>
void forEachLine(std::string_view text, F&& f) {
  std::size_t start = 0;
  // The test is <= so that an empty text still yields one empty line, as does the end of a text
  // closing with '\n'. For "a\n" the starts are 0 and 2, then 3 ends the loop.
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    // The last line may lack its newline; it then runs to the end of the text.
    if (end == std::string_view::npos) end = text.size();
    if (!f(trimmed(text.substr(start, end - start)))) return;
    start = end + 1;
  }
}

// Goes through the lines on the outside and the kinds on the inside, so an earlier line beats an
// earlier table entry. The result points into kKinds, which lives as long as the program, or is
// null when no heading occurs.
const BulletinKind* kindOf(std::string_view text) {
  const BulletinKind* found = nullptr;
  forEachLine(text, [&](std::string_view line) {
    for (const auto& kind : kKinds) {
      if (line.find(kind.heading) != std::string_view::npos) {
        found = &kind;
        // Ends the walk over the lines as well as the loop over the kinds; going on would let a
        // later heading replace this one.
        return false;
      }
    }
    return true;
  });
  return found;
}

// Pads but does not shorten: 7 gives "07", 28 gives "28" and 100 gives "100". A caller that needs
// exactly two digits has to limit the value first.
std::string atLeastTwoDigits(std::int64_t v) { return (v >= 0 && v < 10 ? "0" : "") + platform::text::intToText(v); }

// Maps a code to its place in the station table, built once on the first call. The keys are views
// of the table's own strings, so the table must not be changed or moved afterwards.
const std::unordered_map<std::string_view, std::size_t>& stationIndex() {
  static const auto* index = [] {
    auto* m = new std::unordered_map<std::string_view, std::size_t>;
    const auto& table = WindsCache::windsStationTable();
    // emplace leaves an existing key alone, so a code listed twice would keep its first position.
    for (std::size_t i = 0; i < table.size(); ++i) m->emplace(table[i].first, i);
    return m;
  }();
  return *index;
}

}  // namespace

// Works in one pass: the heading fixes the layout and the key suffix, a column header switches
// reading on, and each later line that is long enough and starts with a known code becomes a
// record. Repeated stations are not merged here; readBulletins does that.
std::vector<WindsAloft> WindsCache::readBulletin(std::string_view body, std::int64_t nowMs,
                                                 const SurfaceWind& surfaceWind) {
  // Tested before anything is read. In parse the exception also stops the other bodies of the same
  // download from being stored, since rows are written only after all of them have been read.
  if (!platform::text::isValidUtf8(body)) throw std::runtime_error("a winds bulletin is not valid UTF-8");
  std::vector<WindsAloft> out;
  const BulletinKind* kind = kindOf(body);
  if (!kind) return out;
  const bool pacific = kind->columns == Columns::pacific;
  const auto& spans = pacific ? kPacific : kContinental;
  // The end of the last span that holds a level: 71 for w24k in the Pacific layout, 69 for w39k in
  // the continental one. A line of at least this length covers every span in full.
  const std::size_t minLength = pacific ? 71 : 69;
  // Once set it stays set for the rest of the body, so a repeated header line changes nothing.
  bool reading = false;
  forEachLine(body, [&](std::string_view line) {
    // Comes before the length test, because a header line may be shorter than a station line and
    // must still switch reading on.
    if (isColumnHeader(line)) {
      reading = true;
      return true;
    }
    // Returning true here means "go to the next line"; only false would end the walk.
    if (!reading || line.size() < minLength) return true;
    // The code fills the first three characters, and a shorter one is trimmed to match its table
    // entry.
    const std::string code(trimmed(line.substr(0, 3)));
    const auto position = stationPosition(code);
    // This also drops long lines of plain text after the header, as their first three characters
    // are not a code of the table.
    if (!position) return true;
    WindsAloft w;
    // For example "BHM" from an "06H" bulletin becomes "BHM06H".
    w.station = code + kind->suffix;
    w.expiresMs = nowMs + kLifetimeMs;
    // Calling an empty std::function would throw, so a missing one gives an empty group. The
    // lookup gets the table's position, as the bulletin line carries none.
    w.w0k = surfaceWind ? surfaceWind(*position) : std::string();
    // The order must match the span arrays, which run from 3,000 to 39,000 ft; swapping two
    // entries would file winds under the wrong level. w0k is left out because it does not come
    // from the bulletin.
    std::array<std::string*, 9> levels = {&w.w3k, &w.w6k, &w.w9k, &w.w12k, &w.w18k, &w.w24k, &w.w30k, &w.w34k, &w.w39k};
    for (std::size_t i = 0; i < levels.size(); ++i) *levels[i] = field(line, spans[i]);
    out.push_back(std::move(w));
    return true;
  });
  return out;
}

// Gathers the records of all bodies first and removes repeated keys afterwards, so a later body
// can replace a record of an earlier one.
data::Rows WindsCache::readBulletins(const std::vector<std::string>& bodies, std::int64_t nowMs,
                                     const WeatherCache* metar) {
  // The METARs do not change during the parse: one look at them, and one surface group per station.
  const auto* metars = dynamic_cast<const MetarCache*>(metar);
  // The cast gives null for a null pointer and for a cache of another type; both then work with an
  // empty list of observations.
  const auto observations = metars ? metars->observations() : std::vector<std::shared_ptr<const Metar>>{};
  // Comparing doubles exactly is sound as a key here, because the positions are unchanged copies
  // from the station table. A station that occurs in the 6, 12 and 24 hour bulletins thus needs
  // one search.
  std::map<std::pair<double, double>, std::string> surface;
  const SurfaceWind surfaceWind = [&](const Coordinate& at) {
    const auto key = std::make_pair(at.latitude, at.longitude);
    auto it = surface.find(key);
    // An empty group is remembered too, so a station without a usable METAR is not searched for
    // again. The observation need only live to the end of this statement, as the group is a string
    // of its own.
    if (it == surface.end()) it = surface.emplace(key, surfaceGroup(MetarCache::closestOf(observations, at).get())).first;
    return it->second;
  };
  std::vector<WindsAloft> records;
  for (const auto& body : bodies) {
    auto read = readBulletin(body, nowMs, surfaceWind);
    std::move(read.begin(), read.end(), std::back_inserter(records));
  }
  // A key read twice keeps its later record.
  std::unordered_map<std::string, std::size_t> last;
  // Later indexes overwrite earlier ones. With "BHM06H" at 0 and 5 the map ends at 5, so the next
  // loop skips record 0 and keeps record 5.
  for (std::size_t i = 0; i < records.size(); ++i) last[records[i].station] = i;
  data::Rows rows;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The kept rows stay in reading order, since the loop follows the records and not the
    // unordered map.
    if (last[records[i].station] == i) rows.push_back(records[i].toMap());
  }
  return rows;
}

// The bodies are taken by value, so they belong to the coroutine and outlive a suspension. The
// station argument is unnamed because a bulletin covers many stations.
platform::Task<void> WindsCache::parse(std::vector<std::string> bodies, std::string) {
  if (bodies.empty()) {
    platform::log::info("winds aloft: nothing was downloaded");
    co_return;
  }
  // The METAR cache is asked for at this moment and used up before the first suspension, so its
  // pointer is not held across the wait. An unset source counts as no cache.
  data::Rows rows = readBulletins(bodies, clock().nowMs(), metar_ ? metar_() : nullptr);
  // Storing replaces the table, so going on with no rows would give up the earlier forecasts.
  if (rows.empty()) {
    platform::log::info("winds aloft: the downloaded bulletins hold no forecasts; the table is kept");
    co_return;
  }
  // The count has to be taken before the rows are moved into the store call below.
  platform::log::debug("winds aloft: " + platform::text::intToText(static_cast<std::int64_t>(rows.size())) +
                       " forecasts read");
  auto storing = database().addWindsAlofts(std::move(rows));
  co_await storing;
}

// A row that WindsAloft::fromMap rejects makes it throw data::RowValueError, which passes through
// to the caller.
WeatherCache::RecordPtr WindsCache::fromRow(const data::Row& row) const { return WindsAloft::fromMap(row); }

// Accepting null lets getWindsAt pass on a failed lookup without a test of its own.
WindsCache::Wind WindsCache::getWindAtAltitude(const WindsAloft* record, double altitudeFeet, double nmToDistance) {
  if (!record) return {std::nullopt, std::nullopt};
  return record->getWindAtAltitude(altitudeFeet, nmToDistance);
}

// For a point nearest to BHM and hour 6 the key is "BHM06H". If that station has no record the
// answer is (none, none); the next nearest station is not tried.
WindsCache::Wind WindsCache::getWindsAt(WeatherCache* winds, const Coordinate& point, int forecastHour,
                                        double altitudeFeet, double nmToDistance) {
  if (!winds) return {std::nullopt, std::nullopt};
  const auto code = locateNearestStation(point);
  if (!code) return {std::nullopt, std::nullopt};
  // The cast yields null both for a missing record and for one of another type. The shared pointer
  // is kept in a local so that the raw pointer passed below stays valid during the calculation.
  const auto record = std::dynamic_pointer_cast<const WindsAloft>(winds->get(*code + WindsAloft::keySuffix(forecastHour)));
  return getWindAtAltitude(record.get(), altitudeFeet, nmToDistance);
}

// Goes by position alone: whether the station has a forecast at the moment plays no part.
std::optional<std::string> WindsCache::locateNearestStation(const Coordinate& point) {
  return nearestStation(windsStationTable(), point);
}

// The match is exact, including upper case, and takes the bare code without an hour suffix.
std::optional<Coordinate> WindsCache::stationPosition(std::string_view code) {
  const auto& index = stationIndex();
  const auto it = index.find(code);
  if (it == index.end()) return std::nullopt;
  return windsStationTable()[it->second].second;
}

// Does for one point what readBulletins does for many; there the observations are fetched once and
// shared, here the cache is asked anew on each call.
std::string WindsCache::getWind0kFromMetar(const WeatherCache* metar, const Coordinate& point) {
  const auto* metars = dynamic_cast<const MetarCache*>(metar);
  return metars ? surfaceGroup(metars->getClosestMetar(point).get()) : std::string();
}

// Writes a surface observation in the form of a bulletin group, so that WindsAloft can treat level
// 0 like the others. Every doubtful case ends in "", which means no group at that level.
std::string WindsCache::surfaceGroup(const Metar* nearest) {
  if (!nearest) return "";
  const auto [directionText, speedText] = Metar::getWind(nearest->raw);
  if (!directionText || !speedText) return "";
  // A direction or speed that is not a number leaves the parsed value empty and is caught by the
  // test below.
  const auto direction = platform::text::parseInt(*directionText);
  const auto speed = platform::text::parseInt(*speedText);
  // Negative values are refused because a minus sign would upset the fixed places of the digits.
  if (!direction || !speed || *direction < 0 || *speed < 0) return "";
  // Integer division drops the last digit of the direction: 285 degrees at 12 knots gives "2812",
  // and 5 degrees at 7 knots gives "0007". The cap keeps the speed to two digits, so 120 knots
  // becomes 99; a third digit would be read as part of the temperature.
  return atLeastTwoDigits(*direction / 10) + atLeastTwoDigits(std::min<std::int64_t>(*speed, 99));
}

// Serves both directions: readBulletin drops lines whose code is not listed, and getWindsAt can
// choose only among these stations. A new code must be unique and at most three characters long,
// as that is all readBulletin cuts from a line. Moving entries can change which of two equally
// near stations wins.
const std::vector<std::pair<std::string, Coordinate>>& WindsCache::windsStationTable() {
  // Forecast sites of the bulletins (degrees, north and east positive), in bulletin-independent
  // fixed order.
  static const std::vector<std::pair<std::string, Coordinate>> table = {
      {"BHM", {33.5500, -86.7333}},
      {"HSV", {34.64, -86.77}},
      {"MGM", {32.30, -86.39}},
      {"MOB", {30.69, -88.24}},
      {"ADK", {51.88, -176.65}},
      {"ADQ", {57.75, -152.49}},
      {"AKN", {58.68, -156.65}},
      {"ANC", {61.17, -149.99}},
      {"ANN", {55.04, -131.57}},
      {"BET", {60.78, -161.84}},
      {"BRW", {71.29, -156.77}},
      {"BTI", {70.13, -143.58}},
      {"BTT", {66.91, -151.53}},
      {"CDB", {55.21, -162.72}},
      {"CZF", {61.78, -166.04}},
      {"EHM", {58.65, -162.06}},
      {"FAI", {64.82, -147.86}},
      {"FYU", {66.57, -145.25}},
      {"GAL", {64.74, -156.94}},
      {"GKN", {62.15, -145.46}},
      {"HOM", {59.65, -151.48}},
      {"JNU", {58.35, -134.58}},
      {"LUR", {68.88, -166.11}},
      {"MCG", {62.95, -155.61}},
      {"MDO", {59.45, -146.31}},
      {"OME", {64.51, -165.44}},
      {"ORT", {62.96, -141.93}},
      {"OTZ", {66.88, -162.60}},
      {"SNP", {57.17, -170.22}},
      {"TKA", {62.32, -150.09}},
      {"UNK", {63.89, -160.80}},
      {"YAK", {59.50, -139.66}},
      {"IKO", {52.94, -168.85}},
      {"AFM", {67.11, -157.86}},
      {"5AB", {52.4167, 176.0}},
      {"FSM", {35.34, -94.37}},
      {"LIT", {34.73, -92.22}},
      {"PHX", {33.43, -112.01}},
      {"PRC", {34.65, -112.42}},
      {"TUS", {32.12, -110.94}},
      {"BIH", {37.37, -118.36}},
      {"BLH", {33.62, -114.72}},
      {"FAT", {36.78, -119.72}},
      {"FOT", {40.55, -124.13}},
      {"ONT", {34.06, -117.60}},
      {"RBL", {40.15, -122.25}},
      {"SAC", {38.44, -121.55}},
      {"SAN", {32.73, -117.19}},
      {"SBA", {34.43, -119.84}},
      {"SFO", {37.62, -122.37}},
      {"SIY", {41.78, -122.47}},
      {"WJF", {34.74, -118.22}},
      {"ALS", {37.44, -105.87}},
      {"DEN", {39.86, -104.67}},
      {"GJT", {39.12, -108.53}},
      {"PUB", {38.29, -104.50}},
      {"BDL", {41.94, -72.68}},
      {"EYW", {24.56, -81.76}},
      {"JAX", {30.49, -81.69}},
      {"MIA", {25.79, -80.29}},
      {"MLB", {28.10, -80.65}},
      {"PFN", {30.21, -85.68}},
      {"PIE", {27.91, -82.69}},
      {"TLH", {30.40, -84.35}},
      {"ATL", {33.64, -84.43}},
      {"CSG", {32.52, -84.94}},
      {"SAV", {32.13, -81.20}},
      {"ITO", {19.72, -155.05}},
      {"HNL", {21.32, -157.92}},
      {"LIH", {21.98, -159.34}},
      {"OGG", {20.90, -156.43}},
      {"BOI", {43.56, -116.22}},
      {"LWS", {46.37, -117.02}},
      {"PIH", {42.91, -112.60}},
      {"JOT", {41.55, -88.32}},
      {"SPI", {39.84, -89.68}},
      {"EVV", {38.04, -87.53}},
      {"FWA", {40.98, -85.19}},
      {"IND", {39.72, -86.29}},
      {"BRL", {40.78, -91.13}},
      {"DBQ", {42.40, -90.71}},
      {"DSM", {41.53, -93.66}},
      {"MCW", {43.16, -93.33}},
      {"GCK", {37.93, -100.72}},
      {"GLD", {39.37, -101.70}},
      {"ICT", {37.65, -97.43}},
      {"SLN", {38.79, -97.65}},
      {"LOU", {38.23, -85.66}},
      {"LCH", {30.13, -93.22}},
      {"MSY", {29.99, -90.26}},
      {"SHV", {32.45, -93.83}},
      {"BGR", {44.81, -68.83}},
      {"CAR", {46.87, -68.02}},
      {"PWM", {43.65, -70.31}},
      {"EMI", {39.50, -76.98}},
      {"ACK", {41.25, -70.06}},
      {"BOS", {42.36, -71.01}},
      {"ECK", {43.26, -82.72}},
      {"MKG", {43.17, -86.24}},
      {"MQT", {46.53, -87.56}},
      {"SSM", {46.48, -84.36}},
      {"TVC", {44.74, -85.58}},
      {"AXN", {45.87, -95.39}},
      {"DLH", {46.84, -92.19}},
      {"INL", {48.57, -93.40}},
      {"MSP", {44.88, -93.22}},
      {"CGI", {37.23, -89.57}},
      {"COU", {38.82, -92.22}},
      {"MKC", {39.12, -94.59}},
      {"SGF", {37.24, -93.39}},
      {"STL", {38.75, -90.37}},
      {"JAN", {32.31, -90.08}},
      {"BIL", {45.81, -108.54}},
      {"DLN", {45.26, -112.55}},
      {"GPI", {48.31, -114.26}},
      {"GGW", {48.21, -106.62}},
      {"GTF", {47.48, -111.37}},
      {"MLS", {46.43, -105.89}},
      {"HAT", {35.27, -75.55}},
      {"ILM", {34.27, -77.90}},
      {"RDU", {35.88, -78.79}},
      {"DIK", {46.80, -102.80}},
      {"GFK", {47.95, -97.18}},
      {"MOT", {48.26, -101.28}},
      {"BFF", {41.87, -103.60}},
      {"GRI", {40.97, -98.31}},
      {"OMA", {41.30, -95.89}},
      {"ONL", {42.47, -98.69}},
      {"BML", {44.58, -71.18}},
      {"ACY", {39.46, -74.58}},
      {"ABQ", {35.04, -106.61}},
      {"FMN", {36.74, -108.23}},
      {"ROW", {33.30, -104.53}},
      {"TCC", {35.18, -103.60}},
      {"ZUN", {34.97, -109.15}},
      {"BAM", {40.57, -116.92}},
      {"ELY", {39.30, -114.84}},
      {"LAS", {36.08, -115.15}},
      {"RNO", {39.50, -119.77}},
      {"ALB", {42.75, -73.80}},
      {"BUF", {42.94, -78.73}},
      {"JFK", {40.64, -73.78}},
      {"PLB", {44.69, -73.52}},
      {"SYR", {43.11, -76.11}},
      {"CLE", {41.41, -81.85}},
      {"CMH", {40.00, -82.89}},
      {"CVG", {39.05, -84.66}},
      {"GAG", {36.30, -99.78}},
      {"OKC", {35.39, -97.60}},
      {"TUL", {36.20, -95.89}},
      {"AST", {46.16, -123.88}},
      {"IMB", {44.65, -119.71}},
      {"LKV", {42.49, -120.51}},
      {"OTH", {43.42, -124.25}},
      {"PDX", {45.59, -122.60}},
      {"RDM", {44.25, -121.15}},
      {"AGC", {40.35, -79.93}},
      {"AVP", {41.34, -75.72}},
      {"PSB", {40.92, -77.99}},
      {"CAE", {33.94, -81.12}},
      {"CHS", {32.90, -80.04}},
      {"FLO", {34.19, -79.72}},
      {"GSP", {34.90, -82.22}},
      {"ABR", {45.45, -98.42}},
      {"FSD", {43.58, -96.74}},
      {"PIR", {44.38, -100.29}},
      {"RAP", {44.05, -103.05}},
      {"BNA", {36.12, -86.68}},
      {"MEM", {35.04, -89.98}},
      {"TRI", {36.48, -82.41}},
      {"TYS", {35.81, -83.99}},
      {"ABI", {32.41, -99.68}},
      {"AMA", {35.22, -101.71}},
      {"BRO", {25.91, -97.43}},
      {"CLL", {30.59, -96.36}},
      {"CRP", {27.77, -97.50}},
      {"DAL", {32.85, -96.85}},
      {"DRT", {29.37, -100.93}},
      {"ELP", {31.81, -106.38}},
      {"HOU", {29.65, -95.28}},
      {"INK", {31.78, -103.20}},
      {"LBB", {33.66, -101.82}},
      {"LRD", {27.54, -99.46}},
      {"MRF", {30.37, -104.02}},
      {"PSX", {28.73, -96.25}},
      {"SAT", {29.53, -98.47}},
      {"SPS", {33.99, -98.49}},
      {"BCE", {37.70, -112.15}},
      {"SLC", {40.79, -111.98}},
      {"ORF", {36.89, -76.20}},
      {"RIC", {37.51, -77.32}},
      {"ROA", {37.33, -79.98}},
      {"GEG", {47.62, -117.53}},
      {"SEA", {47.45, -122.31}},
      {"YKM", {46.57, -120.54}},
      {"GRB", {44.48, -88.13}},
      {"LSE", {43.88, -91.26}},
      {"CRW", {38.37, -81.59}},
      {"EKN", {38.89, -79.86}},
      {"CZI", {43.99, -106.44}},
      {"LND", {42.82, -108.73}},
      {"MBW", {41.85, -106.00}},
      {"RKS", {41.59, -109.07}},
      {"2XG", {30.3333, -78.5}},
      {"T01", {28.5, -93.5}},
      {"JON", {16.73, -169.53}},
      {"MAJ", {7.07, 171.27}},
      {"KWA", {8.72, 167.73}},
      {"MDY", {28.20, -177.38}},
      {"PPG", {-14.3333, -170.7167}},
      {"AWK", {19.28, 166.64}},
      {"GRO", {14.17, 145.24}},
      {"GSN", {15.12, 145.73}},
      {"TNI", {15.00, 145.62}},
      {"GUM", {13.48, 144.80}},
      {"TKK", {7.46, 151.84}},
      {"PNI", {6.99, 158.21}},
      {"ROR", {7.37, 134.54}},
      {"LNY", {20.79, -156.95}},
      {"KOA", {19.74, -156.05}},
      {"YZP", {53.25, -131.81}},
      {"YDL", {58.42, -130.03}},
      {"YZT", {50.68, -127.37}},
      {"YYD", {54.82, -127.18}},
      {"YPU", {52.11, -124.14}},
      {"YVR", {49.19, -123.18}},
      {"YXS", {53.89, -122.68}},
      {"YYE", {58.84, -122.60}},
      {"YXJ", {56.24, -120.74}},
      {"YKA", {50.70, -120.44}},
      {"YYF", {49.46, -119.60}},
      {"YJA", {52.99, -118.06}},
      {"YOJ", {58.62, -117.16}},
      {"YXC", {49.61, -115.78}},
      {"YZH", {55.29, -114.78}},
      {"YYC", {51.11, -114.02}},
      {"YEG", {53.31, -113.58}},
      {"YQL", {49.63, -112.80}},
      {"YMM", {56.65, -111.22}},
      {"YOD", {54.40, -110.28}},
      {"YXE", {52.17, -106.70}},
      {"YVC", {55.15, -105.26}},
      {"YQR", {50.43, -104.67}},
      {"YQD", {53.97, -101.09}},
      {"YYL", {56.86, -101.08}},
      {"YBR", {49.91, -99.95}},
      {"YWG", {49.91, -97.24}},
      {"YYQ", {58.74, -94.07}},
      {"YRL", {51.07, -93.79}},
      {"YTL", {53.82, -89.90}},
      {"YQT", {48.37, -89.32}},
      {"YYW", {50.29, -88.91}},
      {"YAM", {46.49, -84.51}},
      {"YQG", {42.28, -82.96}},
      {"YYU", {49.41, -82.47}},
      {"YVV", {44.75, -81.11}},
      {"YMO", {51.29, -80.61}},
      {"YYZ", {43.68, -79.63}},
      {"YYB", {46.36, -79.42}},
      {"YNC", {53.01, -78.83}},
      {"YPH", {58.47, -78.08}},
      {"YNM", {49.76, -77.80}},
      {"YVO", {48.05, -77.78}},
      {"YGW", {55.28, -77.77}},
      {"YMW", {46.27, -75.99}},
      {"YOW", {45.32, -75.67}},
      {"YMT", {49.77, -74.53}},
      {"YUL", {45.47, -73.74}},
      {"YAH", {53.75, -73.68}},
      {"YSC", {45.44, -71.69}},
      {"YTF", {48.51, -71.64}},
      {"YQB", {46.79, -71.39}},
      {"YNI", {53.20, -70.90}},
      {"YRI", {47.76, -69.58}},
      {"YVP", {58.10, -68.42}},
      {"YYY", {48.61, -68.21}},
      {"YWK", {52.92, -66.86}},
      {"YKL", {54.81, -66.81}},
      {"YFC", {45.87, -66.53}},
      {"YZV", {50.22, -66.27}},
      {"YQI", {43.83, -66.09}},
      {"YQM", {46.11, -64.68}},
      {"YGP", {48.78, -64.48}},
      {"YHZ", {44.88, -63.51}},
      {"YNA", {50.19, -61.79}},
      {"YGR", {47.42, -61.78}},
      {"YYR", {53.32, -60.42}},
      {"YHO", {55.45, -60.23}},
      {"YQY", {46.16, -60.05}},
      {"YSA", {43.93, -60.02}},
      {"YIF", {51.21, -58.66}},
      {"YJT", {48.54, -58.55}},
      {"YAY", {51.39, -56.08}},
      {"YQX", {48.94, -54.57}},
      {"YYT", {47.62, -52.75}},
      {"XDJ", {89.0, -140.0}},
      {"YOC", {67.57, -139.84}},
      {"YDB", {61.37, -139.04}},
      {"YMA", {63.62, -135.87}},
      {"YXY", {60.71, -135.07}},
      {"YEV", {68.30, -133.48}},
      {"YQH", {60.12, -128.82}},
      {"YVQ", {65.28, -126.80}},
      {"YSY", {71.99, -125.24}},
      {"YFS", {61.76, -121.24}},
      {"YMD", {76.24, -119.32}},
      {"YCO", {67.82, -115.14}},
      {"YZF", {62.46, -114.44}},
      {"YSM", {60.02, -111.96}},
      {"YCB", {69.11, -105.14}},
      {"YBK", {64.30, -96.08}},
      {"YRB", {74.72, -94.97}},
      {"YYH", {69.55, -93.58}},
      {"YRT", {62.81, -92.12}},
      {"YEU", {79.99, -85.81}},
      {"YAB", {73.01, -85.04}},
      {"YZS", {64.19, -83.36}},
      {"YUX", {68.78, -81.24}},
      {"YTE", {64.23, -76.53}},
      {"YZG", {62.18, -75.67}},
      {"YFB", {63.76, -68.56}},
      {"YLT", {82.52, -62.28}},
      {"YVN", {66.58, -61.58}},
  };
  return table;
}

}  // namespace brenmoor

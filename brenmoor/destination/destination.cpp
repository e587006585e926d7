/*
 * Builds destinations from database rows, coordinates or copies, converts coordinates to and from
 * their degree-minute-second text, and asks a web service for the coordinate of a typed address.
 * The row factories of the derived kinds go through the same base constructor, which starts an
 * asynchronous lookup of the magnetic variation. That answer is written into the object later,
 * guarded by a liveness token that ends with the object and is renewed on assignment.
 */
#include "brenmoor/destination/destination.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

#include "brenmoor/core/app_settings.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/destination/row_values.h"
#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"

namespace brenmoor {

namespace {

// The array sizes are written out. A size larger than its list would leave empty texts at the end,
// and `oneOf` would then accept an empty type.
constexpr std::array<std::string_view, 7> kAirportTypes = {"AIRPORT",    "SEAPLANE BAS", "HELIPORT", "ULTRALIGHT",
                                                           "GLIDERPORT", "BALLOONPORT",  "OUR-AP"};
constexpr std::array<std::string_view, 10> kNavTypes = {"TACAN",   "NDB/DME", "MARINE NDB", "UHF/NDB",    "NDB",
                                                        "VOR/DME", "VOT",     "VORTAC",     "FAN MARKER", "VOR"};
constexpr std::array<std::string_view, 19> kFixTypes = {
    "YREP-PT",       "YRNAV-WP",      "NARTCC-BDRY", "NAWY-INTXN",    "NTURN-PT",        "YWAYPOINT",  "YMIL-REP-PT",
    "YCOORDN-FIX",   "YMIL-WAYPOINT", "YNRS-WAYPOINT", "YVFR-WP",     "YGPS-WP",         "YCNF",       "YRADAR",
    "NDME-FIX",      "NNOT-ASSIGNED", "NDP-TRANS-XING", "NSTAR-TRANS-XIN", "NBRG-INTXN"};

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& texts, std::string_view type) {
  for (auto t : texts) {
    if (t == type) return true;
  }
  return false;
}

// Strips spaces only, at both ends; blanks inside stay, and a text of nothing but spaces becomes
// empty.
std::string trimBlanks(const std::string& s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

struct Dms {
  long degrees;
  int minutes;
  int seconds;
};

// Degrees, minutes and seconds of |angle|, each truncated. A coordinate read from this very text
// (degrees + minutes / 60 + seconds / 3600) lands a rounding error below its second, so the
// truncation counts what lies within a microsecond of arc under the next second as that second.
Dms toDms(double angle) {
  constexpr double kTolerance = 1e-6;  // seconds of arc
  const double v = std::isfinite(angle) ? std::fabs(angle) : 0.0;
  // The angle becomes one whole count of seconds before it is split, so a value rounded up at the
  // edge carries into minutes and degrees and never shows 60. For 38.5 the count is 138600, which
  // splits into 38, 30 and 0. An infinite or NaN angle counts as 0.
  const auto seconds = static_cast<long long>(std::floor(v * 3600 + kTolerance));
  return {static_cast<long>(seconds / 3600), static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60)};
}

// The width is a minimum: a longer number is kept whole, not cut.
std::string padded(long value, std::size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

std::string dmsText(double angle, std::size_t degreeWidth, char positive, char negative) {
  Dms d = toDms(angle);
  // The letter comes from the sign of the angle, not from the truncated parts, so -0.0001 as a
  // latitude gives zeros with "S". Zero and non-finite angles take the positive letter.
  return padded(d.degrees, degreeWidth) + padded(d.minutes, 2) + padded(d.seconds, 2) +
         (angle >= 0 || !std::isfinite(angle) ? positive : negative);
}

// Does no bounds check of its own: the caller must make sure that `at + count` stays within the
// text.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

int numberAt(std::string_view text, std::size_t at, std::size_t count) {
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) v = v * 10 + (text[i] - '0');
  return v;
}

// One coordinate text at `at`: DDDMMSS[NS],DDDMMSS[EW], in range.
std::optional<Coordinate> coordinateAt(std::string_view t, std::size_t at) {
  // The caller guarantees 17 characters from `at`. Offsets 0 to 6 are the latitude digits, 7 its
  // letter, 8 the comma, 9 to 15 the longitude digits and 16 its letter.
  if (!digitsAt(t, at, 7) || (t[at + 7] != 'N' && t[at + 7] != 'S') || t[at + 8] != ',' || !digitsAt(t, at + 9, 7) ||
      (t[at + 16] != 'E' && t[at + 16] != 'W')) {
    return std::nullopt;
  }
  int latD = numberAt(t, at, 3), latM = numberAt(t, at + 3, 2), latS = numberAt(t, at + 5, 2);
  int lonD = numberAt(t, at + 9, 3), lonM = numberAt(t, at + 12, 2), lonS = numberAt(t, at + 14, 2);
  if (latM > 59 || latS > 59 || lonM > 59 || lonS > 59) return std::nullopt;
  // For "0383000N,0971500W" this gives 38 + 30/60 = 38.5 and 97 + 15/60 = 97.25; the "W" then
  // makes the second -97.25.
  double lat = latD + latM / 60.0 + latS / 3600.0;
  double lon = lonD + lonM / 60.0 + lonS / 3600.0;
  // The limit applies to the whole sum, before the sign is set, so 90 degrees exactly passes while
  // 90 degrees and one second is refused.
  if (lat > 90 || lon > 180) return std::nullopt;
  if (t[at + 7] == 'S') lat = -lat;
  if (t[at + 16] == 'W') lon = -lon;
  return Coordinate{lat, lon};
}

platform::http::HttpClient& addressClient() {
  // Never destroyed: a request may still be in flight when the process ends.
  static auto* client = new platform::http::HttpClient(
      platform::http::ClientConfig{.timeout = std::chrono::seconds(15)});
  return *client;
}

std::optional<Coordinate> parseAddressAnswer(const std::string& body) {
  // With exceptions turned off, a body that is not JSON yields a discarded value, which fails the
  // array test below like any other unexpected answer.
  auto json = nlohmann::json::parse(platform::text::makeValidUtf8(body), nullptr, false);
  if (!json.is_array() || json.empty() || !json[0].is_object()) return std::nullopt;
  const auto& first = json[0];
  auto lat = first.find("lat");
  auto lon = first.find("lon");
  // Both values must be JSON strings holding numbers; a bare JSON number is refused too.
  if (lat == first.end() || lon == first.end() || !lat->is_string() || !lon->is_string()) return std::nullopt;
  auto latitude = platform::text::parseDouble(lat->get<std::string>());
  auto longitude = platform::text::parseDouble(lon->get<std::string>());
  if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180) return std::nullopt;
  return Coordinate{*latitude, *longitude};
}

}  // namespace

// Every kind inherits this constructor, so creating any destination, even a list point, starts a
// lookup.
Destination::Destination(std::string locationID, std::string type, std::string facilityName, Coordinate coordinate)
    : locationID(std::move(locationID)),
      type(std::move(type)),
      facilityName(std::move(facilityName)),
      coordinate(coordinate) {
  startVariationLookup();
}

// The liveness token is left out of the list on purpose of ownership: the copy gets its own, and
// an answer meant for the source never writes here. The `calculations` pointer is copied, so both
// objects share one set of figures.
Destination::Destination(const Destination& other)
    : locationID(other.locationID),
      type(other.type),
      facilityName(other.facilityName),
      coordinate(other.coordinate),
      elevation(other.elevation),
      geoVariation(other.geoVariation),
      secondaryName(other.secondaryName),
      calculations(other.calculations) {
  if (!geoVariation) startVariationLookup();
}

Destination& Destination::operator=(const Destination& other) {
  if (this == &other) return *this;
  locationID = other.locationID;
  type = other.type;
  facilityName = other.facilityName;
  coordinate = other.coordinate;
  elevation = other.elevation;
  geoVariation = other.geoVariation;
  secondaryName = other.secondaryName;
  calculations = other.calculations;
  // A lookup still running for the old coordinate must not overwrite the new fields.
  alive_.next();
  // Has to follow the renewal of the token, or the new lookup's answer would be dropped along with
  // the old one.
  if (!geoVariation) startVariationLookup();
  return *this;
}

Destination::~Destination() = default;

// Looks up the coordinate as it is now. Writing to the public `coordinate` field later does not
// start another lookup; only construction and assignment do.
void Destination::startVariationLookup() {
  auto lookup = data::MainDatabaseHelper::instance().getGeoInfo(coordinate);
  auto latest = alive_.watch();
  Destination* self = this;
  lookup.onDone([self, latest, lookup] {
    // `self` is a bare pointer and may be dangling by now, so this test must come before any use
    // of it.
    if (!latest.current()) return;
    try {
      self->geoVariation = lookup.get().second;
    } catch (const std::exception&) {
      platform::log::exception("looking up the magnetic variation", std::current_exception(), true);
      // A failure stores 0 rather than leaving the field unset, so later copies of this object do
      // not repeat the lookup.
      self->geoVariation = 0;
    }
  });
}

bool Destination::isAirport(std::string_view type) { return oneOf(kAirportTypes, type); }
bool Destination::isNav(std::string_view type) { return oneOf(kNavTypes, type); }
bool Destination::isFix(std::string_view type) { return oneOf(kFixTypes, type); }
bool Destination::isGps(std::string_view type) { return type == kTypeGps; }
bool Destination::isAirway(std::string_view type) { return type == kTypeAirway; }
bool Destination::isProcedure(std::string_view type) { return type == kTypeProcedure; }

// The row is read in full before the object is made, so a row that throws here starts no lookup.
std::shared_ptr<Destination> Destination::fromMap(const platform::db::Row& row) {
  return std::make_shared<Destination>(readText(row, "LocationID"), readText(row, "Type"),
                                       readText(row, "FacilityName"),
                                       Coordinate{readReal(row, "ARPLatitude"), readReal(row, "ARPLongitude")});
}

// Writes the same five keys that `fromMap` reads. Elevation, variation, secondary name and
// calculations are not stored.
platform::db::Row Destination::toMap() const {
  return {{"LocationID", locationID},
          {"FacilityName", facilityName},
          {"Type", type},
          {"ARPLatitude", coordinate.latitude},
          {"ARPLongitude", coordinate.longitude}};
}

// The name is truncated to whole seconds while the coordinate keeps its full precision, so two
// nearby points can carry the same name.
std::shared_ptr<Destination> Destination::fromLatLng(const Coordinate& coordinate) {
  auto name = toSexagesimal(coordinate);
  return std::make_shared<Destination>(name, std::string(kTypeGps), name, coordinate);
}

std::string Destination::toSexagesimal(const Coordinate& c) {
  // Latitude also gets three degree digits, which makes both halves 8 characters and the total,
  // with the comma, 17. The parser relies on these fixed positions.
  return dmsText(c.latitude, 3, 'N', 'S') + "," + dmsText(c.longitude, 3, 'E', 'W');
}

std::string Destination::toSexagesimalLmfs(const Coordinate& c) {
  return dmsText(c.latitude, 1, 'N', 'S') + "/" + dmsText(c.longitude, 1, 'E', 'W');
}

std::optional<Coordinate> Destination::tryParseSexagesimal(std::string_view text) {
  if (text.size() < kSexagesimalLength) return std::nullopt;
  // Tries every start position, so "KXYZ 0383000N,0971500W" matches at 5. A candidate with a part
  // out of range is passed over and the search goes on.
  for (std::size_t at = 0; at + kSexagesimalLength <= text.size(); ++at) {
    if (auto c = coordinateAt(text, at)) return c;
  }
  return std::nullopt;
}

Coordinate Destination::parseFromSexagesimalFullOrPartial(std::string_view text) {
  // The fallback looks the same as a real point at 0, 0; a caller that must tell them apart needs
  // `tryParseSexagesimal`.
  return tryParseSexagesimal(text).value_or(Coordinate{0, 0});
}

// A plain function, not a coroutine: the settings reference is used only during this call and need
// not outlive it. If reading throws, `base` stays empty and the overload below answers with
// nullopt.
platform::Task<std::optional<Coordinate>> Destination::findGpsCoordinateFromAddressLookup(
    std::string address, const AppSettings& settings) {
  std::string base;
  try {
    base = settings.getServiceUrl(Service::AddressSearch);
  } catch (const std::exception&) {
    platform::log::exception("no address search server", std::current_exception());  // settings not loaded
  }
  return findGpsCoordinateFromAddressLookup(std::move(address), std::move(base));
}

// Both texts are taken by value because a coroutine keeps its parameters in its frame; references
// could dangle once the request suspends it.
platform::Task<std::optional<Coordinate>> Destination::findGpsCoordinateFromAddressLookup(std::string address,
                                                                                      std::string baseAddress) {
  if (baseAddress.empty()) {
    platform::log::debug("address search: no service address");
    co_return std::nullopt;
  }
  // The typed address is one query value: "&", "#" or "=" in it must not add or end query fields.
  std::string url = baseAddress + "/search?addressdetails=1&format=jsonv2&limit=1&q=" +
                    platform::http::percentEncodeComponent(address);
  auto response = co_await addressClient().get(url);
  if (!response.ok()) {
    platform::log::debug("address search: " + response.errorText);
    co_return std::nullopt;
  }
  auto found = parseAddressAnswer(response.body);
  if (!found) platform::log::debug("address search: no coordinate in the answer");
  co_return found;
}

std::shared_ptr<AirportDestination> AirportDestination::fromMap(const platform::db::Row& row,
                                                                platform::db::Rows frequencies,
                                                                platform::db::Rows runways, platform::db::Rows awos) {
  auto a = std::make_shared<AirportDestination>(readText(row, "LocationID"), readText(row, "Type"),
                                                readText(row, "FacilityName"),
                                                Coordinate{readReal(row, "ARPLatitude"), readReal(row, "ARPLongitude")});
  // These reads can throw after the object exists. It is then destroyed, and its pending variation
  // answer is dropped by the token.
  a->ctaf = readText(row, "CTAFFrequency");
  a->unicom = readText(row, "UNICOMFrequencies");
  // Always set, so a stored 0 may mean either sea level or an unreadable text.
  a->elevation = parseTextNumber(row, "ARPElevation").value_or(0);
  a->frequencies = std::move(frequencies);
  a->runways = std::move(runways);
  a->awos = std::move(awos);
  return a;
}

std::shared_ptr<NavDestination> NavDestination::fromMap(const platform::db::Row& row) {
  auto n = std::make_shared<NavDestination>(readText(row, "LocationID"), readText(row, "Type"),
                                            readText(row, "FacilityName"),
                                            Coordinate{readReal(row, "ARPLatitude"), readReal(row, "ARPLongitude")});
  n->navClass = readText(row, "Class");
  // Read only for its check: a row without this column is refused, although the value itself is
  // not kept.
  readText(row, "Hiwas");
  n->elevation = parseTextNumber(row, "Elevation").value_or(0);
  return n;
}

std::shared_ptr<FixDestination> FixDestination::fromMap(const platform::db::Row& row) {
  return std::make_shared<FixDestination>(readText(row, "LocationID"), readText(row, "Type"),
                                          readText(row, "FacilityName"),
                                          Coordinate{readReal(row, "ARPLatitude"), readReal(row, "ARPLongitude")});
}

std::shared_ptr<AirwayDestination> AirwayDestination::fromMap(const std::string& name,
                                                              const platform::db::Rows& rows) {
  // Must come first, since the code below takes the front point.
  if (rows.empty()) throw RowValueError("airway without points");
  DestinationList points;
  points.reserve(rows.size());
  for (const auto& row : rows) {
    auto id = readText(row, "name");
    points.push_back(std::make_shared<Destination>(id, std::string(kTypeAirway), id,
                                                   Coordinate{readReal(row, "Latitude"), readReal(row, "Longitude")}));
  }
  // The airway takes its type and coordinate from its first point, so its position is where the
  // sequence starts. One bad row throws and no airway is returned.
  auto airway = std::make_shared<AirwayDestination>(name, points.front()->type, name, points.front()->coordinate);
  airway->points = std::move(points);
  return airway;
}

std::shared_ptr<ProcedureDestination> ProcedureDestination::fromMap(const std::string& name,
                                                                    const platform::db::Rows& rows) {
  if (rows.empty()) throw RowValueError("procedure without points");
  DestinationList points;
  points.reserve(rows.size());
  for (const auto& row : rows) {
    // Blanks around the identifier are removed here, so "ABC  " and "ABC" give points of the same
    // name.
    auto id = trimBlanks(readText(row, "fix_identifier"));
    points.push_back(std::make_shared<Destination>(id, std::string(kTypeProcedure), id,
                                                   Coordinate{readReal(row, "Latitude"), readReal(row, "Longitude")}));
  }
  // As with airways, the first point supplies the type and the coordinate of the whole procedure.
  auto procedure = std::make_shared<ProcedureDestination>(name, points.front()->type, name, points.front()->coordinate);
  procedure->points = std::move(points);
  return procedure;
}

}  // namespace brenmoor

/*
 * Asks an outside service for a route and reads the coordinates out of the page it returns. A
 * request runs in a fixed order: check the address, read the account, log in, post the form with
 * the login's cookie, then decode and parse the reply. A failure is returned as text in the
 * answer, while an answer with neither failure nor points means that no route was found in the
 * reply. The parser is a pure function that scans the text line by line with a small cursor.
 */
#include "brenmoor/plan/route_finder.h"

#include <exception>
#include <optional>
#include <utility>

#include "brenmoor/charts/faa_dates.h"
#include "brenmoor/plan/plan_service.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

using platform::Task;
using platform::http::HttpClient;
using platform::http::Response;

// Created at first use and shared by the finders that are constructed without a client of their
// own.
HttpClient& finderClient() {
  // Never destroyed: a request may still be in flight when the process ends.
  static auto* client = new HttpClient(platform::http::ClientConfig{
      .timeout = std::chrono::duration_cast<std::chrono::milliseconds>(RouteFinder::kTimeout)});
  return *client;
}

// Why a request gave no usable answer; "" when it did (status 200).
std::string problemOf(const Response& response, std::string_view what) {
  if (!response.ok()) {
    return std::string(what) + ": " + (response.errorText.empty() ? "no answer" : response.errorText);
  }
  // A response can be ok and still carry another status, which gives for example "route finder:
  // status 404".
  if (response.status != 200) return std::string(what) + ": status " + std::to_string(response.status);
  return {};
}

// Reads forward over one line. The position never passes the end of the line, which substr relies
// on, since it throws beyond it. The views handed out point into the caller's text.
class Cursor {
 public:
  Cursor(std::string_view line, std::size_t at) : line_(line), at_(at) {}

  bool literal(std::string_view text) {
    // A mismatch leaves the position where it was.
    if (line_.substr(at_, text.size()) != text) return false;
    at_ += text.size();
    return true;
  }
  std::string_view digits() {
    // May return an empty view; whether that is acceptable is decided later, in angle.
    const std::size_t from = at_;
    while (at_ < line_.size() && line_[at_] >= '0' && line_[at_] <= '9') ++at_;
    return line_.substr(from, at_ - from);
  }
  void blanks() {
    while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t' || line_[at_] == '\v' || line_[at_] == '\f')) {
      ++at_;
    }
  }

 private:
  std::string_view line_;
  std::size_t at_;
};

// The six fields of one coordinate: degrees, minutes, seconds' whole and fraction digits, each for
// the latitude and then the longitude.
struct Written {
  std::string_view degLat, minLat, secLatWhole, secLatFraction;
  std::string_view degLon, minLon, secLonWhole, secLonFraction;
};

// One half of the form: <deg>&deg;<min>'<whole>.<fraction>"
bool half(Cursor& c, std::string_view& deg, std::string_view& min, std::string_view& whole,
          std::string_view& fraction) {
  deg = c.digits();
  if (!c.literal("&deg;")) return false;
  min = c.digits();
  if (!c.literal("'")) return false;
  whole = c.digits();
  if (!c.literal(".")) return false;
  fraction = c.digits();
  return c.literal("\"");
}

// The first place on the line where the whole form is written.
std::optional<Written> findWritten(std::string_view line) {
  // Any N may start a coordinate, so each is tried with a fresh cursor and fresh fields, because a
  // failed attempt leaves them partly filled. In "ENTRY N47&deg;30'36.0" W122&deg;15'0.0"" the N
  // of ENTRY fails at the degree sign and the second one matches.
  for (std::size_t at = line.find('N'); at != std::string_view::npos; at = line.find('N', at + 1)) {
    Cursor c(line, at + 1);
    Written w;
    if (!half(c, w.degLat, w.minLat, w.secLatWhole, w.secLatFraction)) continue;
    // Blanks are allowed only here, between the two halves.
    c.blanks();
    if (!c.literal("W")) continue;
    if (!half(c, w.degLon, w.minLon, w.secLonWhole, w.secLonFraction)) continue;
    return w;
  }
  return std::nullopt;
}

// degrees + minutes / 60 + seconds / 3600; none when a part cannot be read.
std::optional<double> angle(std::string_view deg, std::string_view min, std::string_view whole,
                            std::string_view fraction) {
  const auto d = platform::text::parseInt(deg);
  const auto m = platform::text::parseInt(min);
  // Seconds may lack one side of the point but not both: 5. is read as 5.0 and .5 as 0.5.
  if (!d || !m || (whole.empty() && fraction.empty())) return std::nullopt;
  const auto s = platform::text::parseDouble(std::string(whole.empty() ? "0" : whole) + "." +
                                             std::string(fraction.empty() ? "0" : fraction));
  if (!s) return std::nullopt;
  // For 47, 30 and 36.0 this is 47 + 0.5 + 0.01 = 47.51.
  return static_cast<double>(*d) + static_cast<double>(*m) / 60 + *s / 3600;
}

// The strings are taken by value so that they live in the coroutine's frame across the waits. The
// settings and the client are plain pointers and must outlive the task.
Task<RouteFinder::Answer> ask(AppSettings* settings, HttpClient* http, std::string departure,
                              std::string destination, std::string lowest, std::string highest) {
  RouteFinder::Answer answer;
  const auto base =
      checkedServiceBase(*settings, Service::RouteFinder, RouteFinder::kNotSet, RouteFinder::kAddressRefused);
  // Tested before the account is read, so an unusable address ends the request without any
  // password lookup.
  if (!base.problem.empty()) {
    platform::log::info(std::string("route finder: ") + base.problem);
    answer.failure = base.problem;
    co_return answer;
  }

  // An unreadable user name or password is only logged and stays empty; the login is attempted
  // regardless.
  std::string user;
  try {
    user = settings->getRouteFinderUser();
  } catch (const std::exception& e) {
    platform::log::debug(std::string("route finder account not read: ") + e.what());
  }
  auto passwordLookup = settings->getRouteFinderPassword();
  std::string password;
  try {
    password = co_await passwordLookup;
  } catch (const std::exception& e) {
    platform::log::debug(std::string("route finder password not read: ") + e.what());
  }

  const platform::http::FormFields account{{"uid", user}, {"pwd", password}};
  auto loginRequest =
      http->postForm(base.url + RouteFinder::kLoginPath + "?" + RouteFinder::kLoginQuery, account);
  const Response login = co_await loginRequest;
  // Only a login without a reply ends the request. A reply with another status leaves the cookie
  // empty and the route is still asked for.
  if (!login.ok()) {
    answer.failure = problemOf(login, "route finder login");
    platform::log::info(answer.failure);
    co_return answer;
  }
  std::string cookie;
  if (login.status == 200) {
    cookie = login.header("set-cookie");
  } else {
    platform::log::info(problemOf(login, "route finder login refused") + "; asking without a session");
  }

  platform::http::RequestOptions options;
  options.headers = {{"Cookie", cookie}};
  const auto form = RouteFinder::routeForm(departure, destination, FaaDates::getCurrentCycle(), lowest, highest);
  auto routeRequest = http->postForm(base.url + RouteFinder::kRoutePath, form, options);
  const Response route = co_await routeRequest;
  if (auto problem = problemOf(route, "route finder"); !problem.empty()) {
    platform::log::info(problem);
    answer.failure = std::move(problem);
    co_return answer;
  }
  const auto text = decodeReplyBody(route.body, route.header("content-type"));
  if (!text) {
    answer.failure = "The route finder's answer could not be read";
    platform::log::info(answer.failure);
    co_return answer;
  }
  // An empty result is logged but not made a failure, so callers must check both members.
  answer.points = RouteFinder::parseAnswer(*text);
  if (answer.points.empty()) platform::log::debug("route finder: the answer holds no route");
  co_return answer;
}

}  // namespace

RouteFinder::RouteFinder(AppSettings& settings) : RouteFinder(settings, finderClient()) {}

RouteFinder::RouteFinder(AppSettings& settings, HttpClient& http) : settings_(&settings), http_(&http) {}

Task<RouteFinder::Answer> RouteFinder::findRoute(std::string departure, std::string destination,
                                                 std::string lowestAltitude, std::string highestAltitude) const {
  // Not a coroutine itself: it hands the pointers on by value, so the task does not refer to this
  // object.
  return ask(settings_, http_, std::move(departure), std::move(destination), std::move(lowestAltitude),
             std::move(highestAltitude));
}

platform::http::FormFields RouteFinder::routeForm(const std::string& departure, const std::string& destination,
                                                  const std::string& cycle, const std::string& lowestAltitude,
                                                  const std::string& highestAltitude) {
  return {{"id1", departure}, {"id2", destination}, {"nats", "R"},          {"rnav", "Y"},          {"dbid", cycle},
          {"easet", "Y"},     {"lvl", "L"},         {"minalt", lowestAltitude}, {"maxalt", highestAltitude}};
}

std::vector<Coordinate> RouteFinder::parseAnswer(std::string_view text) {
  std::vector<Coordinate> points;
  std::size_t start = 0;
  // The bound is inclusive, so empty text is handled as one empty line. The start moves past the
  // end after the last line, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Treats a carriage return and line feed as one line break.
    if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;

    const auto written = findWritten(line);
    // Lines without a coordinate are skipped, and at most one point is taken from a line.
    if (!written) continue;
    const auto lat = angle(written->degLat, written->minLat, written->secLatWhole, written->secLatFraction);
    const auto lon = angle(written->degLon, written->minLon, written->secLonWhole, written->secLonFraction);
    // Stops here but keeps the points already found, whereas a point out of range below is dropped
    // and the scan goes on.
    if (!lat || !lon) {
      platform::log::debug("route finder: a coordinate could not be read; the route ends before it");
      break;
    }
    // Upper bounds suffice because the fields hold digits only and cannot be negative.
    if (*lat > 90 || *lon > 180) {
      platform::log::debug("route finder: a coordinate outside the earth's range is left out");
      continue;
    }
    // The form accepts only N and W, so the longitude is negated: W 122&deg;15'0.0" becomes
    // -122.25.
    points.push_back({*lat, -*lon});
  }
  return points;
}

}  // namespace brenmoor

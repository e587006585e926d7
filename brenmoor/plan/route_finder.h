#pragma once
// RouteFinder: the client of the outside route-finding service. It logs in with the account of the
// settings, asks for a route between two airports and reads the route's coordinates from the answer.
//
// The account's user name is the setting "key-route-finder-user" and its password is kept by the
// secrets store; both travel form-encoded in the body of a POST over HTTPS (plain HTTP only to a
// loopback host, a test server), never in the address. The service's host is the setting
// "key-host-route-finder". Requests have a time-out.
//
// No request fails to its caller: the answer holds the points read (possibly none) and, when no
// route answer could be read, why. The settings and the HTTP client must outlive the request (the
// default client lives for the whole run). Main thread only.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/core/app_settings.h"
#include "brenmoor/geo/coordinate.h"
#include "platform/async/task.h"
#include "platform/http/http_client.h"

namespace brenmoor {

class RouteFinder {
 public:
  static constexpr const char* kLoginPath = "/login.php";
  static constexpr const char* kLoginQuery = "cmd=login";
  static constexpr const char* kRoutePath = "/autorte_run.php";
  static constexpr std::chrono::seconds kTimeout{30};

  static constexpr const char* kNotSet = "The route finder server is not set";
  // The start of the failure when the route finder's address is refused (plain http to a remote
  // host, user info, ...); the check's reason follows.
  static constexpr const char* kAddressRefused = "The route finder's address is refused: ";

  struct Answer {
    std::vector<Coordinate> points;
    // "" when a route answer was read (even one without points).
    std::string failure;
  };

  // Over the finder's own HTTP client (time-out kTimeout).
  explicit RouteFinder(AppSettings& settings);
  RouteFinder(AppSettings& settings, platform::http::HttpClient& http);

  // Logs in, then asks for the route between the two airports for the altitudes (feet, as decimal
  // digits) and the chart cycle in force. A refused login still asks, with an empty cookie.
  platform::Task<Answer> findRoute(std::string departure, std::string destination, std::string lowestAltitude,
                                   std::string highestAltitude) const;

  // The route request's form, in wire order.
  static platform::http::FormFields routeForm(const std::string& departure, const std::string& destination,
                                              const std::string& cycle, const std::string& lowestAltitude,
                                              const std::string& highestAltitude);

  // The points of an answer's text, one per line that holds the coordinate form
  //   N<deg>&deg;<min>'<sec.frac>"<blanks>W<deg>&deg;<min>'<sec.frac>"
  // (the first on the line; lines without one are skipped). Only north latitudes and west longitudes
  // are written so. Reading stops at a line whose numbers cannot be read (an empty degree or minute,
  // a seconds value that is only a point); a coordinate outside the earth's range is skipped.
  static std::vector<Coordinate> parseAnswer(std::string_view text);

 private:
  AppSettings* settings_;
  platform::http::HttpClient* http_;
};

}  // namespace brenmoor

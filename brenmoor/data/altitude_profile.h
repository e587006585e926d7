#pragma once
// Terrain elevations along a list of points, in feet: from the user database's elevation cache where
// known, the rest from the elevation service in one request, which is then cached.
//
// Elevation service: POST <base>/api/v1/lookup, a text body (text/plain; charset=utf-8)
//   {"locations":[{"latitude":35.2,"longitude":-97.5}, ...]}
// answered with status 200 and {"results":[{"elevation":<metres>}, ...]}, entry k for point k.
//
// Main thread only.

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "platform/async/task.h"

namespace platform::http {
class HttpClient;
}

namespace brenmoor::data {

class UserDatabaseHelper;

class AltitudeProfile {
 public:
  static constexpr double kUnknown = -std::numeric_limits<double>::infinity();
  static constexpr double kMetersToFeet = 3.28084;
  static constexpr char kLookupPath[] = "/api/v1/lookup";
  static constexpr char kContentType[] = "text/plain; charset=utf-8";

  // `serviceBase` gives the elevation service's base address ("https://host") at each call; the
  // empty text means the service is not set.
  AltitudeProfile(UserDatabaseHelper& cache, platform::http::HttpClient& client, std::function<std::string()> serviceBase);

  // One elevation in feet per point, in order; kUnknown where none is known. A service answer other
  // than 200 leaves the uncached points unknown and stores nothing. Fails when the service is not
  // set or cannot be reached, when its answer is not the JSON above, or when the cache fails.
  platform::Task<std::vector<double>> getAltitudeProfile(std::vector<Coordinate> points);

  // The request body for the points, in order.
  static std::string requestBody(const std::vector<Coordinate>& points);
  // The elevations (metres) of a 200 answer's body, in order; throws std::runtime_error when the
  // body is not such JSON.
  static std::vector<double> parseResults(const std::string& body);

 private:
  UserDatabaseHelper& cache_;
  platform::http::HttpClient& client_;
  std::function<std::string()> serviceBase_;
};

}  // namespace brenmoor::data

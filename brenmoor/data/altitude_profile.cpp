/*
 * Fills a list of elevations in two passes: cached values first, then one HTTP request for the
 * points the cache lacks. Two parallel lists, the request points and their original indexes, tie
 * each service answer back to its place in the result. Values are converted from metres to feet
 * before they are merged and stored, so the cache and the caller both see feet.
 */
#include "brenmoor/data/altitude_profile.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "brenmoor/data/user_database_helper.h"
#include "platform/http/http_client.h"

namespace brenmoor::data {

AltitudeProfile::AltitudeProfile(UserDatabaseHelper& cache, platform::http::HttpClient& client,
                                 std::function<std::string()> serviceBase)
    : cache_(cache), client_(client), serviceBase_(std::move(serviceBase)) {}

std::string AltitudeProfile::requestBody(const std::vector<Coordinate>& points) {
  nlohmann::ordered_json locations = nlohmann::ordered_json::array();
  for (const auto& p : points) {
    locations.push_back({{"latitude", p.latitude}, {"longitude", p.longitude}});
  }
  return nlohmann::ordered_json{{"locations", locations}}.dump();
}

std::vector<double> AltitudeProfile::parseResults(const std::string& body) {
  // With exceptions turned off, malformed text gives a discarded value, so it ends in the same
  // runtime_error as JSON of the wrong shape.
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object() || !json.contains("results") || !json["results"].is_array()) {
    throw std::runtime_error("elevation service answer is not a list of results");
  }
  std::vector<double> metres;
  for (const auto& r : json["results"]) {
    if (!r.is_object() || !r.contains("elevation") || !r["elevation"].is_number()) {
      throw std::runtime_error("elevation service result without an elevation");
    }
    metres.push_back(r["elevation"].get<double>());
  }
  return metres;
}

platform::Task<std::vector<double>> AltitudeProfile::getAltitudeProfile(std::vector<Coordinate> points) {
  std::vector<double> result(points.size(), kUnknown);
  auto reading = cache_.getElevations(points);
  std::vector<std::optional<double>> cached = co_await reading;
  std::vector<std::size_t> missing;
  std::vector<Coordinate> request;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i < cached.size() && cached[i]) {
      result[i] = *cached[i];
    } else {
      // With points A, B, C and only B cached, missing is {0, 2} and request is {A, C}, so
      // metres[1] later lands in result[2].
      missing.push_back(i);
      request.push_back(points[i]);
    }
  }
  // A fully cached list returns here, before the service address is asked for, so it works even
  // when no service is set.
  if (request.empty()) co_return result;

  const std::string base = serviceBase_ ? serviceBase_() : std::string();
  if (base.empty()) throw std::runtime_error("the elevation service is not set");
  const std::string url = base + kLookupPath;
  auto posting = client_.post(url, requestBody(request), kContentType);
  platform::http::Response response = co_await posting;
  if (!response.ok()) throw std::runtime_error("elevation service: " + response.errorText);
  if (response.status != 200) co_return result;

  std::vector<double> metres = parseResults(response.body);
  // A shorter answer leaves the remaining points at kUnknown, and surplus results are ignored.
  for (std::size_t k = 0; k < missing.size() && k < metres.size(); ++k) {
    result[missing[k]] = metres[k] * kMetersToFeet;
  }
  // Every known value is written, the cached ones again; unknown ones are skipped by the helper.
  auto storing = cache_.insertElevations(points, result);
  co_await storing;
  co_return result;
}

}  // namespace brenmoor::data

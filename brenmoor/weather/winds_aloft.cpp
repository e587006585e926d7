/*
 * Decodes winds-aloft groups and works out the wind between their levels. filledGroups closes gaps
 * from the level above, decodeWind turns a group into direction and speed, and getWindAtAltitude
 * blends the two levels around an altitude. toList tabulates the result in steps of 3000 feet. If
 * either of the two groups cannot be decoded, direction and speed are both missing.
 */
#include "brenmoor/weather/winds_aloft.h"

#include <cmath>

#include "brenmoor/destination/row_values.h"
#include "platform/text/number_text.h"
#include "platform/time/date_time.h"

namespace brenmoor {

namespace {

// toMap and fromMap pair these names with their group arrays by index, so all three must keep the
// same order.
constexpr const char* kColumns[] = {"w0k", "w3k", "w6k", "w9k", "w12k", "w18k", "w24k", "w30k", "w34k", "w39k"};

std::string padded(std::int64_t v, std::size_t width) {
  std::string s = platform::text::intToText(v);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Two ASCII digits exactly (no sign, no blank).
std::optional<int> twoDigitNumber(const std::string& s, std::size_t at) {
  // The caller must make sure that at + 1 lies within the text; decodeWind tests for four
  // characters first.
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

// Hour 6 gives "06H".
std::string WindsAloft::keySuffix(int forecastHour) { return padded(forecastHour, 2) + "H"; }

data::Row WindsAloft::toMap() const {
  data::Row row = Weather::toMap();
  const std::array<const std::string*, 10> groups = {&w0k, &w3k, &w6k, &w9k, &w12k, &w18k, &w24k, &w30k, &w34k, &w39k};
  for (std::size_t i = 0; i < groups.size(); ++i) row[kColumns[i]] = *groups[i];
  return row;
}

std::shared_ptr<WindsAloft> WindsAloft::fromMap(const data::Row& row) {
  auto w = std::make_shared<WindsAloft>();
  w->readCommon(row);
  const std::array<std::string*, 10> groups = {&w->w0k,  &w->w3k,  &w->w6k,  &w->w9k,  &w->w12k,
                                               &w->w18k, &w->w24k, &w->w30k, &w->w34k, &w->w39k};
  for (std::size_t i = 0; i < groups.size(); ++i) *groups[i] = readText(row, kColumns[i]);
  return w;
}

std::pair<std::optional<int>, std::optional<int>> WindsAloft::decodeWind(const std::string& group,
                                                                          double nmToDistance) {
  if (group.size() < 4) return {std::nullopt, std::nullopt};
  const auto dd = twoDigitNumber(group, 0);
  const auto ss = twoDigitNumber(group, 2);
  if (!dd || !ss) return {std::nullopt, std::nullopt};
  int direction = *dd * 10;
  int speed = *ss;
  // 9900 stands for light and variable wind. It is tested first because the branch below would
  // make it 490° at 100.
  if (direction == 990 && speed == 0) return {0, 0};
  // Speeds from 100 knots up are coded with 50 added to the two direction digits: 7315 gives 730
  // and 15, which become 230° and 115.
  if (direction >= 510) {
    direction -= 500;
    speed += 100;
  }
  return {direction, static_cast<int>(std::round(speed * nmToDistance))};
}

std::array<std::string, 10> WindsAloft::filledGroups() const {
  std::array<std::string, 10> g = {w0k, w3k, w6k, w9k, w12k, w18k, w24k, w30k, w34k, w39k};
  // Runs downward from the second highest level, so a filled gap feeds the one below: with w6k and
  // w9k empty, both take w12k. An empty top level has nothing above it and stays empty.
  for (std::size_t i = g.size() - 1; i-- > 0;) {
    if (g[i].empty()) g[i] = g[i + 1];
  }
  return g;
}

std::pair<std::optional<double>, std::optional<double>> WindsAloft::getWindAtAltitude(double altitudeFeet,
                                                                                      double nmToDistance) const {
  if (altitudeFeet < 0) return {0.0, 0.0};
  const auto groups = filledGroups();
  // The search stops at the last level but one, so that i + 1 stays a valid level. Above the top
  // level the last pair's line is carried on.
  std::size_t i = 0;
  while (i + 2 < kLevelFeet.size() && altitudeFeet >= kLevelFeet[i + 1]) ++i;
  const auto [lowDirection, lowSpeed] = decodeWind(groups[i], nmToDistance);
  const auto [highDirection, highSpeed] = decodeWind(groups[i + 1], nmToDistance);
  if (!lowDirection || !lowSpeed || !highDirection || !highSpeed) return {std::nullopt, std::nullopt};
  const double fraction = (altitudeFeet - kLevelFeet[i]) / (kLevelFeet[i + 1] - kLevelFeet[i]);
  // The turn from the lower to the upper direction the short way round: 350° to 010° is +20°.
  double turn = static_cast<double>(*highDirection - *lowDirection);
  if (turn > 180) turn -= 360;
  if (turn < -180) turn += 360;
  // fmod keeps the sign: from 010° to 350° the turn is -20°, three quarters of it gives -5°, and
  // the next line makes that 355°.
  double direction = std::fmod(*lowDirection + turn * fraction, 360.0);
  if (direction < 0) direction += 360;
  // A sum a rounding below 0° comes back as 360° once 360 is added: that is north.
  if (direction >= 360) direction -= 360;
  const double speed = *lowSpeed + static_cast<double>(*highSpeed - *lowSpeed) * fraction;
  // Above the top level the fraction exceeds 1, and a falling speed could run below zero.
  return {direction, std::max(0.0, speed)};
}

std::vector<std::pair<std::string, std::string>> WindsAloft::toList(double nmToDistance) const {
  const auto groups = filledGroups();
  std::vector<std::pair<std::string, std::string>> rows;
  for (int altitude = 0; altitude <= 39000; altitude += 3000) {
    const auto [direction, speed] = getWindAtAltitude(altitude, nmToDistance);
    std::string text;
    // Rounding can print 360°, as for 359.6°, although the direction itself stays below 360.
    if (direction) text += padded(static_cast<std::int64_t>(std::round(*direction)), 3) + "°";
    text += " @";
    if (speed) text += platform::text::intToText(static_cast<std::int64_t>(std::round(*speed)));
    std::string group = "N/A";
    // The group shown is the filled one, so it may come from a higher level; altitudes between
    // levels keep N/A beside their computed wind.
    for (std::size_t level = 0; level < kLevelFeet.size(); ++level) {
      if (kLevelFeet[level] == altitude) group = groups[level];
    }
    rows.emplace_back(padded(altitude, 5), text + " (" + group + ")");
  }
  return rows;
}

std::string WindsAloft::toString() const {
  const auto expiry = platform::DateTime::fromMsUtc(expiresMs);
  // An expiry on the 5th at 18:00 UTC reads 051800Z.
  return station + " (Temps negative above 24000)\nValid till " + padded(expiry.day(), 2) + padded(expiry.hour(), 2) +
         "00Z";
}

}  // namespace brenmoor

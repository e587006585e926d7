/*
 * Turns each new position into a picture of the surroundings for the rest of the program to read.
 * update() finishes its database reads first and holds the answers in locals, then writes the
 * public fields in one stretch without suspending, so no reader sees half an update. getWind()
 * works from the wind record that the last successful lookup left there.
 */
#include "brenmoor/core/area.h"

#include <algorithm>

#include "brenmoor/core/app_settings.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/weather/winds_cache.h"

namespace brenmoor {

Area::Area(Sources sources) : Area(std::move(sources), data::MainDatabaseHelper::instance()) {}

Area::Area(Sources sources, data::MainDatabaseHelper& database) : sources_(std::move(sources)), database_(database) {}

Area::~Area() { alive_.end(); }

// Names and opacities pair by position, so a layer without an opacity counts as hidden. With the
// default lists "Obstacles" is at index 11, whose opacity is 0: no obstacle search is made.
bool Area::obstaclesVisible() const {
  const AppSettings* settings = sources_.settings ? sources_.settings() : nullptr;
  if (!settings || !settings->isInitialised()) return false;
  const auto layers = settings->getLayers();
  const auto opacity = settings->getLayersOpacity();
  const auto it = std::find(layers.begin(), layers.end(), kObstaclesLayer);
  if (it == layers.end()) return false;
  const auto index = static_cast<std::size_t>(it - layers.begin());
  return index < opacity.size() && opacity[index] > 0;
}

platform::Task<void> Area::update(GeoPosition position) {
  auto latest = alive_.next();
  const Coordinate here = position.coordinate();

  auto geoQuery = database_.getGeoInfo(here);
  const auto geo = co_await geoQuery;
  // After a suspension the area may be gone, so this test has to come before the next use of a
  // member.
  if (!latest) co_return;

  std::optional<std::vector<Coordinate>> found;
  if (obstaclesVisible()) {
    auto obstacleQuery = database_.findObstacles(here, GeoCalculations::convertAltitude(position.altitude));
    found = co_await obstacleQuery;
    if (!latest) co_return;
  }
  // A later update has started: its answer is the one to keep.
  if (!latest.current()) co_return;

  geoidHeight = geo.first;
  variation = geo.second;
  // With the layer hidden no search ran and the earlier list stays; a search that finds nothing
  // empties it.
  if (found) obstacles = std::move(*found);

  const std::string w0 = WindsCache::getWind0kFromMetar(sources_.metar ? sources_.metar() : nullptr, here);
  WeatherCache* winds = sources_.winds ? sources_.winds() : nullptr;
  const auto station = WindsCache::locateNearestStation(here);
  if (winds && station) {
    auto record = std::dynamic_pointer_cast<const WindsAloft>(winds->get(*station + kForecastSuffix));
    if (record) {
      // The cached record is shared and const, so the surface wind goes into a copy.
      WindsAloft copy = *record;
      copy.w0k = w0;
      windsAloft = std::move(copy);
    }
  }
  change.bump();
}

std::pair<double, double> Area::getWind(double altitudeFeet) {
  if (!windsAloft) return {0, 0};
  const auto units = sources_.units ? sources_.units() : nullptr;
  const auto [direction, speed] = windsAloft->getWindAtAltitude(altitudeFeet, units ? units->nmToDistance : 1.0);
  return {direction.value_or(0), speed.value_or(0)};
}

}  // namespace brenmoor

/*
 * Fills a loader for one place from three reads, and turns the result into the screen's title and
 * tab choice. The constructor derives a provisional destination from the coordinate alone;
 * getAll() replaces it, then adds the VORs and the airspace, both looked up by the source's
 * coordinate. The title and tab functions keep no state and work from their arguments.
 */
#include "brenmoor/info/longpress_future.h"

#include <cmath>

#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/destination/destination_factory.h"
#include "brenmoor/geo/geo_calculations.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"

namespace brenmoor {

namespace {
constexpr std::size_t kTitleNameLength = 16;
}

LongPressFuture::LongPressFuture(DestinationPtr from) : source(std::move(from)) {
  // A null source is accepted here and gives the default coordinate, but getAll() dereferences
  // source and so needs a real one.
  const Coordinate at = source ? source->coordinate : Coordinate{};
  const std::string name = Destination::toSexagesimal(at);
  destination = std::make_shared<Destination>(name, std::string(Destination::kTypeGps), "GPS", at);
}

platform::Task<std::shared_ptr<LongPressFuture>> LongPressFuture::getAll(std::shared_ptr<LongPressFuture> loader) {
  auto& db = data::MainDatabaseHelper::instance();
  auto made = DestinationFactory::make(loader->source);
  // Each answer is stored before the next read starts, so a failure leaves the earlier fields
  // filled.
  loader->destination = co_await made;
  auto vors = db.findNearestVOR(loader->source->coordinate);
  loader->vors = co_await vors;
  auto saa = db.getSaa(loader->source->coordinate);
  loader->saa = co_await saa;
  co_return loader;
}

std::array<bool, 7> longPressTabs(const LongPressTabsIn& in) {
  std::array<bool, 7> tabs{};
  tabs[static_cast<int>(LongPressTab::main)] = true;
  tabs[static_cast<int>(LongPressTab::ad)] = in.airport;
  tabs[static_cast<int>(LongPressTab::metar)] = in.airport && in.metarOrTaf;
  tabs[static_cast<int>(LongPressTab::notam)] = in.airport;
  tabs[static_cast<int>(LongPressTab::sua)] = in.airspace;
  tabs[static_cast<int>(LongPressTab::wind)] = in.winds;
  tabs[static_cast<int>(LongPressTab::st)] = in.sounding;
  return tabs;
}

std::string longPressTitle(const Destination& shown, const Destination& pressed, const Coordinate& own,
                           double areaVariation) {
  const auto& geo = GeoCalculations::instance();
  std::string name = shown.facilityName;
  if (platform::text::codePointCount(name) > kTitleNameLength) name = platform::text::cutCodePoints(name, kTitleNameLength);
  // Distance and bearing run from the aircraft to the pressed place, while name, identifier and
  // elevation come from shown. A distance of 11.6 prints as 12.
  const double distance = geo.calculateDistance(own, pressed.coordinate);
  const double bearing = geo.calculateBearing(own, pressed.coordinate);
  std::string title = name + " (" + shown.locationID + ") " +
                      platform::text::intToText(static_cast<std::int64_t>(std::round(distance))) + " " +
                      GeoCalculations::getGeneralDirectionFrom(bearing, areaVariation);
  if (shown.elevation) {
    title += "; EL " + platform::text::intToText(static_cast<std::int64_t>(std::round(*shown.elevation)));
  }
  return title;
}

}  // namespace brenmoor

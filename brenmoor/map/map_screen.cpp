/*
 * Runs the moving map: it builds the tile, route and overlay layers, stacks them in drawing order
 * and refreshes them as storage notifies it. The constructor restores the saved camera, creates
 * the layers, subscribes to position, tick, route and warnings, and then fills everything once;
 * the destructor saves the camera and unsubscribes. build() assembles the whole stack again after
 * a change of layers, while the listeners refresh only the parts their data touches. Lookups that
 * finish later, for the overlay key and for a long press, first check that the screen still
 * exists.
 */
#include "brenmoor/map/map_screen.h"

#include <glibmm/miscutils.h>
#include <glibmm/spawn.h>
#include <gtkmm/window.h>

#include <cmath>

#include "brenmoor/shell/api_key_dialog.h"
#include "brenmoor/charts/chart.h"
#include "brenmoor/charts/chart_catalogue.h"
#include "brenmoor/core/constants.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/map/map_markers_view.h"
#include "platform/log/log.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"

namespace brenmoor {

namespace pm = platform::map;
namespace names = map_layer_names;
using map_view::makeAttributionLayer;
using map_view::toCoordinate;
using map_view::toLatLng;

namespace {

// The desktop's location (privacy) settings, where the desktop has its settings program; nothing
// otherwise. A fixed program and argument, looked up on the PATH.
void openDesktopLocationSettings() {
  const std::string program = Glib::find_program_in_path("gnome-control-center");
  if (program.empty()) return;
  try {
    // The arguments go as a vector, with no shell to interpret them, and the call returns without
    // waiting for the program. A failed start is only logged.
    Glib::spawn_async("", std::vector<std::string>{program, "location"}, Glib::SPAWN_DEFAULT);
  } catch (const Glib::Error& e) {
    platform::log::warning("opening the location settings: " + std::string(e.what()));
  }
}

}  // namespace

MapScreen::MapScreen(Storage& storage, Hooks hooks)
    : storage_(storage),
      hooks_(std::move(hooks)),
      chartTypes_(ChartCatalogue::getCategories()),
      ruler_(GeoCalculations::instance()),
      chartType_(storage.settings.getChartType()),
      chartMaxZoom_(ChartCategory::chartTypeToZoom(chartType_)),
      layers_(storage.settings.getLayers(), storage.settings.getLayersOpacity()),
      northUp_(storage.settings.getNorthUp()),
      http_(platform::http::ClientConfig{platform::http::kDefaultUserAgent, std::chrono::seconds(30), 6, 24}),
      map_([&] {
        // The view takes its camera at construction, so the saved centre, zoom and rotation are
        // gathered here and the first frame already shows the place the user left.
        pm::MapViewOptions o;
        o.camera.initialCenter = {storage.settings.getCenterLatitude(), storage.settings.getCenterLongitude()};
        o.camera.initialZoom = storage.settings.getZoom();
        o.camera.initialRotation = storage.settings.getRotation();
        o.camera.minZoom = 2;
        o.camera.maxZoom = 20;
        o.background = Constants::mapBackgroundColor;
        return o;
      }()),
      drawer_(WarningsActions{}) {
  // These layers are created empty so that build() can stack them before any content has been
  // made.
  for (auto* p : {&tapeLabels_, &ringLabels_, &runwayLabels_, &waypoints_, &ownship_, &rulerMarkers_,
                  &overlays_.traffic, &overlays_.obstacles, &overlays_.tooltip}) {
    *p = std::make_shared<pm::MarkerLayer>();
  }
  overlays_.nexrad = std::make_shared<pm::OverlayImageLayer>();
  overlays_.plate = std::make_shared<pm::OverlayImageLayer>();
  overlays_.track = std::make_shared<pm::PolylineLayer>();
  rings_ = std::make_shared<pm::CircleLayer>();
  routeLines_ = std::make_shared<pm::PolylineLayer>();
  remainingPath_ = std::make_shared<pm::PolylineLayer>();
  osmAttribution_ = makeAttributionLayer("OpenStreetMap contributors");
  openaipAttribution_ = makeAttributionLayer("OpenAIP contributors");

  // Must follow the layer creation above: the key lookup started here ends in build(), which uses
  // the overlay layers and sets the tooltip's opacity without a null check.
  makeOnlineLayers();

  // The drawer's actions reach back into the screen.
  if (!hooks_.openLocationSettings) hooks_.openLocationSettings = openDesktopLocationSettings;
  // Replaces the empty actions the drawer was constructed with. The lambdas read hooks_ when they
  // are called, so the default set just above is the one they use.
  drawer_.setActions(WarningsActions{
      [this] { hooks_.openLocationSettings(); },
      [this] { hooks_.openLocationSettings(); },
      [this](const std::string& route) { push(route); },
      [this] { closeIssues(); }});

  add(map_);
  buildControls();

  // In order: a tap closes the issues and the tooltip, a long press looks up the point, a pointer
  // move feeds the ruler, and a map event refreshes the distance tape.
  map_.view().setCallbacks(pm::MapViewCallbacks{
      [this](pm::LatLng) {
        closeIssues();
        hideTooltip();
      },
      [this](pm::LatLng p) { onLongPress(p); },
      [this](pm::LatLng p) { ruler_.setPointer(toCoordinate(p)); },
      [this](const pm::MapEvent& e) {
        // Remembered between events because gpsListen() passes it to the follower with each
        // position, so that a fix arriving in the middle of a gesture is known as such.
        if (e.kind == pm::MapEventKind::MoveStart) userMoving_ = true;
        if (e.kind == pm::MapEventKind::MoveEnd) userMoving_ = false;
        handleEvent();
      }});

  // The returned handles keep the subscriptions; the destructor drops them before the members that
  // the lambdas use are destroyed.
  listeners_.push_back(storage_.positionNotifier.addListener([this] { gpsListen(); }));
  listeners_.push_back(storage_.tickNotifier.addListener([this] { timeListen(); }));
  listeners_.push_back(storage_.route.change.addListener([this] { routeListen(); }));
  listeners_.push_back(storage_.warningNotifier.addListener([this] { warningListen(); }));
  listenToOverlays();
  tapeListener_ = distanceTape_.addListener([this] { makeTapeLabels(); });
  rulerListener_ = ruler_.change.addListener([this] {
    makeRulerMarkers();
    updateToggleColours();
  });

  // Nothing has been drawn yet, so every part is made once here. routeShown_ is stored along with
  // the first route drawing, giving routeListen() something to compare the next notification with.
  build();
  routeShown_ = routeShown();
  makeRouteLines();
  makeWaypointMarkers();
  makeRemainingPath();
  makeOwnship();
  makeRings();
  makeRulerMarkers();
  warningListen();
  show_all();
}

MapScreen::~MapScreen() {
  // The camera comes back as the user left it.
  if (storage_.settings.isInitialised()) {
    // Read while the map still exists; the centre, zoom and rotation stored here are the ones the
    // constructor reads back.
    const pm::MapCamera& c = map_.controller().camera();
    platform::detach(storage_.settings.setZoom(c.zoom), "storing the map's zoom");
    platform::detach(storage_.settings.setCenterLatitude(c.center.latitude), "storing the map's latitude");
    platform::detach(storage_.settings.setCenterLongitude(c.center.longitude), "storing the map's longitude");
    platform::detach(storage_.settings.setRotation(c.rotation), "storing the map's rotation");
  }
  // The subscriptions and the view's callbacks capture this, so they go first, before member
  // destruction begins.
  listeners_.clear();
  tapeListener_.reset();
  rulerListener_.reset();
  follow_.reset();
  map_.view().setCallbacks({});
}

// The view has to be reached through a non-const map_, hence the cast; the stack itself is handed
// out read-only.
const std::vector<std::shared_ptr<pm::MapLayer>>& MapScreen::stackedLayers() const {
  return const_cast<MapScreen*>(this)->map_.view().layers();
}

// At least 1, so layout arithmetic has a usable size even while the camera still reports zero.
double MapScreen::windowWidth() const { return std::max(1.0, const_cast<MapScreen*>(this)->map_.controller().camera().width); }
double MapScreen::windowHeight() const {
  return std::max(1.0, const_cast<MapScreen*>(this)->map_.controller().camera().height);
}
double MapScreen::stripHeight() const {
  return Constants::screenHeightForInstruments(WindowMetrics{windowWidth(), windowHeight(), 0});
}

// Dark is the default: without a theme notifier, or with one holding the dark theme, the result is
// Dark.
platform::ui::Brightness MapScreen::brightness() const {
  const bool dark = !storage_.themeNotifier || storage_.themeNotifier->value() == AppTheme::dark;
  return dark ? platform::ui::Brightness::Dark : platform::ui::Brightness::Light;
}

const platform::ui::Palette& MapScreen::palette() const { return platform::ui::Palette::of(brightness()); }

std::uint32_t MapScreen::cardColor() const { return palette().surface.argb(0.6); }
std::uint32_t MapScreen::cardTextColor() const { return palette().onSurface.argb(1.0); }

// Without a navigator the caller gets a task that is already finished with an empty value, so
// waiting on it ends at once.
platform::Task<std::any> MapScreen::showDestination(Gtk::Widget& from, DestinationList places) {
  auto* nav = platform::ui::Navigator::of(from);
  if (nav == nullptr) {
    platform::log::warning("the point information screen has no navigator to open on");
    return platform::Task<std::any>::ready(std::any());
  }
  return nav->push("/popup", std::any(std::move(places)));
}

// A push hook, when set, replaces navigation completely. Otherwise the enclosing navigator opens
// the route, and with neither nothing happens.
void MapScreen::push(const std::string& route, const std::any& args) {
  if (hooks_.push) {
    hooks_.push(route, args);
    return;
  }
  if (auto* nav = platform::ui::Navigator::of(*this)) {
    platform::detach(nav->push(route, args), "the screen " + route);
  }
}

// --- tile layers ---

std::shared_ptr<pm::TileLayer> MapScreen::makeOnlineLayer(const std::string& base, const OnlineTileSource& source,
                                                           std::shared_ptr<pm::TileStore> store) {
  // Callers keep the null: build() skips it when stacking, and timeListen() skips it when setting
  // radar opacities.
  if (base.empty()) return nullptr;  // the service is not set
  pm::NetworkTileOptions options;
  options.urlTemplate = base + source.pathTemplate;
  options.tmsRows = source.tmsRows;
  auto provider = std::make_shared<pm::NetworkTileProvider>(http_, options, std::move(store));
  pm::TileLayerOptions layerOptions;
  layerOptions.maxNativeZoom = source.maxNativeZoom;
  return std::make_shared<pm::TileLayer>(provider, layerOptions, storage_.clock());
}

void MapScreen::makeOnlineLayers() {
  auto& s = storage_.settings;
  const std::string radarBase = s.getServiceUrl(Service::RadarTiles);
  for (std::size_t i = 0; i < kRadarFrameCount; ++i) {
    auto store = i < storage_.mesonetCache.size() ? storage_.mesonetCache[i] : nullptr;
    // A null layer is stored too, so that a position in radarLayers_ stays the frame number that
    // mesonetOpacity is indexed by.
    radarLayers_.push_back(makeOnlineLayer(radarBase, radarTileSource(i), store));
  }
  osmLayer_ = makeOnlineLayer(s.getServiceUrl(Service::StreetTiles), streetTileSource(), storage_.osmCache);
  topoLayer_ = makeOnlineLayer(s.getServiceUrl(Service::TopoTiles), topoTileSource(), storage_.topoCache);

  // The overlay service needs its key, which the Secret Service hands over later; without one the
  // layer is not made (the service refuses every tile).
  auto alive = alive_.watch();
  auto key = s.getOverlayApiKey();
  // The lambda keeps its own copy of the task to read the result from. The liveness check comes
  // first because the lookup may end after the screen is gone; get() throws if the lookup failed,
  // which is logged and leaves the overlay layer unmade.
  key.onDone([this, alive, key] {
    if (!alive) return;
    try {
      setOverlayApiKey(key.get());
    } catch (const std::exception&) {
      platform::log::exception("looking up the overlay key", std::current_exception());
    }
  });
}

// Also handles a changed or removed key: an invalid one clears the layer. build() has to follow,
// since the map's stack still holds the previous layer until it is replaced.
void MapScreen::setOverlayApiKey(const std::string& key) {
  overlayKey_ = key;
  openaipLayer_ = isValidOverlayApiKey(key) ? makeOnlineLayer(storage_.settings.getServiceUrl(Service::OverlayTiles),
                                                              overlayTileSource(key), storage_.openaipCache)
                                            : nullptr;
  build();
}

// --- build ---

void MapScreen::build() {
  chartMaxZoom_ = ChartCategory::chartTypeToZoom(chartType_);
  // A new chart layer only for another chart type: the decoded tiles of the one shown stay, so a
  // slider or mode change does not blank the chart while it is read again.
  const std::string chartTemplate = chartTileTemplate(storage_.dataDir, chartType_);
  // The path template identifies the chart set, so comparing it tells whether the existing layer
  // still fits. A new layer also takes the new chart type's maximum native zoom.
  if (!chartLayer_ || chartTemplate != chartTemplate_) {
    chartTemplate_ = chartTemplate;
    pm::FileTileOptions o;
    o.pathTemplate = chartTemplate;
    o.tmsRows = true;
    const std::string assets = storage_.config().assetsDir;
    // The assets directory is captured by value, so the callback does not depend on this screen or
    // its storage.
    o.placeholderPath = [assets](const pm::TileId& t) { return chartPlaceholderPath(assets, t.x, t.y, t.z); };
    pm::TileLayerOptions lo;
    lo.maxNativeZoom = chartMaxZoom_;
    chartLayer_ = std::make_shared<pm::TileLayer>(std::make_shared<pm::FileTileProvider>(o), lo, storage_.clock());
  }

  // Starts from the current options so only rotation changes: the user may turn the map by gesture
  // only while north-up is off.
  pm::GestureOptions g = map_.view().gestures().options();
  g.rotate = !northUp_;
  map_.view().setGestureOptions(g);

  std::vector<std::shared_ptr<pm::MapLayer>> stack;
  // The order of the calls is the drawing order, the first at the bottom. A layer that is null or
  // has opacity 0 stays out of the stack, so showing it again takes another build().
  auto add = [&](std::string_view name, const std::shared_ptr<pm::MapLayer>& layer) {
    const double o = layers_.of(name);
    if (!layer || o <= 0) return;
    layer->setOpacity(o);
    stack.push_back(layer);
  };
  add(names::kOsm, osmLayer_);
  // The credit is shown only along with the tiles it belongs to, not when the street service is
  // unset.
  if (osmLayer_) add(names::kOsm, osmAttribution_);
  add(names::kTopo, topoLayer_);
  add(names::kOpenAip, openaipLayer_);
  if (openaipLayer_) add(names::kOpenAip, openaipAttribution_);
  add(names::kChart, chartLayer_);
  if (layers_.visible(names::kGeoJson)) {
    for (const auto& l : geoJsonLayers()) add(names::kGeoJson, l);
  }

  radarOpacity_ = layers_.of(names::kRadar);
  if (radarOpacity_ > 0) {
    // Radar frames bypass add(), because each has its own opacity from the animation and must be
    // stacked even at 0: timeListen() only changes opacities and never restacks. At the first
    // build mesonetOpacity may be shorter than the frame list, and the missing entries count as 0.
    for (std::size_t i = 0; i < radarLayers_.size(); ++i) {
      if (!radarLayers_[i]) continue;
      const double o = i < storage_.mesonetOpacity.size() ? storage_.mesonetOpacity[i] : 0.0;
      radarLayers_[i]->setOpacity(o);
      stack.push_back(radarLayers_[i]);  // in its frame opacity, which may be 0 for now
    }
  }
  radarProgress_.set_opacity(radarOpacity_);
  radarProgress_.set_visible(radarOpacity_ > 0);
  radarProgress_.set_value(brenmoor::radarProgress(storage_.tickNotifier.value()));
  instruments_.setPfdOpacity(layers_.of(names::kPfd));

  // Overlay content is made only while its layer is visible, so hidden data costs no work; turning
  // the layer on comes through here and makes it fresh.
  if (layers_.visible(names::kWeather)) {
    for (const auto& l : weatherLayers()) add(names::kWeather, l);
    makeNexradOverlay();
    add(names::kWeather, overlays_.nexrad);
  }
  if (layers_.visible(names::kTfr)) {
    for (const auto& l : tfrLayers()) add(names::kTfr, l);
  }
  if (layers_.visible(names::kPlate)) makePlateOverlay();
  add(names::kPlate, overlays_.plate);
  if (layers_.visible(names::kTraffic)) makeTrafficMarkers();
  add(names::kTraffic, overlays_.traffic);
  if (layers_.visible(names::kTracks)) makeTrackLine();
  add(names::kTracks, overlays_.track);
  add(names::kCircles, tapeLabels_);
  add(names::kCircles, rings_);
  add(names::kCircles, ringLabels_);
  if (layers_.visible(names::kObstacles)) makeObstacleMarkers();
  add(names::kObstacles, overlays_.obstacles);
  add(names::kNav, routeLines_);
  add(names::kNav, runwayLabels_);
  add(names::kNav, remainingPath_);
  add(names::kNav, waypoints_);
  add(names::kNav, ownship_);
  add(names::kNav, rulerMarkers_);  // hidden with "Nav"
  // The tooltip belongs to no named layer, so no layer setting supplies its opacity.
  overlays_.tooltip->setOpacity(1);
  stack.push_back(overlays_.tooltip);  // over everything, whatever the opacities
  map_.view().setLayers(std::move(stack));
  // The tape shows from the start, not only after the first move of the map.
  handleEvent();
  map_.queue_draw();
}

// --- listeners ---

void MapScreen::gpsListen() {
  const GeoPosition& p = storage_.positionNotifier.value();
  auto& c = map_.controller();
  std::optional<Coordinate> center;
  // Before the map has a size its camera gives no usable centre, so the follower is told there is
  // none.
  if (c.hasViewport()) center = toCoordinate(c.camera().center);
  // The follower answers with a move or with nothing, which leaves the map where it is. A move
  // sets centre and rotation, and the zoom stays as it was.
  if (auto move = follow_.onPosition(p, center, userMoving_, northUp_)) {
    try {
      c.move(toLatLng(move->center), c.camera().zoom, move->rotation);
    } catch (const std::exception&) {
      // A failing move is ignored; the next fix tries again.
      platform::log::exception("following the aircraft", std::current_exception());
    }
  }
  makeOwnship();
  makeRings();
  if (layers_.visible(names::kTracks)) makeTrackLine();
  // Only a map that is not held north-up can have been turned by this fix.
  if (!northUp_) updateNorthUpButton();
}

// Runs on each tick: it advances the radar animation, then refreshes what depends on time. Hidden
// radar, weather and traffic are skipped, while the remaining path is always remade.
void MapScreen::timeListen() {
  const std::int64_t t = storage_.tickNotifier.value();
  if (radarOpacity_ > 0) {
    const auto o = radarFrameOpacities(t, radarOpacity_);
    // Kept in storage so that a build() between ticks gives each frame the opacity it has now
    // instead of restarting the animation.
    storage_.mesonetOpacity.assign(o.begin(), o.end());
    for (std::size_t i = 0; i < radarLayers_.size(); ++i) {
      if (radarLayers_[i]) radarLayers_[i]->setOpacity(o[i]);
    }
    radarProgress_.set_value(brenmoor::radarProgress(t));
    map_.queue_draw();
  }
  makeRemainingPath();
  if (layers_.visible(names::kWeather)) makeNexradOverlay();
  if (layers_.visible(names::kTraffic)) makeTrafficMarkers();
}

// Gathers what the route drawing depends on into one comparable value. The points' coordinates,
// types and names are included, so an edited waypoint counts as a change even when the passed,
// current and next parts stay equal; so do the rubber-banding setting and a drag starting or
// ending.
MapScreen::RouteShown MapScreen::routeShown() const {
  const PlanRoute& route = storage_.route;
  RouteShown shown{route.pathPassed, route.pathCurrent, route.pathNext,
                   route.currentWaypoint ? route.currentWaypoint->destination() : nullptr,
                   {},
                   storage_.settings.isInitialised() && storage_.settings.isRubberBanding(),
                   routeDragging_};
  shown.points.reserve(route.allDestinations.size());
  for (const DestinationPtr& d : route.allDestinations) {
    shown.points.push_back(RoutePoint{d->coordinate, d->type, d->facilityName, d->locationID});
  }
  return shown;
}

void MapScreen::routeListen() {
  // The route notifies also when nothing visible has changed, so the new snapshot is compared
  // first and the lines and markers are rebuilt only on a difference.
  RouteShown shown = routeShown();
  if (shown == routeShown_) return;  // the tick's update of an unchanged route
  routeShown_ = std::move(shown);
  makeRouteLines();
  makeWaypointMarkers();
}

// Recomputes the distance tape for the present camera. Setting the value notifies tapeListener_,
// which remakes the labels. Without a viewport, screen points cannot be turned into coordinates,
// so it does nothing.
void MapScreen::handleEvent() {
  const auto& c = map_.controller();
  if (!c.hasViewport()) return;
  const pm::MapCamera camera = c.camera();
  auto toMap = [&camera](double x, double y) { return toCoordinate(camera.screenToLatLng({x, y})); };
  distanceTape_.setValue(computeDistanceTape(storage_.positionNotifier.value().coordinate(), toMap, camera.width,
                                             camera.height, stripHeight(), GeoCalculations::instance()));
}

void MapScreen::onLongPress(pm::LatLng point) {
  // Latest wins: only the newest long press opens its point, whichever lookup finishes first.
  auto latest = longPress_.next();
  const Coordinate at = toCoordinate(point);
  // The hook, when set, stands in for the database lookup; both give a task that is finished by
  // the same code below.
  auto found = hooks_.findNear ? hooks_.findNear(at) : data::MainDatabaseHelper::instance().findNear(at);
  // The first check must come before any use of this. Example: press A, then press B; if B's
  // lookup ends first its popup opens, and A's later result is dropped.
  found.onDone([this, latest, found] {
    if (!latest) return;  // the screen went away meanwhile
    if (!latest.current()) {
      platform::log::debug("map long press: an older lookup finished after a newer press, dropped");
      return;
    }
    DestinationList list;
    try {
      // Rethrows a failed lookup, which is logged and opens nothing.
      list = found.get();
    } catch (const std::exception&) {
      platform::log::exception("finding what lies at the long press", std::current_exception(), true);
      return;
    }
    // A press with nothing near it opens no popup.
    if (list.empty()) return;
    push("/popup", std::any(list));
  });
}

namespace {
// Wraps the map as a screen for the tab host and owns it, so destroying the tab saves the camera.
// Only the drawer hook is filled; with the others empty, push() uses the navigator and long
// presses use the database.
class MapTab : public platform::ui::Screen {
 public:
  MapTab(Storage& storage, std::function<void()> openDrawer) : map_(storage, MapScreen::Hooks{std::move(openDrawer), {}, {}, {}}) {}
  Gtk::Widget& widget() override { return map_; }

 private:
  MapScreen map_;
};
}  // namespace

std::unique_ptr<platform::ui::Screen> makeMapTab(Storage& storage, std::function<void()> openDrawer) {
  return std::make_unique<MapTab>(storage, std::move(openDrawer));
}

}  // namespace brenmoor

#include "brenmoor/map/map_screen.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>
#include <glibmm/miscutils.h>
#include <glibmm/spawn.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <numbers>

#include "brenmoor/shell/api_key_dialog.h"
#include "brenmoor/charts/chart.h"
#include "brenmoor/charts/chart_catalogue.h"
#include "brenmoor/core/constants.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/destination/airport.h"
#include "brenmoor/destination/destination_factory.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/map/map_painters.h"
#include "brenmoor/core/storage.h"
#include "platform/log/log.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"

namespace brenmoor {

namespace pm = platform::map;
namespace names = map_layer_names;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kRed = 0xFFF44336;
constexpr std::uint32_t kCyanAccent = 0xFF18FFFF;
constexpr std::uint32_t kPurpleAccent = 0xFFE040FB;
constexpr std::uint32_t kGrey = 0xFF9E9E9E;
constexpr std::uint32_t kBrown = 0xFF795548;
constexpr std::uint32_t kGreen = 0xFF4CAF50;
constexpr std::uint32_t kPurple = 0xFF9C27B0;
constexpr std::uint32_t kLabelBackground = 0xA0E040FB;

pm::LatLng toLatLng(const Coordinate& c) { return {c.latitude, c.longitude}; }
Coordinate toCoordinate(const pm::LatLng& p) { return {p.latitude, p.longitude}; }

std::vector<pm::LatLng> toLatLngs(const std::vector<Coordinate>& cs) {
  std::vector<pm::LatLng> out;
  out.reserve(cs.size());
  for (const auto& c : cs) out.push_back(toLatLng(c));
  return out;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Plain text (never markup) centred in the box, shrunk until it fits when `shrink` is set.
void drawText(cairo_t* cr, const std::string& text, double x, double y, double w, double h, double size,
              PangoWeight weight, std::uint32_t argb, bool shrink) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_text(layout, text.c_str(), -1);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_weight(font, weight);
  int tw = 0, th = 0;
  for (double s = size;; s -= 1) {
    pango_font_description_set_absolute_size(font, std::max(1.0, s) * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_get_pixel_size(layout, &tw, &th);
    if (!shrink || s <= 1 || (tw <= w && th <= h)) break;
  }
  pm::setSourceArgb(cr, argb);
  cairo_move_to(cr, x + (w - tw) / 2, y + (h - th) / 2);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

void fillCircle(cairo_t* cr, double w, double h, std::uint32_t argb) {
  pm::setSourceArgb(cr, argb);
  cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
}

void roundedBox(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
}

// The attribution of an online layer: a small text at the bottom right, raised by half the view.
class AttributionLayer : public pm::MapLayer {
 public:
  explicit AttributionLayer(std::string text) : text_(std::move(text)) {}
  void paint(cairo_t* cr, const pm::MapCamera& camera) override {
    const double w = 220, h = 18;
    const double x = camera.width - w - 4;
    const double y = camera.height / 2 - h;
    cairo_save(cr);
    pm::setSourceArgb(cr, 0x99FFFFFF);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    drawText(cr, text_, x, y, w, h, 11, PANGO_WEIGHT_NORMAL, kBlack, true);
    cairo_restore(cr);
  }

 private:
  std::string text_;
};

Gtk::Image* iconImage(const char* name) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  return image;
}

void styleRoundButton(Gtk::Button& b, const char* icon, const char* tooltip) {
  b.set_image(*iconImage(icon));
  b.set_always_show_image(true);
  b.set_tooltip_text(tooltip);
  b.get_style_context()->add_class("map-round-button");
  b.set_size_request(36, 36);
}

pm::Polyline line(std::vector<Coordinate> points, double width, std::uint32_t color, double border) {
  pm::Polyline l;
  l.points = toLatLngs(points);
  l.width = width;
  l.color = color;
  l.borderWidth = border;
  l.borderColor = kBlack;
  return l;
}

// The desktop's location (privacy) settings, where the desktop has its settings program; nothing
// otherwise. A fixed program and argument, looked up on the PATH.
void openDesktopLocationSettings() {
  const std::string program = Glib::find_program_in_path("gnome-control-center");
  if (program.empty()) return;
  try {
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
  for (auto* p : {&tapeLabels_, &ringLabels_, &runwayLabels_, &waypoints_, &ownship_, &rulerMarkers_, &geoJsonLayer_,
                  &weatherLayer_, &tfrLayer_, &plateLayer_, &trafficLayer_, &tracksLayer_, &obstaclesLayer_}) {
    *p = std::make_shared<pm::MarkerLayer>();
  }
  rings_ = std::make_shared<pm::CircleLayer>();
  routeLines_ = std::make_shared<pm::PolylineLayer>();
  remainingPath_ = std::make_shared<pm::PolylineLayer>();
  osmAttribution_ = std::make_shared<AttributionLayer>("OpenStreetMap contributors");
  openaipAttribution_ = std::make_shared<AttributionLayer>("OpenAIP contributors");

  makeOnlineLayers();

  // The drawer's actions reach back into the screen.
  if (!hooks_.openLocationSettings) hooks_.openLocationSettings = openDesktopLocationSettings;
  drawer_.setActions(WarningsActions{
      [this] { hooks_.openLocationSettings(); },
      [this] { hooks_.openLocationSettings(); },
      [this](const std::string& route) { push(route); },
      [this] { closeIssues(); }});

  add(map_);
  buildControls();

  map_.view().setCallbacks(pm::MapViewCallbacks{
      [this](pm::LatLng) { closeIssues(); },
      [this](pm::LatLng p) { onLongPress(p); },
      [this](pm::LatLng p) { ruler_.setPointer(toCoordinate(p)); },
      [this](const pm::MapEvent& e) {
        if (e.kind == pm::MapEventKind::MoveStart) userMoving_ = true;
        if (e.kind == pm::MapEventKind::MoveEnd) userMoving_ = false;
        handleEvent();
      }});

  listeners_.push_back(storage_.positionNotifier.addListener([this] { gpsListen(); }));
  listeners_.push_back(storage_.tickNotifier.addListener([this] { timeListen(); }));
  listeners_.push_back(storage_.route.change.addListener([this] { routeListen(); }));
  listeners_.push_back(storage_.warningNotifier.addListener([this] { warningListen(); }));
  tapeListener_ = distanceTape_.addListener([this] { makeTapeLabels(); });
  rulerListener_ = ruler_.change.addListener([this] {
    makeRulerMarkers();
    updateToggleColours();
  });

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
    const pm::MapCamera& c = map_.controller().camera();
    platform::detach(storage_.settings.setZoom(c.zoom), "storing the map's zoom");
    platform::detach(storage_.settings.setCenterLatitude(c.center.latitude), "storing the map's latitude");
    platform::detach(storage_.settings.setCenterLongitude(c.center.longitude), "storing the map's longitude");
    platform::detach(storage_.settings.setRotation(c.rotation), "storing the map's rotation");
  }
  listeners_.clear();
  tapeListener_.reset();
  rulerListener_.reset();
  follow_.reset();
  map_.view().setCallbacks({});
}

const std::vector<std::shared_ptr<pm::MapLayer>>& MapScreen::stackedLayers() const {
  return const_cast<MapScreen*>(this)->map_.view().layers();
}

double MapScreen::windowWidth() const { return std::max(1.0, const_cast<MapScreen*>(this)->map_.controller().camera().width); }
double MapScreen::windowHeight() const {
  return std::max(1.0, const_cast<MapScreen*>(this)->map_.controller().camera().height);
}
double MapScreen::stripHeight() const {
  return Constants::screenHeightForInstruments(WindowMetrics{windowWidth(), windowHeight(), 0});
}

namespace {
std::uint32_t argbOf(const platform::ui::Rgba& c, double alpha) {
  const auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return (byte(alpha) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}
}  // namespace

const platform::ui::Palette& MapScreen::palette() const {
  const bool dark = !storage_.themeNotifier || storage_.themeNotifier->value() == AppTheme::dark;
  return platform::ui::Palette::of(dark ? platform::ui::Brightness::Dark : platform::ui::Brightness::Light);
}

std::uint32_t MapScreen::cardColor() const { return argbOf(palette().surface, 0.6); }
std::uint32_t MapScreen::cardTextColor() const { return argbOf(palette().onSurface, 1.0); }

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
    radarLayers_.push_back(makeOnlineLayer(radarBase, radarTileSource(i), store));
  }
  osmLayer_ = makeOnlineLayer(s.getServiceUrl(Service::StreetTiles), streetTileSource(), storage_.osmCache);
  topoLayer_ = makeOnlineLayer(s.getServiceUrl(Service::TopoTiles), topoTileSource(), storage_.topoCache);

  // The overlay service needs its key, which the Secret Service hands over later; without one the
  // layer is not made (the service refuses every tile).
  std::weak_ptr<Alive> alive = alive_;
  auto key = s.getOverlayApiKey();
  key.onDone([this, alive, key] {
    if (alive.expired()) return;
    try {
      setOverlayApiKey(key.get());
    } catch (const std::exception&) {
      platform::log::exception("looking up the overlay key", std::current_exception());
    }
  });
}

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
  if (!chartLayer_ || chartTemplate != chartTemplate_) {
    chartTemplate_ = chartTemplate;
    pm::FileTileOptions o;
    o.pathTemplate = chartTemplate;
    o.tmsRows = true;
    const std::string assets = storage_.config().assetsDir;
    o.placeholderPath = [assets](const pm::TileId& t) { return chartPlaceholderPath(assets, t.x, t.y, t.z); };
    pm::TileLayerOptions lo;
    lo.maxNativeZoom = chartMaxZoom_;
    chartLayer_ = std::make_shared<pm::TileLayer>(std::make_shared<pm::FileTileProvider>(o), lo, storage_.clock());
  }

  pm::GestureOptions g = map_.view().gestures().options();
  g.rotate = !northUp_;
  map_.view().setGestureOptions(g);

  std::vector<std::shared_ptr<pm::MapLayer>> stack;
  auto add = [&](std::string_view name, const std::shared_ptr<pm::MapLayer>& layer) {
    const double o = layers_.of(name);
    if (!layer || o <= 0) return;
    layer->setOpacity(o);
    stack.push_back(layer);
  };
  add(names::kOsm, osmLayer_);
  if (osmLayer_) add(names::kOsm, osmAttribution_);
  add(names::kTopo, topoLayer_);
  add(names::kOpenAip, openaipLayer_);
  if (openaipLayer_) add(names::kOpenAip, openaipAttribution_);
  add(names::kChart, chartLayer_);
  add(names::kGeoJson, geoJsonLayer_);

  radarOpacity_ = layers_.of(names::kRadar);
  if (radarOpacity_ > 0) {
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

  add(names::kWeather, weatherLayer_);
  add(names::kTfr, tfrLayer_);
  add(names::kPlate, plateLayer_);
  add(names::kTraffic, trafficLayer_);
  add(names::kTracks, tracksLayer_);
  add(names::kCircles, tapeLabels_);
  add(names::kCircles, rings_);
  add(names::kCircles, ringLabels_);
  add(names::kObstacles, obstaclesLayer_);
  add(names::kNav, routeLines_);
  add(names::kNav, runwayLabels_);
  add(names::kNav, remainingPath_);
  add(names::kNav, waypoints_);
  add(names::kNav, ownship_);
  add(names::kNav, rulerMarkers_);  // always last, hidden with "Nav"
  map_.view().setLayers(std::move(stack));
  // The tape shows from the start, not only after the first move of the map.
  handleEvent();
  map_.queue_draw();
}

// --- controls ---

void MapScreen::buildControls() {
  radarProgress_.set_range(0, 1);
  radarProgress_.set_draw_value(false);
  radarProgress_.set_sensitive(false);  // shows the animation; takes no input
  radarProgress_.set_halign(Gtk::ALIGN_START);
  radarProgress_.set_valign(Gtk::ALIGN_START);
  radarProgress_.set_no_show_all(true);
  add_overlay(radarProgress_);
  instruments_.attach(*this);

  issuesButton_.set_halign(Gtk::ALIGN_END);
  issuesButton_.set_valign(Gtk::ALIGN_START);
  issuesButton_.set_margin_end(8);  // the disc stays whole inside the window's edge
  issuesButton_.signal_clicked().connect([this] { openIssues(); });
  add_overlay(issuesButton_);

  center_.set_halign(Gtk::ALIGN_CENTER);
  center_.set_valign(Gtk::ALIGN_END);
  center_.set_margin_bottom(8 + Constants::bottomNavBarHeight);  // above the main screen's bottom bar
  center_.get_style_context()->add_class("map-translucent-button");
  center_.signal_clicked().connect([this] {
    if (centerLongPressed_) {
      centerLongPressed_ = false;
      return;
    }
    tapCenter();
  });
  centerLongPress_ = Gtk::GestureLongPress::create(center_);
  centerLongPress_->set_propagation_phase(Gtk::PHASE_TARGET);
  centerLongPress_->signal_pressed().connect([this](double, double) {
    centerLongPressed_ = true;
    longPressCenter();
  });
  add_overlay(center_);

  menu_.set_halign(Gtk::ALIGN_START);
  menu_.set_valign(Gtk::ALIGN_END);
  menu_.set_margin_start(8);
  menu_.set_margin_bottom(8 + Constants::bottomNavBarHeight);  // above the main screen's bottom bar
  menu_.signal_clicked().connect([this] { tapMenu(); });
  add_overlay(menu_);

  styleRoundButton(measure_, "applications-engineering-symbolic", "Measure distances and bearings");
  measure_.signal_clicked().connect([this] { tapMeasure(); });
  styleRoundButton(northUpButton_, "find-location-symbolic", "Press to enable track up navigation");
  // Drawn here: north-up a navigation arrow, track-up an arrow in a circle turned by the heading.
  northUpArt_.set_size_request(24, 24);
  northUpArt_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& c) {
    cairo_t* cr = c->cobj();
    const double w = northUpArt_.get_allocated_width(), h = northUpArt_.get_allocated_height();
    const Gdk::RGBA ink = northUpButton_.get_style_context()->get_color(northUpButton_.get_state_flags());
    cairo_set_source_rgba(cr, ink.get_red(), ink.get_green(), ink.get_blue(), ink.get_alpha());
    cairo_translate(cr, w / 2, h / 2);
    const double r = std::min(w, h) / 2 - 2;
    if (!northUp_) {
      cairo_set_line_width(cr, 2);
      cairo_arc(cr, 0, 0, r, 0, 2 * std::numbers::pi);
      cairo_stroke(cr);
      cairo_rotate(cr, radians(storage_.positionNotifier.value().heading));
    }
    const double k = northUp_ ? r : r * 0.7;
    cairo_move_to(cr, 0, -k);
    cairo_line_to(cr, k * 0.7, k);
    cairo_line_to(cr, 0, k * 0.5);
    cairo_line_to(cr, -k * 0.7, k);
    cairo_close_path(cr);
    cairo_fill(cr);
    return true;
  });
  northUpButton_.set_image(northUpArt_);
  northUpButton_.signal_clicked().connect([this] { tapNorthUp(); });
  styleRoundButton(rubberBand_, "mail-forward-symbolic", "Enable rubber banding");
  rubberBand_.signal_clicked().connect([this] { tapRubberBanding(); });
  styleRoundButton(note_, "document-edit-symbolic", "Write a note");
  note_.signal_clicked().connect([this] { push("/notes"); });
  styleRoundButton(chartButton_, "image-x-generic-symbolic", "Select the chart type");
  chartButton_.signal_clicked().connect([this] { openChartMenu(); });
  styleRoundButton(layersButton_, "view-paged-symbolic", "Select the layers to show on the Map screen");
  layersButton_.signal_clicked().connect([this] { openLayersMenu(); });
  for (Gtk::Button* b : {&measure_, &northUpButton_, &rubberBand_, &note_, &chartButton_, &layersButton_}) {
    actionRow_.pack_start(*b, Gtk::PACK_SHRINK);
  }
  actionRow_.set_halign(Gtk::ALIGN_END);
  actionRow_.set_valign(Gtk::ALIGN_END);
  actionRow_.set_margin_end(8);
  actionRow_.set_margin_bottom(8 + Constants::bottomNavBarHeight);  // above the main screen's bottom bar
  add_overlay(actionRow_);

  layersMenu_.set_relative_to(layersButton_);
  layersMenu_.add(layersBox_);
  chartMenu_.set_relative_to(chartButton_);
  chartMenu_.add(chartBox_);

  drawerRevealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  drawerRevealer_.set_halign(Gtk::ALIGN_END);
  drawerRevealer_.set_valign(Gtk::ALIGN_FILL);
  drawerRevealer_.add(drawer_);
  drawer_.set_size_request(320, -1);
  drawerRevealer_.set_reveal_child(false);
  add_overlay(drawerRevealer_);

  // The controls' own look over the map: translucent round buttons in the theme's colours, red
  // while a mode is on, and the issues sign on a black disc.
  platform::ui::Rgba back = palette().surface;
  back.a = 0.7;
  const std::string css = ".map-round-button { border-radius: 18px; min-width: 36px; min-height: 36px; padding: 0;"
                          " background-image: none; background-color: " + back.css() +
                          "; color: " + palette().primary.css() +
                          "; }\n"
                          ".map-round-button.map-button-active { color: rgba(244,67,54,1); }\n"
                          ".map-translucent-button { background-image: none; background-color: " + back.css() +
                          "; }\n"
                          ".map-issues-button { background-image: none; background-color: black; border-radius: 20px;"
                          " padding: 0; color: rgba(244,67,54,1); }\n";
  auto provider = Gtk::CssProvider::create();
  try {
    provider->load_from_data(css);
  } catch (const Glib::Error& e) {
    platform::log::warning("the map's style sheet: " + std::string(e.what()));
  }
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&measure_, &northUpButton_, &rubberBand_, &note_, &chartButton_,
                                                       &layersButton_, &center_, &menu_, &issuesButton_}) {
    w->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  menu_.get_style_context()->add_class("map-translucent-button");

  updateNorthUpButton();
  updateToggleColours();
}

void MapScreen::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  placeOverlays();
  handleEvent();
}

void MapScreen::placeOverlays() {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  if (w <= 0 || h <= 0) return;
  const double s = Constants::screenHeightForInstruments(WindowMetrics{w, h, 0});
  const int top = static_cast<int>(s);
  if (issuesButton_.get_margin_top() != top) issuesButton_.set_margin_top(top);
  if (radarProgress_.get_margin_top() != top + 20) radarProgress_.set_margin_top(top + 20);
  radarProgress_.set_margin_start(10);
  const int pw = static_cast<int>(w / 3);
  int cw = 0, ch = 0;
  radarProgress_.get_size_request(cw, ch);
  if (cw != pw || ch != 30) radarProgress_.set_size_request(pw, 30);
  const int dt = static_cast<int>(h / 8), db = static_cast<int>(h / 10);
  if (drawerRevealer_.get_margin_top() != dt) drawerRevealer_.set_margin_top(dt);
  if (drawerRevealer_.get_margin_bottom() != db) drawerRevealer_.set_margin_bottom(db);
}

void MapScreen::updateNorthUpButton() {
  northUpButton_.set_tooltip_text(northUp_ ? "Press to enable track up navigation"
                                            : "Press to enable North up navigation");
  northUpArt_.queue_draw();
}

void MapScreen::updateToggleColours() {
  auto mark = [](Gtk::Button& b, bool on) {
    auto ctx = b.get_style_context();
    if (on) {
      ctx->add_class("map-button-active");
    } else {
      ctx->remove_class("map-button-active");
    }
  };
  mark(measure_, ruler_.active);
  mark(rubberBand_, storage_.settings.isInitialised() && storage_.settings.isRubberBanding());
}

void MapScreen::tapMeasure() {
  if (ruler_.active) {
    ruler_.init();
  } else {
    ruler_.start();
  }
}

void MapScreen::tapNorthUp() {
  northUp_ = !northUp_;
  platform::detach(storage_.settings.setNorthUp(northUp_), "storing north up");
  updateNorthUpButton();
  build();
}

void MapScreen::tapRubberBanding() {
  platform::detach(storage_.settings.setRubberBanding(!storage_.settings.isRubberBanding()),
                   "storing the route's rubber band");
  updateToggleColours();
  makeWaypointMarkers();
}

void MapScreen::tapCenter() {
  const GeoPosition& p = storage_.position;
  map_.controller().move(toLatLng(p.coordinate()), map_.controller().camera().zoom, followRotation(p, northUp_));
}

void MapScreen::longPressCenter() {
  const GeoPosition& p = storage_.position;
  map_.controller().move(toLatLng(p.coordinate()), chartMaxZoom_, followRotation(p, northUp_));
}

void MapScreen::tapMenu() {
  if (storage_.settings.shouldShowReview() && Constants::shouldShouldReview) {
    // The review request is switched off in this product.
  }
  if (hooks_.openDrawer) hooks_.openDrawer();
}

// --- layers menu ---

void MapScreen::buildLayersMenu() {
  for (Gtk::Widget* child : layersBox_.get_children()) {
    layersBox_.remove(*child);
    delete child;
  }
  sliders_.clear();
  fillingMenu_ = true;
  const auto& ns = layers_.names();
  for (std::size_t i = 0; i < ns.size(); ++i) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_size_request(-1, 48);
    auto* nameBox = Gtk::make_managed<Gtk::EventBox>();
    auto* name = Gtk::make_managed<Gtk::Label>();
    name->set_text(ns[i]);
    name->set_xalign(0);
    name->set_size_request(100, -1);
    nameBox->add(*name);
    // A tap on the row outside its slider closes the menu.
    nameBox->signal_button_release_event().connect([this](GdkEventButton*) {
      closeMenus();
      return true;
    });
    auto* slider = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
    slider->set_range(0, 1);
    slider->set_increments(0.25, 0.25);
    slider->set_draw_value(false);
    slider->set_size_request(200, -1);
    for (double m : {0.0, 0.25, 0.5, 0.75, 1.0}) slider->add_mark(m, Gtk::POS_BOTTOM, "");
    slider->set_value(layers_.values()[i]);
    slider->signal_value_changed().connect([this, i, slider] {
      if (fillingMenu_) return;
      onSlider(i, slider->get_value());
    });
    row->pack_start(*nameBox, Gtk::PACK_SHRINK);
    row->pack_start(*slider, Gtk::PACK_EXPAND_WIDGET);
    layersBox_.pack_start(*row, Gtk::PACK_SHRINK);
    sliders_.push_back(slider);
  }
  layersBox_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  auto* key = Gtk::make_managed<Gtk::Button>("Overlay API key…");
  key->set_relief(Gtk::RELIEF_NONE);
  key->signal_clicked().connect([this] {
    closeMenus();
    openApiKeyDialog();
  });
  layersBox_.pack_start(*key, Gtk::PACK_SHRINK);
  layersBox_.set_border_width(8);
  layersBox_.show_all();
  fillingMenu_ = false;
}

void MapScreen::openLayersMenu() {
  chartMenu_.popdown();
  buildLayersMenu();
  layersMenu_.popup();
}

bool MapScreen::layersMenuOpen() const { return layersMenu_.get_visible(); }

void MapScreen::closeMenus() {
  layersMenu_.popdown();
  chartMenu_.popdown();
}

void MapScreen::onSlider(std::size_t index, double value) {
  const double snapped = snapOpacity(value);
  if (index < sliders_.size() && sliders_[index]->get_value() != snapped) {
    // The slider shows the step it acts on; that correction is no new change.
    fillingMenu_ = true;
    sliders_[index]->set_value(snapped);
    fillingMenu_ = false;
  }
  const auto effects = layers_.setFromSlider(index, snapped);
  if (!effects.changed) return;

  if (effects.resetTrack) storage_.gpsRecorder.reset();
  if (effects.saveTrack) {
    platform::detach(storage_.settings.setDocumentPage("User Docs"), "storing the documents page");
    std::weak_ptr<Alive> alive = alive_;
    auto saved = storage_.gpsRecorder.saveKml();
    saved.onDone([this, alive, saved] {
      if (alive.expired()) return;
      try {
        saved.get();
      } catch (const std::exception&) {
        platform::log::exception("saving the track", std::current_exception(), true);
        return;  // not written: the menu stays open
      }
      closeMenus();
      push("/documents");
    });
  }
  platform::detach(storage_.settings.setLayersOpacity(layers_.values()), "storing the layers");
  build();
  platform::detach(storage_.settings.setAudibleAlertsEnabled(effects.audibleAlerts), "storing the audible alerts");
}

// --- chart menu ---

void MapScreen::buildChartMenu() {
  for (Gtk::Widget* child : chartBox_.get_children()) {
    chartBox_.remove(*child);
    delete child;
  }
  for (const std::string& type : chartTypes_) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* check = Gtk::make_managed<Gtk::Image>();
    check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
    check->set_opacity(type == chartType_ ? 1.0 : 0.0);
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(type);
    label->set_xalign(0);
    row->pack_start(*check, Gtk::PACK_SHRINK);
    row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    b->add(*row);
    b->set_relief(Gtk::RELIEF_NONE);
    b->signal_clicked().connect([this, type] { selectChartType(type); });
    chartBox_.pack_start(*b, Gtk::PACK_SHRINK);
  }
  chartBox_.set_border_width(6);
  chartBox_.show_all();
}

void MapScreen::openChartMenu() {
  layersMenu_.popdown();
  buildChartMenu();
  chartMenu_.popup();
}

void MapScreen::selectChartType(const std::string& type) {
  closeMenus();
  chartType_ = type;
  platform::detach(storage_.settings.setChartType(type), "storing the chart type");
  build();
}

// --- overlay key ---

void MapScreen::openApiKeyDialog() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  std::weak_ptr<Alive> alive = alive_;
  apiKeyDialog_ = std::make_unique<ApiKeyDialog>(window, storage_.settings, [this, alive](const std::string& key) {
    if (alive.expired()) return;
    setOverlayApiKey(key);
  });
  apiKeyDialog_->present();
}

// --- issues ---

void MapScreen::warningListen() {
  issuesButton_.setShow(storage_.warningNotifier.value());
  IssueFlags f;
  f.gpsPermissionDenied = storage_.gpsPermissionDenied;
  f.gpsDisabled = storage_.gpsDisabled;
  f.dataMissing = storage_.chartsMissing;
  f.dataExpired = storage_.chartsExpired;
  f.termsSigned = !storage_.settings.isInitialised() || storage_.settings.isSigned();
  f.noGpsLock = storage_.positionLost;
  drawer_.setFlags(f);
}

void MapScreen::openIssues() {
  warningListen();
  drawerRevealer_.set_reveal_child(true);
}

void MapScreen::closeIssues() { drawerRevealer_.set_reveal_child(false); }

// --- listeners ---

void MapScreen::gpsListen() {
  const GeoPosition& p = storage_.positionNotifier.value();
  auto& c = map_.controller();
  std::optional<Coordinate> center;
  if (c.hasViewport()) center = toCoordinate(c.camera().center);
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
  if (!northUp_) updateNorthUpButton();
}

void MapScreen::timeListen() {
  const std::int64_t t = storage_.tickNotifier.value();
  if (radarOpacity_ > 0) {
    const auto o = radarFrameOpacities(t, radarOpacity_);
    storage_.mesonetOpacity.assign(o.begin(), o.end());
    for (std::size_t i = 0; i < radarLayers_.size(); ++i) {
      if (radarLayers_[i]) radarLayers_[i]->setOpacity(o[i]);
    }
    radarProgress_.set_value(brenmoor::radarProgress(t));
    map_.queue_draw();
  }
  makeRemainingPath();
  trafficView_.update(*trafficLayer_, storage_.trafficCache, northUp_, storage_.settings.audibleAlertsEnabled,
                      storage_.positionNotifier.value().heading);
}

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
  RouteShown shown = routeShown();
  if (shown == routeShown_) return;  // the tick's update of an unchanged route
  routeShown_ = std::move(shown);
  makeRouteLines();
  makeWaypointMarkers();
}

void MapScreen::handleEvent() {
  const auto& c = map_.controller();
  if (!c.hasViewport()) return;
  const pm::MapCamera camera = c.camera();
  auto toMap = [&camera](double x, double y) { return toCoordinate(camera.screenToLatLng({x, y})); };
  distanceTape_.setValue(computeDistanceTape(storage_.positionNotifier.value().coordinate(), toMap, camera.width,
                                             camera.height, stripHeight(), GeoCalculations::instance()));
}

void MapScreen::onLongPress(pm::LatLng point) {
  std::weak_ptr<Alive> alive = alive_;
  auto found = data::MainDatabaseHelper::instance().findNear(toCoordinate(point));
  found.onDone([this, alive, found] {
    if (alive.expired()) return;  // the screen went away meanwhile
    DestinationList list;
    try {
      list = found.get();
    } catch (const std::exception&) {
      platform::log::exception("finding what lies at the long press", std::current_exception(), true);
      return;
    }
    if (list.empty()) return;
    push("/popup", std::any(list));
  });
}

// --- builders ---

void MapScreen::makeTapeLabels() {
  const DistanceTape& tape = distanceTape_.value();
  const std::uint32_t card = cardColor();
  const std::uint32_t ink = cardTextColor();
  std::vector<pm::Marker> markers;
  for (std::size_t i = 0; i < tape.points.size() && i < tape.texts.size(); ++i) {
    pm::Marker m;
    m.point = toLatLng(tape.points[i]);
    m.width = 32;
    m.height = 30;
    m.rotationRule = pm::MarkerRotation::Upright;
    const std::string text = tape.texts[i];
    m.paint = [text, card, ink](cairo_t* cr, double w, double h) {
      roundedBox(cr, 0, 0, w, h, 12);
      pm::setSourceArgb(cr, card);
      cairo_fill(cr);
      drawText(cr, text, 3, 3, w - 6, h - 6, 14, PANGO_WEIGHT_SEMIBOLD, ink, true);
    };
    markers.push_back(std::move(m));
  }
  tapeLabels_->setMarkers(std::move(markers));
}

void MapScreen::makeRings() {
  const GeoPosition& p = storage_.positionNotifier.value();
  std::vector<pm::Circle> circles;
  if (storage_.units) {
    for (const RangeRing& r : rangeRings(p, *storage_.units)) {
      pm::Circle c;
      c.center = toLatLng(r.center);
      c.radiusMetres = r.radiusMetres;
      c.fillColor = 0;
      c.borderColor = r.borderColor;
      c.borderWidth = kRingBorderWidth;
      circles.push_back(c);
    }
  }
  rings_->setCircles(std::move(circles));

  std::vector<pm::Marker> labels;
  for (const auto& [at, text] : ringLabels(p, GeoCalculations::instance())) {
    pm::Marker m;
    m.point = toLatLng(at);
    m.rotationRule = pm::MarkerRotation::Upright;
    m.paint = [text](cairo_t* cr, double w, double h) {
      fillCircle(cr, w, h, Constants::bottomNavBarBackgroundColor);
      drawText(cr, text, 0, 0, w, h, 14, PANGO_WEIGHT_NORMAL, kWhite, true);
    };
    labels.push_back(std::move(m));
  }
  ringLabels_->setMarkers(std::move(labels));
}

void MapScreen::makeRouteLines() {
  const PlanRoute& route = storage_.route;
  std::vector<pm::Polyline> lines;
  if (route.pathPassed.size() >= 2) lines.push_back(line(route.pathPassed, 6, kCyanAccent, 1));
  if (route.pathCurrent.size() >= 2) lines.push_back(line(route.pathCurrent, 4, kPurpleAccent, 2));
  if (route.pathNext.size() >= 2) lines.push_back(line(route.pathNext, 6, kGrey, 1));

  std::vector<pm::Marker> labels;
  if (route.currentWaypoint) {
    auto airport = std::dynamic_pointer_cast<AirportDestination>(route.currentWaypoint->destination());
    if (airport) {
      for (const MapRunway& r : Airport::getRunwaysForMap(*airport)) {
        lines.push_back(line({r.start, r.end, r.base}, 4, Constants::runwayMapColor, 1));
        pm::Marker m;
        m.point = toLatLng(r.end);
        m.width = 34;
        m.height = 30;
        m.rotationRule = pm::MarkerRotation::Upright;
        const std::string ident = r.ident;
        const std::uint32_t colour = r.best ? kGreen : kPurple;
        m.paint = [ident, colour](cairo_t* cr, double w, double h) {
          fillCircle(cr, w, h, colour);
          drawText(cr, ident, 0, 0, w, h, 14, PANGO_WEIGHT_NORMAL, kWhite, true);
        };
        labels.push_back(std::move(m));
      }
    }
  }
  routeLines_->setLines(std::move(lines));
  runwayLabels_->setMarkers(std::move(labels));
}

void MapScreen::makeRemainingPath() {
  std::vector<pm::Polyline> lines;
  std::vector<Coordinate> path;
  try {
    path = storage_.route.getPathFromLocation(storage_.position);
  } catch (const std::exception&) {
    // No unit system yet: no path this second.
    platform::log::exception("the remaining path", std::current_exception());
  }
  if (path == remainingPoints_) return;  // the same line: no new layer, no repaint
  remainingPoints_ = path;
  if (path.size() >= 2) lines.push_back(line(path, 4, kBrown, 2));
  remainingPath_->setLines(std::move(lines));
}

void MapScreen::makeWaypointMarkers() {
  const DestinationList& all = storage_.route.allDestinations;
  const bool rubber = storage_.settings.isInitialised() && storage_.settings.isRubberBanding();
  const bool dragging = routeDragging_;
  std::vector<pm::Marker> symbols;
  std::vector<pm::Marker> labels;
  std::weak_ptr<Alive> alive = alive_;

  for (std::size_t i = 0; i < all.size(); ++i) {
    const DestinationPtr& d = all[i];
    const int index = static_cast<int>(i);
    auto makeCurrent = [this, alive, index] {
      if (alive.expired()) return;
      storage_.route.setCurrentWaypointFromDestinationIndex(index);
    };
    auto drag = std::make_shared<pm::MarkerGestures>();
    drag->onTap = makeCurrent;
    if (rubber) {
      drag->onLongPressStart = [this, alive](pm::LatLng) {
        if (alive.expired() || !storage_.settings.isRubberBanding()) return;
        routeDragging_ = true;
        makeWaypointMarkers();
      };
      drag->onLongPressMove = [this, alive, index](pm::LatLng c) {
        if (alive.expired() || !storage_.settings.isRubberBanding() || !routeDragging_) return;
        storage_.route.replaceDestination(index, toCoordinate(c));
      };
      drag->onLongPressEnd = [this, alive, index](pm::LatLng c) {
        if (alive.expired() || !storage_.settings.isRubberBanding()) return;
        routeDragging_ = false;
        storage_.route.replaceDestinationFromDb(index, toCoordinate(c));
        makeWaypointMarkers();
      };
      drag->onLongPressCancel = [this, alive] {
        if (alive.expired()) return;
        routeDragging_ = false;
        makeWaypointMarkers();
      };
    }

    pm::Marker symbol;
    symbol.point = toLatLng(d->coordinate);
    symbol.rotationRule = pm::MarkerRotation::Upright;
    auto icon = DestinationFactory::getIcon(d->type, dragging ? kRed : kWhite);
    symbol.paint = [icon](cairo_t* cr, double w, double h) {
      fillCircle(cr, w, h, Constants::waypointBackgroundColor);
      if (icon) {
        const double iw = icon->get_width(), ih = icon->get_height();
        cairo_set_source_surface(cr, icon->cobj(), (w - iw) / 2, (h - ih) / 2);
        cairo_paint(cr);
      }
    };
    if (rubber) {
      // A tap on the symbol does nothing while rubber banding; a long press drags.
      auto onSymbol = std::make_shared<pm::MarkerGestures>(*drag);
      onSymbol->onTap = [] {};
      symbol.gestures = onSymbol;
    } else {
      symbol.gestures = drag;
    }
    symbols.push_back(std::move(symbol));

    pm::Marker label;
    label.point = toLatLng(d->coordinate);
    label.width = 64;
    label.height = 30;
    label.alignment = pm::Alignment::BelowRight;
    label.rotationRule = symbols.back().rotationRule;
    const std::string text = Destination::isGps(d->type) ? d->facilityName : d->locationID;
    const std::uint32_t bg = dragging ? kRed : kLabelBackground;
    label.paint = [text, bg](cairo_t* cr, double w, double h) {
      pm::setSourceArgb(cr, bg);
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_fill(cr);
      drawText(cr, text, 2, 2, w - 4, h - 4, 14, PANGO_WEIGHT_NORMAL, kWhite, true);
    };
    label.gestures = drag;
    labels.push_back(std::move(label));
  }
  for (auto& l : labels) symbols.push_back(std::move(l));
  waypoints_->setMarkers(std::move(symbols));
}

void MapScreen::makeOwnship() {
  const GeoPosition& p = storage_.positionNotifier.value();
  std::vector<pm::Marker> markers;

  pm::Marker plane;
  plane.point = toLatLng(p.coordinate());
  plane.width = 48;
  plane.height = std::max(48.0, (windowWidth() + windowHeight()) / 2);
  plane.rotationRule = pm::MarkerRotation::WithMap;
  plane.rotation = radians(p.heading);
  auto painter = std::make_shared<Plane>(storage_.ownshipIcon);
  plane.paint = [painter](cairo_t* cr, double w, double h) { painter->paint(cr, w, h); };
  markers.push_back(std::move(plane));

  try {
    const auto [direction, speed] = storage_.area.getWind(GeoCalculations::convertAltitude(p.altitude));
    if (std::isfinite(direction) && std::isfinite(speed)) {
      pm::Marker barb;
      barb.point = toLatLng(p.coordinate());
      barb.width = 64;
      barb.height = 64;
      barb.rasterize = false;  // the shaft reaches beyond the box
      WindBarbPainter wind(speed, direction);
      barb.paint = [wind](cairo_t* cr, double w, double h) { wind.paint(cr, w, h); };
      markers.push_back(std::move(barb));
    }
  } catch (const std::exception&) {
    // No unit system yet: no barb.
    platform::log::exception("the wind barb", std::current_exception());
  }

  pm::Marker north;
  north.point = toLatLng(p.coordinate());
  north.width = 48;
  north.height = 48;
  north.rasterize = false;  // the pointer reaches half a box beyond it
  NorthPainter pointer(storage_.area.variation);
  north.paint = [pointer](cairo_t* cr, double w, double h) { pointer.paint(cr, w, h); };
  markers.push_back(std::move(north));

  ownship_->setMarkers(std::move(markers));
}

void MapScreen::makeRulerMarkers() {
  std::vector<pm::Marker> markers;
  const auto points = ruler_.getPoints();
  for (const Coordinate& c : points) {
    pm::Marker m;
    m.point = toLatLng(c);
    m.rotationRule = pm::MarkerRotation::Upright;
    m.paint = [](cairo_t* cr, double w, double h) {
      const double r = std::min(w, h) / 2 - 2;
      pm::setSourceArgb(cr, 0x80FFFFFF);
      cairo_arc(cr, w / 2, h / 2, r, 0, 2 * std::numbers::pi);
      cairo_fill_preserve(cr);
      pm::setSourceArgb(cr, kBlack);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
      const double k = r * 0.5;
      cairo_move_to(cr, w / 2 - k, h / 2 - k);
      cairo_line_to(cr, w / 2 + k, h / 2 + k);
      cairo_move_to(cr, w / 2 + k, h / 2 - k);
      cairo_line_to(cr, w / 2 - k, h / 2 + k);
      cairo_stroke(cr);
    };
    markers.push_back(std::move(m));
  }
  const std::uint32_t card = cardColor();
  const std::uint32_t ink = cardTextColor();
  const auto legs = ruler_.getDistanceBearing();
  for (std::size_t i = 0; i < legs.size() && i + 1 < points.size(); ++i) {
    pm::Marker m;
    m.point = toLatLng(points[i + 1]);
    m.width = 128;
    m.height = 30;
    m.alignment = pm::Alignment::BelowRight;
    m.rotationRule = pm::MarkerRotation::Upright;
    const std::string text = std::to_string(legs[i].first) + "/" + std::to_string(legs[i].second) + "°";
    m.paint = [text, card, ink](cairo_t* cr, double w, double h) {
      pm::setSourceArgb(cr, card);
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_fill(cr);
      drawText(cr, text, 2, 2, w - 4, h - 4, 16, PANGO_WEIGHT_SEMIBOLD, ink, true);
    };
    markers.push_back(std::move(m));
  }
  rulerMarkers_->setMarkers(std::move(markers));
}

namespace {
class MapTab : public platform::ui::Screen {
 public:
  MapTab(Storage& storage, std::function<void()> openDrawer) : map_(storage, MapScreen::Hooks{std::move(openDrawer), {}, {}}) {}
  Gtk::Widget& widget() override { return map_; }

 private:
  MapScreen map_;
};
}  // namespace

std::unique_ptr<platform::ui::Screen> makeMapTab(Storage& storage, std::function<void()> openDrawer) {
  return std::make_unique<MapTab>(storage, std::move(openDrawer));
}

}  // namespace brenmoor

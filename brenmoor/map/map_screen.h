#pragma once
// MapScreen: the MAP tab. A tiled map in Web Mercator with fifteen named layers stacked in a fixed
// order, each in the opacity the layers menu gives it, that follows the aircraft (north-up or
// track-up), restores the camera it saved when last closed, animates the radar frames with the
// one-second tick, opens the point information route on a long press, and carries the controls over
// the map: the issues button and drawer, "Center", "Menu" and the action row.
//
// The screen lives while the tab is shown; destroying it saves the camera. It has no timers of its
// own: what changes each second rides the shared state's tick, what follows the aircraft its
// position notifier. Main thread only.
//
// Its code lies in four files: map_screen.cpp builds the stack of layers and listens to the shared
// state, map_markers_view.cpp fills the markers and route layers, map_overlays_view.cpp the data
// overlays (weather, restrictions, user shapes, radar, plate, traffic, track, obstacles) and their
// tooltips, map_controls_view.cpp makes the controls over the map with their menus and the issues
// drawer.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scale.h>

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/destination/destination.h"
#include "brenmoor/instruments/map_instruments_widget.h"
#include "brenmoor/map/map_layers.h"
#include "brenmoor/map/map_overlays.h"
#include "brenmoor/map/map_overlays_view.h"
#include "brenmoor/map/ruler.h"
#include "brenmoor/map/warnings_widget.h"
#include "brenmoor/traffic/traffic_layer_view.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/http/http_client.h"
#include "platform/map/cluster_layer.h"
#include "platform/map/map_widget.h"
#include "platform/map/tile_layer.h"
#include "platform/map/vector_layers.h"
#include "platform/notify/value_notifier.h"
#include "platform/ui/palette.h"
#include "platform/ui/screen.h"

namespace brenmoor {

class Storage;
class ApiKeyDialog;

class MapScreen : public Gtk::Overlay {
 public:
  // What the screen asks of the window around it.
  struct Hooks {
    // Opens the main screen's drawer ("Menu").
    std::function<void()> openDrawer;
    // Pushes a named route; none: the navigator that holds the screen.
    std::function<void(const std::string& route, const std::any& args)> push;
    // Opens the desktop's location or privacy settings (the issues drawer's GPS rows).
    std::function<void()> openLocationSettings;
    // What lies near a long-pressed point; none: the navigation database's nearby search.
    std::function<platform::Task<DestinationList>(Coordinate)> findNear;
  };

  explicit MapScreen(Storage& storage, Hooks hooks = {});
  ~MapScreen() override;

  // Opens the point information screen on the first of `places` (the others offered as nearby
  // points) over the navigator that holds `from`; the task ends when that screen closes.
  static platform::Task<std::any> showDestination(Gtk::Widget& from, DestinationList places);

  // --- state, for the main screen and tests ---
  platform::map::MapWidget& mapWidget() { return map_; }
  platform::map::MapController& controller() { return map_.controller(); }
  const LayerOpacities& layers() const { return layers_; }
  const std::string& chartType() const { return chartType_; }
  int chartMaxZoom() const { return chartMaxZoom_; }
  bool northUp() const { return northUp_; }
  bool userMoving() const { return userMoving_; }
  bool routeDragging() const { return routeDragging_; }
  Ruler& ruler() { return ruler_; }
  const DistanceTape& distanceTape() const { return distanceTape_.value(); }
  const std::optional<Coordinate>& lastFollowPosition() const { return follow_.lastFollowPosition(); }
  // The layers of the view, bottom first, as the last build stacked them.
  const std::vector<std::shared_ptr<platform::map::MapLayer>>& stackedLayers() const;
  WarningsButtonWidget& issuesButton() { return issuesButton_; }
  WarningsWidget& issuesDrawer() { return drawer_; }
  bool drawerOpen() const { return drawerRevealer_.get_reveal_child(); }
  Gtk::Scale& radarProgress() { return radarProgress_; }
  Gtk::Button& northUpButton() { return northUpButton_; }
  MapInstruments& instruments() { return instruments_; }

  // --- the controls' actions, as a tap on them does ---
  void tapMeasure();
  void tapNorthUp();
  void tapRubberBanding();
  void tapCenter();
  void longPressCenter();
  void tapMenu();
  void openLayersMenu();
  void openChartMenu();
  void closeMenus();
  bool layersMenuOpen() const;
  // A slider of the layers menu moved to `value`.
  void onSlider(std::size_t index, double value);
  void selectChartType(const std::string& type);
  void openIssues();
  void closeIssues();
  // Opens the dialog for the overlay service's key.
  void openApiKeyDialog();
  // The key was stored: the overlay layer is made anew with it.
  void setOverlayApiKey(const std::string& key);

  // The named pieces of the stack (null while not made), for tests.
  std::shared_ptr<platform::map::TileLayer> chartLayer() const { return chartLayer_; }
  std::shared_ptr<platform::map::TileLayer> streetLayer() const { return osmLayer_; }
  std::shared_ptr<platform::map::TileLayer> overlayLayer() const { return openaipLayer_; }
  std::shared_ptr<platform::map::TileLayer> topoLayer() const { return topoLayer_; }
  const std::vector<std::shared_ptr<platform::map::TileLayer>>& radarLayers() const { return radarLayers_; }
  std::shared_ptr<platform::map::MarkerLayer> ownshipLayer() const { return ownship_; }
  std::shared_ptr<platform::map::PolylineLayer> routeLinesLayer() const { return routeLines_; }
  std::shared_ptr<platform::map::MarkerLayer> waypointLayer() const { return waypoints_; }
  std::shared_ptr<platform::map::CircleLayer> ringsLayer() const { return rings_; }
  std::shared_ptr<platform::map::MarkerLayer> rulerLayer() const { return rulerMarkers_; }

  // The data overlays. The kept ones (clusters and outlines) are null until built and again once
  // their data changed; the others are made with the screen and refilled.
  struct Overlays {
    std::shared_ptr<platform::map::MarkerClusterLayer> metarCluster, tafCluster, airepCluster, airSigmetCluster,
        tfrCluster, geoJsonCluster;
    std::shared_ptr<platform::map::PolylineLayer> airSigmetLines, tfrLines;
    overlay_view::GeoJsonShapes geoJsonPolygons;
    std::shared_ptr<platform::map::OverlayImageLayer> nexrad, plate;
    std::shared_ptr<platform::map::MarkerLayer> traffic, obstacles, tooltip;
    std::shared_ptr<platform::map::PolylineLayer> track;
  };
  const Overlays& overlays() const { return overlays_; }
  // How often each data overlay was built or refilled since the screen was made.
  struct OverlayBuilds {
    int metar = 0, taf = 0, airep = 0, airSigmet = 0, airSigmetLines = 0, tfr = 0, tfrLines = 0, geoJson = 0,
        geoJsonCluster = 0, nexrad = 0, plate = 0, traffic = 0, track = 0, obstacles = 0;
    bool operator==(const OverlayBuilds&) const = default;
  };
  OverlayBuilds overlayBuilds() const;
  // The tooltip shown, if any.
  const std::optional<std::string>& tooltipText() const { return tooltipText_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void build();
  void makeOnlineLayers();
  std::shared_ptr<platform::map::TileLayer> makeOnlineLayer(const std::string& base, const OnlineTileSource& source,
                                                            std::shared_ptr<platform::map::TileStore> store);
  // Controls and menus (map_controls_view.cpp).
  void buildControls();
  void buildLayersMenu();
  void buildChartMenu();
  void updateNorthUpButton();
  void updateToggleColours();
  void placeOverlays();
  void push(const std::string& route, const std::any& args = {});

  // Listeners (the issues' one with the controls).
  void gpsListen();
  void timeListen();
  void routeListen();
  void warningListen();
  void handleEvent();
  void onLongPress(platform::map::LatLng point);

  // Layer builders (map_markers_view.cpp).
  void makeTapeLabels();
  void makeRings();
  void makeRouteLines();
  void makeRemainingPath();
  void makeWaypointMarkers();
  void makeOwnship();
  void makeRulerMarkers();

  // Data overlays (map_overlays_view.cpp): the kept layers, built when missing.
  void listenToOverlays();
  std::vector<std::shared_ptr<platform::map::MapLayer>> geoJsonLayers();
  std::vector<std::shared_ptr<platform::map::MapLayer>> weatherLayers();
  std::vector<std::shared_ptr<platform::map::MapLayer>> tfrLayers();
  // The refilled ones, each only when what it shows has changed.
  void makeNexradOverlay();
  void makePlateOverlay();
  void makeTrafficMarkers();
  void makeTrackLine();
  void makeObstacleMarkers();
  overlay_view::MarkerActions markerActions();
  void toggleAirSigmet(const AirSigmet& advisory);
  void showTooltip(const platform::map::Marker& under, const std::string& text);
  void hideTooltip();

  double windowWidth() const;
  double windowHeight() const;
  double stripHeight() const;
  platform::ui::Brightness brightness() const;
  const platform::ui::Palette& palette() const;
  // The theme's card colour at 60 % and the text on it.
  std::uint32_t cardColor() const;
  std::uint32_t cardTextColor() const;

  Storage& storage_;
  Hooks hooks_;
  // What the screen starts checks this before touching it.
  platform::Liveness alive_;
  // A generation per long press of the map: a lookup answers only while its press is the latest.
  platform::Liveness longPress_;

  // State.
  std::vector<std::string> chartTypes_;
  FollowLogic follow_;
  bool userMoving_ = false;
  bool routeDragging_ = false;
  Ruler ruler_;
  std::string chartType_;
  int chartMaxZoom_ = 5;
  LayerOpacities layers_;
  bool northUp_ = true;
  platform::ValueNotifier<DistanceTape> distanceTape_;
  double radarOpacity_ = 0;
  std::string overlayKey_;
  std::string chartTemplate_;
  // The points the remaining-path layer was last given: the tick rebuilds it only when they change,
  // so an idle map is not repainted every second.
  std::vector<Coordinate> remainingPoints_;
  // What the route lines, runway labels and waypoint markers were last built from: the route
  // notifies on every tick, and they are rebuilt (and the map repainted) only when this changes.
  struct RoutePoint {
    Coordinate coordinate;
    std::string type, facilityName, locationID;
    bool operator==(const RoutePoint&) const = default;
  };
  struct RouteShown {
    std::vector<Coordinate> passed, current, next;
    DestinationPtr flownTo;
    std::vector<RoutePoint> points;
    bool rubberBanding = false;
    bool dragging = false;
    bool operator==(const RouteShown&) const = default;
  };
  RouteShown routeShown() const;
  RouteShown routeShown_;

  // Tiles: the client outlives the providers of the layers below it.
  platform::http::HttpClient http_;
  std::vector<std::shared_ptr<platform::map::TileLayer>> radarLayers_;
  std::shared_ptr<platform::map::TileLayer> osmLayer_;
  std::shared_ptr<platform::map::TileLayer> openaipLayer_;
  std::shared_ptr<platform::map::TileLayer> topoLayer_;
  std::shared_ptr<platform::map::TileLayer> chartLayer_;
  std::shared_ptr<platform::map::MapLayer> osmAttribution_;
  std::shared_ptr<platform::map::MapLayer> openaipAttribution_;

  // Drawn layers, made once and refilled by their builders.
  std::shared_ptr<platform::map::MarkerLayer> tapeLabels_;
  std::shared_ptr<platform::map::CircleLayer> rings_;
  std::shared_ptr<platform::map::MarkerLayer> ringLabels_;
  std::shared_ptr<platform::map::PolylineLayer> routeLines_;
  std::shared_ptr<platform::map::MarkerLayer> runwayLabels_;
  std::shared_ptr<platform::map::PolylineLayer> remainingPath_;
  std::shared_ptr<platform::map::MarkerLayer> waypoints_;
  std::shared_ptr<platform::map::MarkerLayer> ownship_;
  std::shared_ptr<platform::map::MarkerLayer> rulerMarkers_;
  // The data overlays, what the refilled ones show, and how often each was built.
  Overlays overlays_;
  OverlayBuilds overlayBuilds_;
  std::optional<std::vector<overlays::NexradShown>> nexradShown_;
  struct PlateShown {
    const GdkPixbuf* image = nullptr;
    std::optional<Coordinate> topLeft, bottomRight;
    bool operator==(const PlateShown&) const = default;
  };
  std::optional<PlateShown> plateShown_;
  std::optional<std::vector<Coordinate>> trackShown_;
  std::optional<std::vector<Coordinate>> obstaclesShown_;
  std::optional<std::string> tooltipText_;
  TrafficLayerView trafficView_;

  // Widgets.
  platform::map::MapWidget map_;
  Gtk::Scale radarProgress_;
  // The instrument strip and the flight display inset, over the map and under the controls.
  MapInstruments instruments_{storage_};
  WarningsButtonWidget issuesButton_;
  Gtk::Button center_{"Center"};
  Glib::RefPtr<Gtk::GestureLongPress> centerLongPress_;
  bool centerLongPressed_ = false;
  Gtk::Button menu_{"Menu"};
  Gtk::Box actionRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Button measure_, northUpButton_, rubberBand_, note_, chartButton_, layersButton_;
  Gtk::DrawingArea northUpArt_;
  Gtk::Popover layersMenu_;
  Gtk::Popover chartMenu_;
  Gtk::Box layersBox_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box chartBox_{Gtk::ORIENTATION_VERTICAL, 0};
  std::vector<Gtk::Scale*> sliders_;
  bool fillingMenu_ = false;
  Gtk::Revealer drawerRevealer_;
  WarningsWidget drawer_;
  std::unique_ptr<ApiKeyDialog> apiKeyDialog_;

  // Listener handles last, so they go first.
  std::vector<platform::ListenerHandle> listeners_;
  platform::ListenerHandle tapeListener_;
  platform::ListenerHandle rulerListener_;
};

// The MAP tab as a screen of the main shell: a new MapScreen each time the tab is shown, which
// saves its camera when the tab is left. `openDrawer` opens the main screen's drawer ("Menu").
std::unique_ptr<platform::ui::Screen> makeMapTab(Storage& storage, std::function<void()> openDrawer);

}  // namespace brenmoor

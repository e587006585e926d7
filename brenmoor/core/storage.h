#pragma once
// The one shared state object: everything that more than one screen or service needs, the value
// notifiers through which screens learn of change, start-up, the one-second tick, receiver start and
// stop, and the hand-off of the position between the location service and outside receivers.
//
// The program reaches its one instance through Storage::instance(), made on first use from
// processConfig() and never released. Everything it depends on (folders, clock, ports, location
// service, wake lock) comes from its Config, so a test builds a fresh one over a temporary folder
// and a fake clock, ticks it by hand and destroys it.
//
// Fields marked "late" are set once, by init(). Main thread only: the tick, the location handler and
// the datagram handler interleave only where one of them waits. Database work goes through the
// database worker.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/core/app_settings.h"
#include "brenmoor/core/area.h"
#include "brenmoor/geo/coordinate.h"
#include "brenmoor/destination/destination.h"
#include "brenmoor/download/download_manager.h"
#include "brenmoor/core/flight_status.h"
#include "brenmoor/core/flight_timer.h"
#include "brenmoor/weather/nexrad_cache.h"
#include "brenmoor/traffic/traffic_cache.h"
#include "brenmoor/geo/geo_position.h"
#include "brenmoor/geo/geojson_parser.h"
#include "brenmoor/receive/gps.h"
#include "brenmoor/core/gps_recorder.h"
#include "brenmoor/instruments/pfd_data.h"
#include "brenmoor/plan/plan_route.h"
#include "brenmoor/charts/plate_loader.h"
#include "brenmoor/receive/received_data.h"
#include "platform/async/liveness.h"
#include "platform/async/stack_with_one.h"
#include "brenmoor/receive/udp_receiver.h"
#include "brenmoor/geo/unit_conversion.h"
#include "brenmoor/core/wake_lock.h"
#include "brenmoor/weather/airep_cache.h"
#include "brenmoor/weather/airsigmet_cache.h"
#include "brenmoor/weather/metar_cache.h"
#include "brenmoor/weather/notam_cache.h"
#include "brenmoor/weather/taf_cache.h"
#include "brenmoor/weather/tfr_cache.h"
#include "brenmoor/weather/weather_cache.h"
#include "brenmoor/weather/winds_cache.h"
#include "platform/async/task.h"
#include "platform/map/tile_store.h"
#include "platform/notify/value_notifier.h"
#include "platform/time/clock.h"

namespace brenmoor {

namespace data {
class UserDatabaseHelper;
class WeatherDatabaseHelper;
}  // namespace data

enum class AppTheme { light, dark };

// A fix waiting for the tick, with whether its altitude is the location service's (ellipsoid
// height, to be lowered by the geoid height) or an outside receiver's (pressure altitude or height
// above mean sea level already).
struct StackedFix {
  GeoPosition position;
  bool fromLocationService = true;
};

// A start-up step without a fallback failed (the data folder could not be made, the user database
// could not be opened); what() says which.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Storage final : public ReceivedDataSink {
 public:
  static constexpr const char* kDataFolderName = "tarlow";
  static constexpr double kStartZoom = 10;
  static constexpr int kDownTimerSeconds = 1800;
  // An outside receiver counts as live this long after its last fix.
  static constexpr std::int64_t kExternalReceiverMs = 30000;
  // No accepted fix for longer than this raises the "GPS Signal" issue.
  static constexpr std::int64_t kPositionLostMs = 60000;
  static constexpr std::int64_t kAreaEveryTicks = 15;
  static constexpr std::int64_t kWarningEveryTicks = 5;
  static constexpr std::int64_t kRadarClearEveryTicks = 300;
  static constexpr std::int64_t kWeatherEveryTicks = 600;
  static constexpr std::size_t kRadarFrames = 5;
  static constexpr std::int64_t kThirtyDaysMs = 2592000000;
  static constexpr std::int64_t kFirstKey = 1111;

  // The platform location service as the shared state uses it. Every query may fail; the callers
  // take a failure as denied, disabled or the fallback position.
  class LocationService {
   public:
    virtual ~LocationService() = default;
    virtual std::unique_ptr<GpsSubscription> getStream() = 0;
    virtual platform::Task<GeoPosition> getLastPosition() = 0;
    virtual platform::Task<bool> isDisabled() = 0;
    virtual platform::Task<bool> isPermissionDenied() = 0;
    virtual platform::Task<void> requestPermissions() = 0;
  };
  // The desktop location service through `gps`, which must outlive it.
  static std::shared_ptr<LocationService> locationServiceOf(const Gps& gps);

  struct Config {
    // The folder that holds "tarlow"; none: the desktop's documents folder, else ~/Documents.
    std::optional<std::string> documentsDir;
    // The application support folder for the tile stores; none: the desktop's one for this program.
    std::optional<std::string> supportDir;
    // The packaged assets ("images/plane.png", "images/black.png").
    std::string assetsDir;
    const platform::Clock* clock = &platform::RealClock::instance();
    std::vector<int> ports{UdpReceiver::kPorts.begin(), UdpReceiver::kPorts.end()};
    // None: the desktop location service.
    std::shared_ptr<LocationService> location;
    // None: the screen is not kept on.
    std::shared_ptr<WakeLock> wakeLock;
    // Installs the database helpers and the picture cache as the program's instances (once per
    // process); otherwise this object keeps its own.
    bool processInstance = false;
    // Runs the tick from a one-second GLib timer; tests call tick() themselves.
    bool startTimer = true;
  };

  // The program's instance, made on first use from processConfig().
  static Storage& instance();
  // What instance() is made from; set it before the first call.
  static Config& processConfig();

  explicit Storage(Config config);
  ~Storage() override;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // Start-up. Fails with StartupError when a step without a fallback fails; a second call fails
  // with std::logic_error.
  platform::Task<void> init();
  // One tick's work. Reads the tick count once, at its start, so that a slow location check never
  // skips or repeats the 300- and 600-tick duties.
  platform::Task<void> tick();

  // Starts the receivers: the location stream (when the service was last found enabled), the UDP
  // sockets and the traffic listener. A start while running first stops.
  void startIO();
  // Undoes exactly what the start did; harmless while stopped.
  void stopIO();
  bool ioRunning() const { return ioRunning_; }

  // Starts the refresh of every weather cache but NOTAM; returns at once.
  void downloadWeather();
  void setDestination(DestinationPtr destination);
  std::string getKey();
  platform::Task<void> checkChartsExist();
  platform::Task<void> checkDataExpiry();
  // Both checks, as after every download and uninstall.
  platform::Task<void> checkCharts();
  // Loads the plate `currentPlate` of the airport in "key-current-plate-airport" into the plate
  // fields and bumps plateNotifier.
  platform::Task<void> loadPlate();

  // The UDP data handler.
  void dispatchReceivedData(gdl90::Bytes datagram);

  const platform::Clock& clock() const { return clock_; }
  const Config& config() const { return config_; }
  data::UserDatabaseHelper& userDatabase() const;
  data::WeatherDatabaseHelper& weatherDatabase() const;
  std::size_t locationSubscriptions() const { return positionSubscription ? 1 : 0; }

  // ReceivedDataSink
  void putOwnShip(const OwnShipFix& fix) override;
  void putTraffic(std::unique_ptr<TrafficReportMessage> report) override;
  void putAttitude(const AhrsMessage& attitude) override;
  void putUplink(const UplinkMessage& uplink) override;

 private:
  Config config_;
  const platform::Clock& clock_;
  platform::Liveness alive_;

 public:
  // --- fields, in the product's order ---
  platform::ValueNotifier<GeoPosition> positionNotifier;
  platform::Counter plateNotifier;
  platform::Counter tickNotifier;
  platform::ValueNotifier<bool> warningNotifier{false};
  FlightStatus flightStatus;
  std::unique_ptr<WindsCache> winds;                                 // late
  std::unique_ptr<MetarCache> metar;                                 // late
  std::unique_ptr<TafCache> taf;                                     // late
  std::unique_ptr<TfrCache> tfr;                                     // late
  std::unique_ptr<AirepCache> airep;                                 // late
  std::unique_ptr<platform::ValueNotifier<AppTheme>> themeNotifier;  // late
  std::unique_ptr<AirSigmetCache> airSigmet;                         // late
  std::unique_ptr<NotamCache> notam;                                 // late
  NexradCache nexradCache;
  Area area;
  TrafficCache trafficCache;
  platform::StackWithOne<StackedFix> positionStack;
  std::int64_t ownshipAddress = 0;
  PfdData pfdData;
  GpsRecorder gpsRecorder;
  std::unique_ptr<FlightTimer> flightTimer;      // late
  std::unique_ptr<FlightTimer> flightDownTimer;  // late
  DestinationPtr plateAirportDestination;
  std::shared_ptr<const UnitConversion> units;  // late; replaced when the unit setting changes
  DownloadManager downloadManager;
  GeoJsonParser geoJsonParser;
  std::vector<bool> checklistChecks;
  std::string activeChecklistName;
  PlanRoute route{"New Plan"};
  bool positionLost = false;
  std::int64_t lastPositionMs;
  std::int64_t lastExternalMs;
  bool noExternalReceiver = true;
  Gps gps;
  UdpReceiver udpReceiver;
  std::string dataDir;   // late
  std::string cacheDir;  // late
  GeoPosition position;
  std::optional<double> ownshipVerticalSpeed;  // feet per minute; none when the receiver sent none
  bool ownshipAirborne = true;
  AppSettings settings;
  std::int64_t keyCounter = kFirstKey;
  std::shared_ptr<GdkPixbuf> plateImage;
  std::shared_ptr<GdkPixbuf> ownshipIcon;
  std::shared_ptr<const std::string> plateBytes;
  std::optional<Coordinate> plateTopLeft;
  std::optional<Coordinate> plateBottomRight;
  std::string lastPlateAirport;
  std::string currentPlate;
  std::optional<std::vector<double>> plateGeoReference;
  bool chartsExpired = false;
  bool chartsMissing = false;
  bool gpsPermissionDenied = false;
  bool gpsDisabled = false;
  std::shared_ptr<platform::map::TileStore> osmCache;                   // late
  std::vector<std::shared_ptr<platform::map::TileStore>> mesonetCache;  // late
  std::vector<double> mesonetOpacity;                                   // late
  std::shared_ptr<platform::map::TileStore> openaipCache;               // late
  std::shared_ptr<platform::map::TileStore> topoCache;                  // late
  std::unique_ptr<GpsSubscription> positionSubscription;
  std::unique_ptr<UdpReceiver::Subscription> udpSubscription;

  // The GDL 90 and NMEA byte buffers live in the dispatcher.
  ReceivedDataDispatcher& dispatcher() { return dispatcher_; }
  LocationService& location() { return *location_; }

 private:
  // An outside receiver reported within the last 30 s.
  bool externalReceiverLive(std::int64_t nowMs) const;
  void onLocationFix(const GeoPosition& fix);
  void landOn(DestinationPtr airport, std::string plate);
  void mirrorPlate();
  void startTimer();
  template <typename T>
  std::unique_ptr<T> makeCache(WeatherCacheType type);

  std::shared_ptr<LocationService> location_;
  ReceivedDataDispatcher dispatcher_;
  std::unique_ptr<data::UserDatabaseHelper> ownUserDb_;
  std::unique_ptr<data::WeatherDatabaseHelper> ownWeatherDb_;
  data::UserDatabaseHelper* userDb_ = nullptr;
  data::WeatherDatabaseHelper* weatherDb_ = nullptr;
  std::unique_ptr<PlateLoader> plateLoader_;
  platform::ListenerHandle plateMirror_;
  platform::ListenerHandle trafficListener_;
  bool ioRunning_ = false;
  bool externalSeen_ = false;
  bool initStarted_ = false;
  unsigned timerSource_ = 0;
};

}  // namespace brenmoor

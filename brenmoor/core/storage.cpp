/*
 * Builds the shared state step by step in init(), then keeps it current from a one-second tick.
 * Fixes from the location service and from outside receivers are pushed onto positionStack; tick()
 * takes one, publishes it through positionNotifier and drives flight status, route, area, warnings
 * and weather. UDP datagrams go to the dispatcher, which hands its results to the put methods
 * here. The database accessors and weather caches need init() first, and init() does not open the
 * receivers: that is left to startIO(). Code that waits holds a liveness token, so that it can
 * stop when the object has ended in the meantime.
 */
#include "brenmoor/core/storage.h"

#include <glib.h>

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "brenmoor/charts/chart_catalogue.h"
#include "brenmoor/data/db_general.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/data/weather_database_helper.h"
#include "brenmoor/core/file_cache_manager.h"
#include "brenmoor/receive/gdl90/ahrs_message.h"
#include "brenmoor/receive/gdl90/traffic_report_message.h"
#include "brenmoor/receive/gdl90/uplink_message.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/core/image_utils.h"
#include "brenmoor/weather/fisb_weather.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"
#include "platform/time/timers.h"

namespace brenmoor {

namespace fs = std::filesystem;

namespace {

// Forwards each query to Gps and keeps only a reference. Inside Storage this holds because `gps`
// is declared before `location_` and is therefore destroyed after it.
class GpsLocationService final : public Storage::LocationService {
 public:
  explicit GpsLocationService(const Gps& gps) : gps_(gps) {}
  std::unique_ptr<GpsSubscription> getStream() override { return gps_.getStream(); }
  platform::Task<GeoPosition> getLastPosition() override { return gps_.getLastPosition(); }
  platform::Task<bool> isDisabled() override { return gps_.isDisabled(); }
  platform::Task<bool> isPermissionDenied() override { return gps_.isPermissionDenied(); }
  platform::Task<void> requestPermissions() override { return gps_.requestPermissions(); }

 private:
  const Gps& gps_;
};

// The query's answer; `fallback` when it fails.
platform::Task<bool> answerOr(platform::Task<bool> query, bool fallback) {
  // The await must sit inside the try: a failure kept in the task is rethrown at that point, and
  // is then logged and turned into the fallback.
  try {
    co_return co_await query;
  } catch (const std::exception&) {
    platform::log::exception("asking the location service", std::current_exception());
    co_return fallback;
  }
}

std::string documentsFolder() {
  // GLib returns null when the desktop has no documents folder configured. The string belongs to
  // GLib, so it is copied into the result and not freed.
  if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); documents && *documents) {
    return documents;
  }
  return (fs::path(g_get_home_dir()) / "Documents").string();
}

std::string supportFolder() { return (fs::path(g_get_user_data_dir()) / Gps::kDesktopId).string(); }

}  // namespace

std::shared_ptr<Storage::LocationService> Storage::locationServiceOf(const Gps& gps) {
  return std::make_shared<GpsLocationService>(gps);
}

// instance() copies this object when it is first called, so later changes to it do not reach the
// instance. The initialiser runs once and sets processInstance, which a plain Config leaves false.
Storage::Config& Storage::processConfig() {
  static Config config = [] {
    Config c;
    c.processInstance = true;
    return c;
  }();
  return config;
}

Storage& Storage::instance() {
  // Never released: the tick and the receivers run until the process ends.
  static Storage* storage = new Storage(processConfig());
  return *storage;
}

// Members are built in the order of their declaration, not of this list. The lambdas handed out
// here capture `this` and read fields such as `settings`, `winds` and `units` that do not exist
// yet, so they may only be called after construction. For the same reason positionStack starts
// from positionNotifier.value(): `position` is declared further down.
Storage::Storage(Config config)
    : config_(std::move(config)),
      clock_(*config_.clock),
      positionNotifier(Gps::centerUSAPosition(clock_)),
      flightStatus(FlightStatus::Landing{
          [this] { return position.coordinate(); }, [this] { return dataDir; },
          [this](DestinationPtr airport, std::string plate) { landOn(std::move(airport), std::move(plate)); }}),
      nexradCache(clock_),
      area(Area::Sources{[this]() -> const AppSettings* { return &settings; },
                         [this]() -> WeatherCache* { return winds.get(); },
                         [this]() -> const WeatherCache* { return metar.get(); }, [this] { return units; }}),
      trafficCache(clock_, platform::RealTimers::instance(),
                   TrafficCache::Sources{[this] {
                                           // Assembled anew at each call, so the traffic cache
                                           // sees the position and receiver data of that moment
                                           // and not a copy from construction.
                                           return OwnShip{position,       ownshipAirborne, ownshipVerticalSpeed,
                                                          ownshipAddress, lastExternalMs,  settings.unitSystem};
                                         },
                                         [this] { return settings.audibleAlertsEnabled; }}),
      positionStack(StackedFix{positionNotifier.value(), true}),
      gpsRecorder(clock_, [this] { return dataDir; }),
      downloadManager(DownloadManager::Sources{
          [this] { return dataDir; }, [this] { return DownloadManager::serverOf(settings); },
          [this] { return clock_.nowMs(); }, [this] { return checkCharts(); },
          [] { return data::MainDatabaseHelper::instance().close(); }}),
      lastPositionMs(clock_.nowMs()),
      lastExternalMs(clock_.nowMs() - kExternalReceiverMs),
      gps(Gps::Options{}, clock_),
      position(positionNotifier.value()),
      settings(clock_),
      location_(config_.location ? config_.location : locationServiceOf(gps)),
      dispatcher_(*this, clock_,
                  [this] { return units ? units->speedToMps : ReceivedDataDispatcher::kMaritimeSpeedToMps; }) {
  // The plan may be used before init() has loaded the settings, so airspeed and fuel burn fall
  // back to defaults until then, and a missing `units` counts as a factor of 1.0.
  route.setSources(PlanRoute::Sources{
      .position = [this] { return position; },
      .trueAirspeed = [this] { return settings.isInitialised() ? settings.getTas() : PlanRoute::kDefaultTrueAirspeed; },
      .fuelBurn = [this] { return settings.isInitialised() ? settings.getFuelBurn() : PlanRoute::kDefaultFuelBurn; },
      .winds =
          [this](const Coordinate& point, int forecastHour, double altitudeFeet) {
            const auto [direction, speed] = WindsCache::getWindsAt(winds.get(), point, forecastHour, altitudeFeet,
                                                                   units ? units->nmToDistance : 1.0);
            return PlanRoute::Wind{direction, speed};
          },
      .recordRecent =
          [this, alive = alive_.watch()](const Destination& d) {
            // The pointer is null until init() has chosen a user database; before that, recent
            // destinations are not stored. The write is detached, so the route does not wait for
            // it.
            if (alive && userDb_) platform::detach(userDb_->addRecent(d.toMap()), "storing a recent destination");
          },
  });
}

// The order matters: ending the liveness first makes waiting coroutines and late datagrams give
// up, then the timer goes because its callback holds a raw `this`, and stopIO() cancels the
// subscriptions while the members their handlers use still exist.
Storage::~Storage() {
  alive_.end();
  if (timerSource_ != 0) g_source_remove(timerSource_);
  stopIO();
}

data::UserDatabaseHelper& Storage::userDatabase() const {
  if (!userDb_) throw std::logic_error("the shared state is not started");
  return *userDb_;
}

data::WeatherDatabaseHelper& Storage::weatherDatabase() const {
  if (!weatherDb_) throw std::logic_error("the shared state is not started");
  return *weatherDb_;
}

// The factory returns the base type and static_cast checks nothing, so T must be the class that
// belongs to `type`. Needs weatherDb_, hence init() calls it only after the helpers are set up.
// The service address is looked up through the lambda at each request, so a changed setting takes
// effect without a new cache.
template <typename T>
std::unique_ptr<T> Storage::makeCache(WeatherCacheType type) {
  WeatherCache::Services services;
  services.database = weatherDb_;
  services.serviceUrl = [this](Service service) { return settings.getServiceUrl(service); };
  services.clock = &clock_;
  auto cache = WeatherCache::make(type, std::move(services));
  return std::unique_ptr<T>(static_cast<T*>(cache.release()));
}

platform::Task<void> Storage::init() {
  if (initStarted_) throw std::logic_error("the shared state is already started");
  // Set before the first step, so a start-up that failed halfway cannot be run again on the same
  // object.
  initStarted_ = true;
  // Lives in the coroutine's own frame and so stays readable after the object is destroyed. It has
  // to be checked after each wait, before a member is touched.
  auto alive = alive_.watch();

  // Folders. The data folder is made with its parents: a fresh account may have no documents
  // folder yet.
  dataDir = (fs::path(config_.documentsDir ? *config_.documentsDir : documentsFolder()) / kDataFolderName).string();
  cacheDir = config_.supportDir ? *config_.supportDir : supportFolder();
  {
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec || !fs::is_directory(dataDir)) throw StartupError("Cannot create the data folder " + dataDir);
    // The error is not examined here: unlike the data folder, the support folder does not stop the
    // start-up.
    fs::create_directories(cacheDir, ec);
  }

  // SQLite, and the helpers over the data folder.
  data::DbGeneral::set();
  // Both branches end with userDb_ and weatherDb_ set, and the rest of the class uses only these.
  // They borrow either the program-wide helpers or the ones owned by this object.
  if (config_.processInstance) {
    data::UserDatabaseHelper::setup(dataDir);
    data::WeatherDatabaseHelper::setup(dataDir);
    FileCacheManager::setup(cacheDir);
    userDb_ = &data::UserDatabaseHelper::db();
    weatherDb_ = &data::WeatherDatabaseHelper::db();
  } else {
    ownUserDb_ = std::make_unique<data::UserDatabaseHelper>(dataDir);
    ownWeatherDb_ = std::make_unique<data::WeatherDatabaseHelper>(dataDir);
    userDb_ = ownUserDb_.get();
    weatherDb_ = ownWeatherDb_.get();
  }
  // The navigation helper is program-wide in either case, so even an object with processInstance
  // false points it at its own main.db.
  auto navigation = data::MainDatabaseHelper::instance().setPath((fs::path(dataDir) / "main.db").string());
  co_await navigation;
  if (!alive) co_return;

  // The user database is first read here, and the theme and units below depend on the result, so a
  // failure becomes a StartupError and not a fallback.
  try {
    auto loading = settings.initSettings(*userDb_);
    co_await loading;
  } catch (const std::exception& e) {
    throw StartupError(std::string("Cannot open the user database: ") + e.what());
  }
  if (!alive) co_return;

  themeNotifier =
      std::make_unique<platform::ValueNotifier<AppTheme>>(settings.isLightMode() ? AppTheme::light : AppTheme::dark);
  units = std::make_shared<const UnitConversion>(settings.unitSystem);
  // GeoCalculations and the database helper below outlive this object, so their callbacks carry
  // the liveness token and return null once it has ended. `units` is read at each call, which is
  // how a replaced conversion is picked up.
  GeoCalculations::instance().setUnitsSource(
      [this, alive]() -> std::shared_ptr<const UnitConversion> { return alive ? units : nullptr; });
  // The search parser's address form asks the service these settings name.
  data::MainDatabaseHelper::instance().setSettingsSource(
      [this, alive]() -> const AppSettings* { return alive ? &settings : nullptr; });

  flightTimer = std::make_unique<FlightTimer>(true, 0, tickNotifier);
  flightDownTimer = std::make_unique<FlightTimer>(false, kDownTimerSeconds, tickNotifier);

  if (config_.wakeLock) {
    platform::detach(config_.wakeLock->enable(), "keeping the screen on");  // a refusal is only logged
  }

  // A query that fails counts as denied, and likewise as disabled further down, so doubt leads to
  // a warning and not to silence.
  auto denied = answerOr(location_->isPermissionDenied(), true);
  gpsPermissionDenied = co_await denied;
  if (!alive) co_return;
  if (gpsPermissionDenied) {
    try {
      // Not awaited; the desktop service refuses.
      platform::detach(location_->requestPermissions(), "asking for the location permission");
    } catch (const std::exception&) {
      platform::log::exception("asking for the location permission", std::current_exception());
    }
  }
  auto disabled = answerOr(location_->isDisabled(), true);
  gpsDisabled = co_await disabled;
  if (!alive) co_return;

  try {
    auto last = location_->getLastPosition();
    position = co_await last;
  } catch (const std::exception&) {
    platform::log::exception("no last position, starting at the default", std::current_exception());
    position = Gps::centerUSAPosition(clock_);
  }
  if (!alive) co_return;
  // tick() overwrites `position` with what the stack hands out. Without this push the first tick
  // would go back to the default position pushed by the constructor.
  positionStack.push(StackedFix{position, true});

  // Every start opens the map at the last known position.
  platform::detach(settings.setZoom(kStartZoom), "storing the start zoom");
  platform::detach(settings.setCenterLatitude(position.latitude), "storing the start latitude");
  platform::detach(settings.setCenterLongitude(position.longitude), "storing the start longitude");

  using platform::map::TileStore;
  const fs::path cache(cacheDir);
  // The value given for osm and topo is 30 × 86,400,000 = 2,592,000,000 ms; openaip and the radar
  // stores are opened with none.
  osmCache = TileStore::open((cache / "osm").string(), kThirtyDaysMs, clock_);
  openaipCache = TileStore::open((cache / "openaip").string(), std::nullopt, clock_);
  topoCache = TileStore::open((cache / "topo").string(), kThirtyDaysMs, clock_);
  // Gives the folders radar0 to radar4. mesonetOpacity gets the same length below, so one index
  // serves both lists.
  for (std::size_t i = 0; i < kRadarFrames; ++i) {
    mesonetCache.push_back(TileStore::open(
        (cache / ("radar" + platform::text::intToText(static_cast<std::int64_t>(i)))).string(), std::nullopt, clock_));
  }
  // Radar frames are named by their age, not their time: a frame kept from an earlier run would be
  // drawn as one of this run's, so every start begins with empty radar stores.
  for (const auto& store : mesonetCache) {
    auto cleared = store->clearAsync();
    co_await cleared;
  }
  if (!alive) co_return;
  mesonetOpacity.assign(kRadarFrames, 0.0);

  plateLoader_ = std::make_unique<PlateLoader>(dataDir, config_.assetsDir + "/images/black.png");
  // The loader announces a finished plate through its own notifier; mirrorPlate() then copies it
  // into the public fields. The handle has to be kept for as long as the copying is wanted.
  plateMirror_ = plateLoader_->plateNotifier.addListener([this] { mirrorPlate(); });

  auto exist = checkChartsExist();
  co_await exist;
  if (!alive) co_return;
  auto expiry = checkDataExpiry();
  co_await expiry;
  if (!alive) co_return;

  winds = makeCache<WindsCache>(WeatherCacheType::winds);
  // The lambda looks `metar` up when called, so winds can be made before the METAR cache exists.
  winds->setMetarSource([this]() -> const WeatherCache* { return metar.get(); });
  metar = makeCache<MetarCache>(WeatherCacheType::metar);
  taf = makeCache<TafCache>(WeatherCacheType::taf);
  tfr = makeCache<TfrCache>(WeatherCacheType::tfr);
  airep = makeCache<AirepCache>(WeatherCacheType::airep);
  airSigmet = makeCache<AirSigmetCache>(WeatherCacheType::airSigmet);
  notam = makeCache<NotamCache>(WeatherCacheType::notam);

  try {
    auto icon = ImageUtils::loadImageFromAssets(config_.assetsDir);
    ownshipIcon = co_await icon;
  } catch (const std::exception&) {
    platform::log::exception("loading the aircraft symbol", std::current_exception(), true);
    ownshipIcon.reset();  // plates then show no aircraft symbol
  }
  if (!alive) co_return;

  // Placed after the caches because the area's sources hand out winds and metar, which are null
  // until then. A failure is only logged; tick() tries again every 15 ticks.
  try {
    auto first = area.update(position);
    co_await first;
  } catch (const std::exception&) {
    platform::log::exception("the first area update", std::current_exception(), true);
  }
  if (!alive) co_return;

  // The timer comes last, so no timed tick meets half-built state. The download is started by hand
  // because the tick would only reach its own after 600 ticks, ten minutes at one a second.
  if (config_.startTimer) startTimer();
  downloadWeather();
}

void Storage::startTimer() {
  // The source id is kept so that the destructor can remove it. Each tick is detached, so one
  // still waiting for the location service does not hold up the next, and two can be under way at
  // once.
  timerSource_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, 1000,
      [](gpointer self) -> gboolean {
        platform::detach(static_cast<Storage*>(self)->tick(), "the one-second tick");
        return G_SOURCE_CONTINUE;
      },
      this, nullptr);
}

platform::Task<void> Storage::tick() {
  auto alive = alive_.watch();
  tickNotifier.bump();
  // Each duty tests this number: at 15 the area and the warnings are due, at 300 the radar stores
  // are cleared as well, and at 600 the weather download joins them.
  const std::int64_t n = tickNotifier.value();

  const StackedFix newest = positionStack.pop();
  // `position` is assigned before the notifier fires, because listeners such as the traffic update
  // read the field through their sources. A receiver's fix passes 0, which leaves its altitude as
  // it came.
  position = Gps::clone(newest.position, newest.fromLocationService ? area.geoidHeight : 0);
  positionNotifier.setValue(position);
  // Listeners run arbitrary code and may have ended this object, so this is checked even though
  // nothing was awaited.
  if (!alive) co_return;
  // May report a landing, which comes back through landOn() and changes the current plate.
  flightStatus.update(position.speed);
  route.update();

  const std::int64_t now = clock_.nowMs();
  noExternalReceiver = !externalReceiverLive(now);
  // With the last accepted fix at 100,000 ms, the position still counts as held at 160,000 and as
  // lost at 160,001.
  positionLost = now - lastPositionMs > kPositionLostMs;

  if (n % kAreaEveryTicks == 0) {
    platform::detach(area.update(position), "refreshing the area");
  }

  if (n % kWarningEveryTicks == 0) {
    // While an outside receiver is live the location service is not asked, and its permission and
    // enabled state do not count towards the warning.
    if (!noExternalReceiver) {
      warningNotifier.setValue(positionLost || chartsExpired || chartsMissing);
    } else {
      auto deniedQuery = answerOr(location_->isPermissionDenied(), true);
      const bool denied = co_await deniedQuery;
      if (!alive) co_return;
      // The permission has just been granted, so the receivers are restarted to open a location
      // stream. The comparison needs the previous answer and must come before the field is
      // overwritten.
      if (!denied && gpsPermissionDenied) {
        stopIO();
        startIO();
      }
      gpsPermissionDenied = denied;
      auto disabledQuery = answerOr(location_->isDisabled(), true);
      gpsDisabled = co_await disabledQuery;
      if (!alive) co_return;
      warningNotifier.setValue(gpsPermissionDenied || gpsDisabled || positionLost || chartsExpired || chartsMissing);
    }
  }

  if (n % kRadarClearEveryTicks == 0) {
    // Since frames are named by age, stored tiles also become outdated while the program runs;
    // emptying the stores makes room for current ones.
    for (const auto& store : mesonetCache) {
      platform::detach(store->clearAsync(), "clearing a radar store");
    }
  }

  if (n % kWeatherEveryTicks == 0) downloadWeather();
}

void Storage::startIO() {
  if (ioRunning_) stopIO();
  // Set before anything is opened. The location service and the receivers fail separately, each
  // logged, so one can run without the other and stopIO() still has the traffic listener to
  // remove.
  ioRunning_ = true;

  if (!gpsDisabled) {
    try {
      positionSubscription = location_->getStream();
      if (positionSubscription) {
        positionSubscription->setOnData([this](const GeoPosition& fix) { onLocationFix(fix); });
        positionSubscription->setOnError(
            [](const std::string& error) { platform::log::warning("the location service failed: " + error); });
      }
    } catch (const std::exception&) {
      platform::log::exception("listening to the location service", std::current_exception(), true);
      positionSubscription.reset();
    }
  }

  try {
    udpSubscription = udpReceiver.getStream(config_.ports, std::vector<bool>(config_.ports.size(), false));
    udpSubscription->setDataHandler([this](gdl90::Bytes datagram) { dispatchReceivedData(datagram); });
  } catch (const std::exception&) {
    platform::log::exception("listening for receivers", std::current_exception(), true);
    udpSubscription.reset();
  }

  // Each published position recalculates traffic distances and alerts; in practice that is once
  // per tick, not once per fix.
  trafficListener_ = positionNotifier.addListener([this] { trafficCache.updateTrafficDistancesAndAlerts(); });
}

// The two parts have separate try blocks so that a failure in one does not keep the other open.
// The resets stand outside them, so the subscriptions are dropped even when cancelling throws.
// With nothing open, each step does nothing.
void Storage::stopIO() {
  try {
    if (udpSubscription) {
      udpSubscription->cancel();
      udpReceiver.finish();
    }
  } catch (const std::exception&) {
    platform::log::exception("stopping the receivers", std::current_exception(), true);
  }
  udpSubscription.reset();
  try {
    if (positionSubscription) positionSubscription->cancel();
  } catch (const std::exception&) {
    platform::log::exception("stopping the location service", std::current_exception(), true);
  }
  positionSubscription.reset();
  trafficListener_.reset();
  ioRunning_ = false;
}

bool Storage::externalReceiverLive(std::int64_t nowMs) const {
  // A receiver last heard at 100,000 ms is live up to and including 130,000. The flag is needed
  // because the constructor sets lastExternalMs exactly 30,000 ms back, which would otherwise pass
  // as live at the start.
  return externalSeen_ && nowMs - lastExternalMs <= kExternalReceiverMs;
}

void Storage::onLocationFix(const GeoPosition& fix) {
  const std::int64_t now = clock_.nowMs();
  // An outside receiver that reported within 30 s has the say; checked at each fix, so the
  // location service takes over again with its first fix after those 30 s.
  if (externalReceiverLive(now)) return;
  // Reached only by accepted fixes, so an ignored one is neither recorded nor counted against a
  // lost position. `position` itself changes at the next tick.
  lastPositionMs = now;
  positionStack.push(StackedFix{fix, true});
  gpsRecorder.add(fix);
}

void Storage::dispatchReceivedData(gdl90::Bytes datagram) {
  // Drops a datagram that is delivered while the object is being taken down.
  if (!alive_.watch()) return;
  dispatcher_.dispatchReceivedData(datagram);
}

// Updating lastExternalMs is what silences the location service for the next 30 seconds. Pushing
// with false tells tick() not to apply the geoid height to this altitude.
void Storage::putOwnShip(const OwnShipFix& fix) {
  externalSeen_ = true;
  lastPositionMs = fix.nowMs;
  lastExternalMs = fix.nowMs;
  ownshipAddress = fix.address;
  ownshipVerticalSpeed = fix.verticalSpeed;
  ownshipAirborne = fix.airborne;
  positionStack.push(StackedFix{fix.position, false});
  gpsRecorder.add(fix.position);
}

void Storage::putTraffic(std::unique_ptr<TrafficReportMessage> report) { trafficCache.putTraffic(std::move(report)); }

void Storage::putAttitude(const AhrsMessage& attitude) { attitude.setPfd(pfdData); }

void Storage::putUplink(const UplinkMessage& uplink) {
  // Fills four of the caches that downloadWeather() also refreshes, so both sources end up in the
  // same place. The pointers are only lent.
  FisbWeather::putUplink(uplink, {metar.get(), taf.get(), airep.get(), winds.get()}, FisbWeather::navigationDatabase(),
                         nexradCache, clock_.nowMs());
}

void Storage::downloadWeather() {
  // The list type is spelled out because the pointers have different classes and could not be
  // deduced to a common one. Caches not yet made by init() are null and skipped.
  for (WeatherCache* cache : std::initializer_list<WeatherCache*>{winds.get(), metar.get(), taf.get(), tfr.get(),
                                                                  airep.get(), airSigmet.get()}) {
    if (!cache) continue;
    platform::detach(cache->download(), "downloading weather");  // side by side
  }
}

void Storage::setDestination(DestinationPtr destination) { route.addDirectTo(Waypoint(std::move(destination))); }

// Returns "1111" first, then "1112" and so on; keys are distinct within one object but start over
// with the next.
std::string Storage::getKey() { return platform::text::intToText(keyCounter++); }

platform::Task<void> Storage::checkChartsExist() {
  auto alive = alive_.watch();
  auto query = ChartCatalogue::doesAnyChartExists(dataDir);
  const bool any = co_await query;
  // The answer is dropped if the object ended during the query; the token is local, so testing it
  // does not touch the object.
  if (alive) chartsMissing = !any;
}

platform::Task<void> Storage::checkDataExpiry() {
  auto alive = alive_.watch();
  auto query = ChartCatalogue::isAnyChartExpired(dataDir, clock_.nowMs());
  const bool expired = co_await query;
  if (alive) chartsExpired = expired;
}

platform::Task<void> Storage::checkCharts() {
  auto expiry = checkDataExpiry();
  co_await expiry;
  auto exist = checkChartsExist();
  co_await exist;
}

platform::Task<void> Storage::loadPlate() {
  // Before init() has made the loader there is nothing to load, and the caller gets a task that is
  // already finished.
  if (!plateLoader_) return platform::Task<void>::ready();
  return plateLoader_->loadPlate(settings.getCurrentPlateAirport(), currentPlate);
}

// Copies everything first and bumps last, so that screens reacting to plateNotifier find image,
// corners and geo reference from the same plate.
void Storage::mirrorPlate() {
  plateAirportDestination = plateLoader_->plateAirportDestination;
  plateBytes = plateLoader_->plateBytes;
  plateImage = plateLoader_->plateImage;
  plateTopLeft = plateLoader_->plateTopLeft;
  plateBottomRight = plateLoader_->plateBottomRight;
  plateGeoReference = plateLoader_->plateGeoReference;
  plateNotifier.bump();
}

void Storage::landOn(DestinationPtr airport, std::string plate) {
  lastPlateAirport.clear();
  // Read before the move below, which leaves `airport` empty. Without an airport the stored id
  // becomes an empty string.
  const std::string id = airport ? airport->locationID : std::string();
  plateAirportDestination = std::move(airport);
  platform::detach(settings.setCurrentPlateAirport(id), "storing the plate's airport");
  currentPlate = std::move(plate);
  // Must come last: loadPlate() takes the airport from the settings and the name from
  // currentPlate, both set just above.
  platform::detach(loadPlate(), "loading the plate");
}

}  // namespace brenmoor

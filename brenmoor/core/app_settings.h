#pragma once
// Typed getters and setters over the settings store, one pair per setting key, with each key's type
// and default. The key table here is the program's whole vocabulary of settings.
//
// The accessors may be used only after initSettings() has completed; before that they throw
// std::logic_error. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/core/secrets.h"
#include "brenmoor/core/service_hosts.h"
#include "brenmoor/core/settings_cache_provider.h"
#include "platform/async/task.h"
#include "platform/time/clock.h"

namespace brenmoor {

namespace settings_keys {
inline constexpr const char* kIntro = "key-intro";
inline constexpr const char* kSigned = "key-signed";
inline constexpr const char* kUserEmail = "key-user-email";
inline constexpr const char* kLightMode = "key-light-mode";
inline constexpr const char* kUnits = "key-units";
inline constexpr const char* kAudibleAlerts = "key-audible-alerts";
inline constexpr const char* kLayers = "key-layers-v39";
inline constexpr const char* kLayersOpacity = "key-layers-opacity-v39";
inline constexpr const char* kChartType = "key-chart-v1";
inline constexpr const char* kCenterLatitude = "key-chart-center-latitude";
inline constexpr const char* kCenterLongitude = "key-chart-center-longitude";
inline constexpr const char* kZoom = "key-chart-zoom";
inline constexpr const char* kRotation = "key-chart-rotation";
inline constexpr const char* kNorthUp = "key-north-up";
inline constexpr const char* kRubberBanding = "key-rubber-banding";
inline constexpr const char* kCurrentPlateAirport = "key-current-plate-airport";
inline constexpr const char* kInstrumentsVisiblePlate = "key-enable-instruments-plate";
inline constexpr const char* kInstruments = "key-instruments-v12";
inline constexpr const char* kInstrumentScaleFactor = "key-instrument-scale-factor";
inline constexpr const char* kTas = "key-airplane-tas-v3";
inline constexpr const char* kFuelBurn = "key-airplane-fuel-burn-v3";
inline constexpr const char* kLastRouteEntry = "key-last-route-entry";
inline constexpr const char* kUserAircraft = "key-user-aircraft";
inline constexpr const char* kUserChecklist = "key-user-checklist";
inline constexpr const char* kUserWnb = "key-user-wnb";
inline constexpr const char* kDocumentPage = "key-document-page-v1";
inline constexpr const char* kReviewNever = "key-review-never";
inline constexpr const char* kReviewLastAsk = "key-review-last-ask";
// Configuration beyond the table of the map and flight settings: the route finder's account name.
// The service hosts' keys are in ServiceHosts; passwords and API keys are in Secrets, not here.
inline constexpr const char* kRouteFinderUser = "key-route-finder-user";
}  // namespace settings_keys

namespace settings_defaults {
inline constexpr const char* kLayers =
    "Nav,Circles,Chart,OSM,OpenAIP,Topo,Weather,Radar,TFR,Plate,Traffic,Obstacles,GeoJSON,PFD,Tracks";
inline constexpr const char* kLayersOpacity = "1,0,1,1,0,0,0,0,1,0,1,0,0,0,0";
inline constexpr const char* kInstruments = "GS,ALT,MT,NXT,DIS,BRG,ETA,ETE,UPT,DNT,UTC,SRC,FLT";
}  // namespace settings_defaults

class AppSettings {
 public:
  // 7 days in milliseconds: the least time between two review reminders.
  static constexpr std::int64_t kReviewIntervalMs = 604800000;

  explicit AppSettings(const platform::Clock& clock = platform::RealClock::instance(),
                       Secrets& secrets = Secrets::instance())
      : clock_(clock), secrets_(secrets) {}

  // Makes the provider over `database` (once; a second call throws std::logic_error), loads every
  // setting, then takes the in-memory copies of "key-audible-alerts" and "key-units". Fails when the
  // user database cannot be opened.
  platform::Task<void> initSettings(data::UserDatabaseHelper& database);
  platform::Task<void> initSettings() { return initSettings(data::UserDatabaseHelper::db()); }

  // Loads every setting again from the user database (replaced by an import) and takes the
  // in-memory copies again. Fails when the database cannot be opened.
  platform::Task<void> reloadSettings();

  SettingsCacheProvider& provider() const;
  bool isInitialised() const { return provider_ != nullptr; }

  // In-memory copies, kept in step by their setters.
  bool audibleAlertsEnabled = true;
  std::string unitSystem = "Maritime";

  bool showIntro() const;
  platform::Task<void> setIntro(bool value);
  bool isSigned() const;
  platform::Task<void> setSign();  // stores true
  std::string getEmail() const;
  platform::Task<void> setEmail(std::string value);
  bool isLightMode() const;
  platform::Task<void> setLightMode(bool value);
  platform::Task<void> setUnits(std::string value);
  platform::Task<void> setAudibleAlertsEnabled(bool value);
  // The layer names in menu order (the stored text split at every comma, no trimming).
  std::vector<std::string> getLayers() const;
  // One opacity per layer, by position. A stored text with any piece that is not a number reads as
  // the default list, so a damaged value cannot stop the map.
  std::vector<double> getLayersOpacity() const;
  platform::Task<void> setLayersOpacity(const std::vector<double>& values);
  std::string getChartType() const;
  platform::Task<void> setChartType(std::string value);
  double getCenterLatitude() const;
  platform::Task<void> setCenterLatitude(double value);
  double getCenterLongitude() const;
  platform::Task<void> setCenterLongitude(double value);
  double getZoom() const;
  platform::Task<void> setZoom(double value);
  double getRotation() const;
  platform::Task<void> setRotation(double value);
  bool getNorthUp() const;
  platform::Task<void> setNorthUp(bool value);
  bool isRubberBanding() const;
  platform::Task<void> setRubberBanding(bool value);
  std::string getCurrentPlateAirport() const;
  platform::Task<void> setCurrentPlateAirport(std::string value);
  bool isInstrumentsVisiblePlate() const;
  platform::Task<void> setInstrumentsVisiblePlate(bool value);
  std::string getInstruments() const;
  platform::Task<void> setInstruments(std::string value);
  double getInstrumentScaleFactor() const;
  // Clamped to 0.5 ... 2.0.
  platform::Task<void> setInstrumentScaleFactor(double value);
  double getTas() const;
  platform::Task<void> setTas(double value);
  double getFuelBurn() const;
  platform::Task<void> setFuelBurn(double value);
  std::string getLastRouteEntry() const;
  platform::Task<void> setLastRouteEntry(std::string value);
  std::string getAircraft() const;
  platform::Task<void> setAircraft(std::string value);
  std::string getChecklist() const;
  platform::Task<void> setChecklist(std::string value);
  std::string getWnb() const;
  platform::Task<void> setWnb(std::string value);
  std::string getDocumentPage() const;
  platform::Task<void> setDocumentPage(std::string value);

  // The review reminder: false when "key-review-never" is set; the first call only starts the count;
  // afterwards true at most once per 7 days (each true answer restarts the count).
  bool shouldShowReview();

  // Outside services. The host text (the setting, else the table's default) and the checked base
  // address built from it (ServiceHosts::address); a refused address is logged as a warning. The
  // empty url means the server is not set or its address is refused.
  std::string getServiceHost(Service service) const;
  platform::Task<void> setServiceHost(Service service, std::string host);
  platform::http::CheckedAddress getServiceAddress(Service service) const;
  std::string getServiceUrl(Service service) const { return getServiceAddress(service).url; }

  std::string getRouteFinderUser() const;
  platform::Task<void> setRouteFinderUser(std::string value);

  // Secrets, through the Secret Service (or this run's memory); "" when none is kept.
  platform::Task<std::string> getOverlayApiKey();
  platform::Task<void> setOverlayApiKey(std::string value);
  platform::Task<std::string> getRouteFinderPassword();
  platform::Task<void> setRouteFinderPassword(std::string value);

 private:
  const platform::Clock& clock_;
  Secrets& secrets_;
  std::unique_ptr<SettingsCacheProvider> provider_;
};

}  // namespace brenmoor

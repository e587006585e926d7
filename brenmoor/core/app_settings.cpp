/*
 * Gives typed access to the stored settings: each getter names a key and the value to use when
 * nothing is stored, and each setter returns the task of the write. Everything except the two
 * secrets goes through provider(), so initSettings has to be called first. audibleAlertsEnabled
 * and unitSystem are also held as plain members, which initSettings, reloadSettings and their two
 * setters keep in step with the store. Service hosts take their key and default from ServiceHosts,
 * while the key and password at the end use a separate secret store.
 */
#include "brenmoor/core/app_settings.h"

#include <stdexcept>

#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

using platform::Task;
namespace k = settings_keys;

namespace {

// Returns one piece more than there are commas and keeps empty ones: "a,,b" gives "a", "" and "b",
// and an empty text gives one empty piece.
std::vector<std::string> splitAtCommas(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return pieces;
}

std::optional<std::vector<double>> parseNumberList(const std::string& text) {
  std::vector<double> values;
  for (const auto& piece : splitAtCommas(text)) {
    auto v = platform::text::parseDouble(piece);
    // One unreadable piece discards the whole list, so the caller never gets a list with entries
    // shifted or left out.
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

}  // namespace

Task<void> AppSettings::initSettings(data::UserDatabaseHelper& database) {
  // provider_ is set before the first wait, so a second call is refused even while the first is
  // still loading.
  if (provider_) throw std::logic_error("the settings are already initialised");
  provider_ = std::make_unique<SettingsCacheProvider>(database);
  co_await provider_->init();
  // The member's present value serves as the default, so it stays as it is when nothing is stored.
  audibleAlertsEnabled = provider_->getValue<bool>(k::kAudibleAlerts, audibleAlertsEnabled);
  unitSystem = provider_->getValue<std::string>(k::kUnits, unitSystem);
}

Task<void> AppSettings::reloadSettings() {
  auto reloading = provider().reload();
  co_await reloading;
  // Fixed defaults here, unlike in initSettings: the members may hold values from before the
  // reload, and using those as defaults would keep a setting that the reloaded store no longer
  // has.
  audibleAlertsEnabled = provider_->getValue<bool>(k::kAudibleAlerts, true);
  unitSystem = provider_->getValue<std::string>(k::kUnits, "Maritime");
}

// The gate for every access to the store. The setters below are plain functions, not coroutines,
// so called too early they throw at the call itself and not when their task is awaited.
SettingsCacheProvider& AppSettings::provider() const {
  if (!provider_) throw std::logic_error("the settings are not initialised yet");
  return *provider_;
}

bool AppSettings::showIntro() const { return provider().getBool(k::kIntro, true); }
Task<void> AppSettings::setIntro(bool value) { return provider().setBool(k::kIntro, value); }
bool AppSettings::isSigned() const { return provider().getBool(k::kSigned, false); }
// Goes one way: it can only store true.
Task<void> AppSettings::setSign() { return provider().setBool(k::kSigned, true); }
std::string AppSettings::getEmail() const { return provider().getString(k::kUserEmail, ""); }
Task<void> AppSettings::setEmail(std::string value) { return provider().setString(k::kUserEmail, std::move(value)); }
bool AppSettings::isLightMode() const { return provider().getBool(k::kLightMode, false); }
Task<void> AppSettings::setLightMode(bool value) { return provider().setBool(k::kLightMode, value); }

Task<void> AppSettings::setUnits(std::string value) {
  // Fetched first, so that a call before initSettings throws without having changed the member.
  auto& p = provider();
  // The member changes at once, before the write completes. It takes a copy because value is moved
  // into the store on the next line.
  unitSystem = value;
  return p.setString(k::kUnits, std::move(value));
}

Task<void> AppSettings::setAudibleAlertsEnabled(bool value) {
  auto& p = provider();
  // Same order as in setUnits: provider first, then the member, then the write.
  audibleAlertsEnabled = value;
  return p.setBool(k::kAudibleAlerts, value);
}

// The result has at least one entry; a stored empty text yields a single empty name, not an empty
// list.
std::vector<std::string> AppSettings::getLayers() const {
  return splitAtCommas(provider().getString(k::kLayers, settings_defaults::kLayers));
}

std::vector<double> AppSettings::getLayersOpacity() const {
  const auto stored = provider().getString(k::kLayersOpacity, settings_defaults::kLayersOpacity);
  if (auto values = parseNumberList(stored)) return *values;
  // Dereferenced without a check, so settings_defaults::kLayersOpacity must remain a
  // comma-separated list of numbers. The default replaces the stored list as a whole, not entry by
  // entry.
  return *parseNumberList(settings_defaults::kLayersOpacity);
}

// Writes the form that getLayersOpacity splits again, with commas between numbers and none at the
// end. The vector is read completely before the write begins, so it need not outlive the call.
Task<void> AppSettings::setLayersOpacity(const std::vector<double>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) text += ",";
    text += platform::text::doubleToText(values[i]);
  }
  return provider().setString(k::kLayersOpacity, std::move(text));
}

std::string AppSettings::getChartType() const { return provider().getString(k::kChartType, "Sectional"); }
Task<void> AppSettings::setChartType(std::string value) {
  return provider().setString(k::kChartType, std::move(value));
}
double AppSettings::getCenterLatitude() const { return provider().getDouble(k::kCenterLatitude, 37.0); }
// Latitude and longitude have separate keys, so moving the centre takes two writes, and code that
// reads between them gets the new latitude with the old longitude.
Task<void> AppSettings::setCenterLatitude(double value) { return provider().setDouble(k::kCenterLatitude, value); }
double AppSettings::getCenterLongitude() const { return provider().getDouble(k::kCenterLongitude, -95.0); }
Task<void> AppSettings::setCenterLongitude(double value) { return provider().setDouble(k::kCenterLongitude, value); }
double AppSettings::getZoom() const { return provider().getDouble(k::kZoom, 0.0); }
Task<void> AppSettings::setZoom(double value) { return provider().setDouble(k::kZoom, value); }
double AppSettings::getRotation() const { return provider().getDouble(k::kRotation, 0.0); }
Task<void> AppSettings::setRotation(double value) { return provider().setDouble(k::kRotation, value); }
bool AppSettings::getNorthUp() const { return provider().getBool(k::kNorthUp, true); }
Task<void> AppSettings::setNorthUp(bool value) { return provider().setBool(k::kNorthUp, value); }
bool AppSettings::isRubberBanding() const { return provider().getBool(k::kRubberBanding, false); }
Task<void> AppSettings::setRubberBanding(bool value) { return provider().setBool(k::kRubberBanding, value); }
std::string AppSettings::getCurrentPlateAirport() const { return provider().getString(k::kCurrentPlateAirport, ""); }
Task<void> AppSettings::setCurrentPlateAirport(std::string value) {
  return provider().setString(k::kCurrentPlateAirport, std::move(value));
}
bool AppSettings::isInstrumentsVisiblePlate() const { return provider().getBool(k::kInstrumentsVisiblePlate, true); }
Task<void> AppSettings::setInstrumentsVisiblePlate(bool value) {
  return provider().setBool(k::kInstrumentsVisiblePlate, value);
}
std::string AppSettings::getInstruments() const {
  return provider().getString(k::kInstruments, settings_defaults::kInstruments);
}
Task<void> AppSettings::setInstruments(std::string value) {
  return provider().setString(k::kInstruments, std::move(value));
}
double AppSettings::getInstrumentScaleFactor() const { return provider().getDouble(k::kInstrumentScaleFactor, 1.0); }
Task<void> AppSettings::setInstrumentScaleFactor(double value) {
  // Limits the factor to 0.5 to 2.0 before storing: 3.0 becomes 2.0 and 0.1 becomes 0.5. The
  // getter applies no limits of its own, so this is where they are kept.
  if (value > 2.0) value = 2.0;
  if (value < 0.5) value = 0.5;
  return provider().setDouble(k::kInstrumentScaleFactor, value);
}
double AppSettings::getTas() const { return provider().getDouble(k::kTas, 100.0); }
Task<void> AppSettings::setTas(double value) { return provider().setDouble(k::kTas, value); }
double AppSettings::getFuelBurn() const { return provider().getDouble(k::kFuelBurn, 10.0); }
Task<void> AppSettings::setFuelBurn(double value) { return provider().setDouble(k::kFuelBurn, value); }
std::string AppSettings::getLastRouteEntry() const { return provider().getString(k::kLastRouteEntry, ""); }
Task<void> AppSettings::setLastRouteEntry(std::string value) {
  return provider().setString(k::kLastRouteEntry, std::move(value));
}
std::string AppSettings::getAircraft() const { return provider().getString(k::kUserAircraft, ""); }
Task<void> AppSettings::setAircraft(std::string value) {
  return provider().setString(k::kUserAircraft, std::move(value));
}
std::string AppSettings::getChecklist() const { return provider().getString(k::kUserChecklist, ""); }
Task<void> AppSettings::setChecklist(std::string value) {
  return provider().setString(k::kUserChecklist, std::move(value));
}
std::string AppSettings::getWnb() const { return provider().getString(k::kUserWnb, ""); }
Task<void> AppSettings::setWnb(std::string value) { return provider().setString(k::kUserWnb, std::move(value)); }
std::string AppSettings::getDocumentPage() const { return provider().getString(k::kDocumentPage, "All Documents"); }
Task<void> AppSettings::setDocumentPage(std::string value) {
  return provider().setString(k::kDocumentPage, std::move(value));
}

// Answers whether to ask now, and also records the time, so calling it has an effect: after a true
// answer the next one is at least a full interval away. Call it only when the question can really
// be shown.
bool AppSettings::shouldShowReview() {
  auto& p = provider();
  // Comes first, so that once this flag is set no time is read or stored any more.
  if (p.getBool(k::kReviewNever, false)) return false;
  const std::int64_t now = clock_.nowMs();
  // The current time doubles as the default, which makes a missing entry show up as last == now.
  const std::int64_t last = p.getInt(k::kReviewLastAsk, now);
  if (last == now) {  // nothing stored yet: start the count
    // This method is no coroutine and cannot wait for the write, so the task is detached, with a
    // text that says what it was doing.
    platform::detach(p.setInt(k::kReviewLastAsk, now), "storing the review reminder's time");
    return false;
  }
  // Strictly more than the interval: at exactly the interval the answer is still false. If the
  // clock was set back, the difference is negative and the answer is false as well.
  if (now - last > kReviewIntervalMs) {
    platform::detach(p.setInt(k::kReviewLastAsk, now), "storing the review reminder's time");
    return true;
  }
  return false;
}

// A host stored under the service's key takes precedence over the default from ServiceHosts. The
// text is returned as stored; getServiceAddress is where it gets checked.
std::string AppSettings::getServiceHost(Service service) const {
  const auto& e = ServiceHosts::entry(service);
  return provider().getString(std::string(e.key), std::string(e.defaultHost));
}

Task<void> AppSettings::setServiceHost(Service service, std::string host) {
  return provider().setString(std::string(ServiceHosts::entry(service).key), std::move(host));
}

platform::http::CheckedAddress AppSettings::getServiceAddress(Service service) const {
  const auto& e = ServiceHosts::entry(service);
  auto address = ServiceHosts::address(e, getServiceHost(service));
  // A problem is logged under the setting's key, but the address is returned all the same, so the
  // caller has to look at its problem field before using it.
  if (!address.problem.empty()) platform::log::warning(std::string(e.key) + ": " + address.problem);
  return address;
}

// Only the user name is kept with the settings; the matching password goes through secrets_, so
// the two are written separately.
std::string AppSettings::getRouteFinderUser() const { return provider().getString(k::kRouteFinderUser, ""); }
Task<void> AppSettings::setRouteFinderUser(std::string value) {
  return provider().setString(k::kRouteFinderUser, std::move(value));
}

// Does not use provider(), so it does not depend on initSettings. A missing secret becomes "",
// which the caller cannot tell from a stored empty one.
Task<std::string> AppSettings::getOverlayApiKey() {
  auto lookup = secrets_.lookup(Secrets::kOverlayApiKey);
  auto v = co_await lookup;
  co_return v.value_or("");
}
Task<void> AppSettings::setOverlayApiKey(std::string value) {
  return secrets_.store(Secrets::kOverlayApiKey, std::move(value));
}
// Works like getOverlayApiKey, with "" for a password that is not stored.
Task<std::string> AppSettings::getRouteFinderPassword() {
  auto lookup = secrets_.lookup(Secrets::kRouteFinderPassword);
  auto v = co_await lookup;
  co_return v.value_or("");
}
Task<void> AppSettings::setRouteFinderPassword(std::string value) {
  return secrets_.store(Secrets::kRouteFinderPassword, std::move(value));
}

}  // namespace brenmoor

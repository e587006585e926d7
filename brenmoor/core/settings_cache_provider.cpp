/*
 * Serves settings from a map filled from the user database. Loading must finish before the getters
 * are useful, as until then they return their defaults. Setters turn the value into text and share
 * one path that updates the map and starts the database write.
 */
#include "brenmoor/core/settings_cache_provider.h"

#include "platform/text/number_text.h"

namespace brenmoor {

using platform::Task;

Task<void> SettingsCacheProvider::init() {
  auto loading = reload();
  co_await loading;
}

Task<void> SettingsCacheProvider::reload() {
  // Opens the user database first, so that an open failure reaches the caller.
  auto opening = database_.database();
  co_await opening;
  auto reading = database_.getAllSettings();
  auto rows = co_await reading;
  // The old map is dropped only after the read has succeeded, so a failed reload leaves the
  // previous settings in place.
  values_.clear();
  for (const auto& row : rows) {
    auto key = platform::db::asText(row, "key");
    if (!key) continue;
    // A row without a value is kept as nullopt, which find() treats like a missing key.
    values_[*key] = platform::db::asText(row, "value");
  }
}

// The pointer leads into the map and must not be held across a reload.
const std::optional<std::string>* SettingsCacheProvider::find(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->second) return nullptr;
  return &it->second;
}

std::string SettingsCacheProvider::getString(const std::string& key, std::string defaultValue) const {
  const auto* v = find(key);
  return v ? **v : std::move(defaultValue);
}

bool SettingsCacheProvider::getBool(const std::string& key, bool defaultValue) const {
  const auto* v = find(key);
  // "FALSE", "0" and an empty text all read as true.
  return v ? **v != "false" : defaultValue;
}

double SettingsCacheProvider::getDouble(const std::string& key, double defaultValue) const {
  const auto* v = find(key);
  if (!v) return defaultValue;
  // "NaN" and "Infinity" are what setDouble writes for those values, so they read back.
  return platform::text::parseDouble(**v, /*allowSpecial=*/true).value_or(defaultValue);
}

std::int64_t SettingsCacheProvider::getInt(const std::string& key, std::int64_t defaultValue) const {
  const auto* v = find(key);
  if (!v) return defaultValue;
  return platform::text::parseInt(**v).value_or(defaultValue);
}

// The map gets a copy because the text itself is moved into the write. Awaiting the returned task
// says nothing about whether the write succeeded.
Task<void> SettingsCacheProvider::put(const std::string& key, std::string text) {
  values_[key] = text;
  // Written through without waiting; a failed write leaves the map changed and is logged.
  platform::detach(database_.insertSetting(key, std::move(text)), "storing the setting " + key);
  return Task<void>::ready();
}

Task<void> SettingsCacheProvider::setString(const std::string& key, std::string value) {
  return put(key, std::move(value));
}

Task<void> SettingsCacheProvider::setBool(const std::string& key, bool value) {
  return put(key, value ? "true" : "false");
}

Task<void> SettingsCacheProvider::setDouble(const std::string& key, double value) {
  return put(key, platform::text::doubleToText(value));
}

Task<void> SettingsCacheProvider::setInt(const std::string& key, std::int64_t value) {
  return put(key, platform::text::intToText(value));
}

}  // namespace brenmoor

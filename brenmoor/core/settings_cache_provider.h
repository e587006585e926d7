#pragma once
// The settings store: every "key-" text pair of the user database mirrored in memory and written
// through on every change. Reads never touch the database.
//
// Stored text forms: texts as they are; truth values "true"/"false"; reals in the shortest text that
// reads back to the same number ("100.0", "1e-7", "1.5e+21"); whole numbers in plain decimal.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>

#include "brenmoor/data/user_database_helper.h"
#include "platform/async/task.h"

namespace brenmoor {

class SettingsCacheProvider {
 public:
  explicit SettingsCacheProvider(data::UserDatabaseHelper& database) : database_(database) {}

  // Loads every settings row into the map. Fails when the user database cannot be opened.
  platform::Task<void> init();
  // Forgets the map and loads it again (after the user database has been replaced).
  platform::Task<void> reload();

  // The stored value read as T (double, std::string, bool or std::int64_t); any other T gives the
  // default without reading the map.
  template <typename T>
  T getValue(const std::string& key, T defaultValue) const {
    if constexpr (std::is_same_v<T, double>) {
      return getDouble(key, defaultValue);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return getString(key, std::move(defaultValue));
    } else if constexpr (std::is_same_v<T, bool>) {
      return getBool(key, defaultValue);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      return getInt(key, defaultValue);
    } else {
      return defaultValue;
    }
  }

  // The stored text; the default when absent or without a value (an empty text is returned as is).
  std::string getString(const std::string& key, std::string defaultValue) const;
  // False only for exactly "false"; any other stored text is true; the default when absent.
  bool getBool(const std::string& key, bool defaultValue) const;
  // The stored number; the default when absent or when the text is not a number of that kind (a
  // damaged or imported database must not stop the program).
  double getDouble(const std::string& key, double defaultValue) const;
  std::int64_t getInt(const std::string& key, std::int64_t defaultValue) const;

  // Each changes the map at once, then hands the pair to the user database without waiting; the
  // returned task is already complete.
  platform::Task<void> setString(const std::string& key, std::string value);
  platform::Task<void> setBool(const std::string& key, bool value);
  platform::Task<void> setDouble(const std::string& key, double value);
  platform::Task<void> setInt(const std::string& key, std::int64_t value);

 private:
  const std::optional<std::string>* find(const std::string& key) const;
  platform::Task<void> put(const std::string& key, std::string text);

  data::UserDatabaseHelper& database_;
  std::map<std::string, std::optional<std::string>> values_;
};

}  // namespace brenmoor

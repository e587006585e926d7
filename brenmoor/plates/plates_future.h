#pragma once
// The lists the plates screen offers: the airports of its airport chooser (the current plate
// airport, then the recently used airports, each once) and the plate and chart-supplement page
// names of the chosen airport in byte order. One read is one PlatesFuture. Also the colour of a
// plate's kind in the plate chooser. No GTK here.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/task.h"

namespace brenmoor {

class Storage;

class PlatesFuture {
 public:
  // Where a read comes from.
  struct Sources {
    // Identifiers of the recently used airports, newest first.
    std::function<platform::Task<std::vector<std::string>>()> recentAirports;
    // Plate and chart-supplement page names of an airport, sorted.
    std::function<platform::Task<std::vector<std::string>>(std::string airport)> plates;
  };
  // The user database's recent airports and the data folder's plates.
  static Sources sourcesOf(Storage& storage);

  // `airport`: the current plate airport ("key-current-plate-airport"), possibly empty.
  explicit PlatesFuture(std::string airport = {});

  // Reads both lists; completes with this read filled in. Fails when a source fails.
  platform::Task<PlatesFuture> getAll(Sources sources) const;

  std::vector<std::string> plates;
  std::vector<std::string> airports;
  std::string airport;
};

// ARGB colour of a plate in the plate chooser, by the beginning of its name.
std::uint32_t _getPlateColor(std::string_view name);

}  // namespace brenmoor

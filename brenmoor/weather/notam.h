#pragma once
// The NOTAMs of one airport: every NOTAM text the search service listed around it, as one text.
// Keyed by the airport identifier.

#include <cstdint>
#include <memory>
#include <string>

#include "brenmoor/data/row_map.h"
#include "brenmoor/weather/weather.h"

namespace brenmoor {

class Notam : public Weather {
 public:
  Notam() = default;
  Notam(std::string station, std::int64_t expiresMs, std::string raw);

  // The airport's section headings and NOTAM texts, each followed by two line feeds; empty when the
  // service listed none.
  std::string raw;

  // "station", "utcMs", "raw".
  data::Row toMap() const override;
  // Throws RowValueError for a row without one of those columns or of another kind.
  static std::shared_ptr<Notam> fromMap(const data::Row& row);
};

}  // namespace brenmoor

#pragma once
// Saa: one special-use airspace of the navigation database and the rows of its detail table.

#include <string>
#include <vector>

#include "platform/db/database.h"

namespace brenmoor {

struct Saa {
  std::string designator;
  std::string name;
  std::string freqTx;
  std::string freqRx;
  std::string upperLimit;
  std::string lowerLimit;
  std::string beginTime;
  std::string endTime;
  std::string beginDay;
  std::string endDay;
  std::string description;

  // A saa row; "lat" and "lon" must be numbers (they are not kept). Throws RowValueError otherwise.
  static Saa fromMap(const platform::db::Row& row);

  struct TableRow {
    std::string label;
    std::string value;
    bool bold = false;
  };
  // The eleven rows of the detail table, label and value, in their fixed order; the description is
  // shown from after its first "altitudes. " (found without case) when that stands past its start.
  std::vector<TableRow> toRows() const;
  // The description as the table shows it.
  std::string shownDescription() const;
};

}  // namespace brenmoor

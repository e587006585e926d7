/*
 * Defines the four-pixel table and, on the first rowOps() call, settles which table every later
 * call returns.
 */
#include "platform/map/pixel_rows.h"

#include "platform/map/pixel_ops.h"

namespace platform::map {

const RowOps kRowOpsSse2{pixels::overRow, pixels::overSolidRow, pixels::compositeAndClear, pixels::fadeOverRow,
                        pixels::replaceRow};

const RowOps& rowOps() {
  static const RowOps& chosen = pixels::hasAvx2() ? kRowOpsAvx2 : kRowOpsSse2;
  return chosen;
}

}  // namespace platform::map

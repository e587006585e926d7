#pragma once
// The canvas's resampling of a run that stays on one picture row pair: a picture scaled and
// shifted but not turned. The two rows are mixed once a column, then each pixel across two mixed
// columns: the same sums in the same order as the general run, at about half its work.

#include <cstdint>
#include <vector>

#include "platform/map/resample.h"

namespace platform::map {

// As resampleRun, for positions that step only along the picture's rows (dv = 0). `columns` is
// scratch kept between calls.
int resampleRowRun(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du,
                   std::uint32_t* out, int count, std::vector<std::uint64_t>& columns);

}  // namespace platform::map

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
int resampleRowRun(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du, std::uint32_t* out,
                   int count, std::vector<std::uint64_t>& columns);

// The runs it chooses between, for tests that hold them to each other: across four pixels a step
// (SSE2), and eight a step then one of four (AVX2; call it only where resampleHasAvx2()).
int resampleRowRunSse2(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du,
                       std::uint32_t* out, int count, std::vector<std::uint64_t>& columns);
int resampleRowRunAvx2(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du,
                       std::uint32_t* out, int count, std::vector<std::uint64_t>& columns);

// What both share: whether a run fits their lanes, and the columns a run of n pixels (n a multiple
// of four) meets, mixed down into `columns`; returns the first column's index.
bool resampleRowRunFits(const ResampleSource& source, std::int64_t du, int count);
int mixRowPairColumns(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du, int n,
                      std::vector<std::uint64_t>& columns);

}  // namespace platform::map

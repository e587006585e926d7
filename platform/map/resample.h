#pragma once
// The inner loop of the canvas's picture resampling: a run of one canvas row whose positions all
// fall inside the picture, mixed bilinearly and laid OVER the row, several pixels a step.

#include <cstdint>

#include "platform/map/pixel_ops.h"  // PLATFORM_MAP_AVX2

namespace platform::map {

struct ResampleSource {
  const std::uint32_t* texels;  // premultiplied ARGB32 (or RGB24, `opaque`), row by row
  int stride;                   // texels a row
  int width, height;
  bool opaque;  // RGB24: every texel's alpha byte is taken as 0xFF
};

// Resamples up to `count` pixels of `out`, the first at 16.16 position (fu, fv) and each next one
// (du, dv) further, every position offset by one texel (1.0 is the first texel's centre) and with
// its four texels inside the picture. Returns how many it did, from the first: a multiple of its
// step, or 0 where the picture or the steps are too large for its lanes. The caller does the rest
// one pixel at a time, with the same arithmetic.
int resampleRun(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du, std::int64_t dv,
                std::uint32_t* out, int count);

// One row's run for resampleRuns: resampleRun's position, pixels and count, and what it did.
struct ResampleRow {
  std::int64_t fu, fv;
  std::uint32_t* out;
  int count;
  int done;  // set by resampleRuns
};

// resampleRun of each of n rows of one picture, all with the same steps: what a run sets up for a
// picture is set up once.
void resampleRuns(const ResampleSource& source, std::int64_t du, std::int64_t dv, ResampleRow* rows, int n);
void resampleRunsAvx2(const ResampleSource& source, std::int64_t du, std::int64_t dv, ResampleRow* rows, int n);

// The runs that resampleRun chooses between, for tests that hold them to each other: four pixels a
// step (SSE2), and eight a step then one of four (AVX2; call it only where resampleHasAvx2()).
// resampleRun takes the eight-pixel run where the processor has AVX2.
int resampleRunSse2(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du, std::int64_t dv,
                    std::uint32_t* out, int count);
int resampleRunAvx2(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du, std::int64_t dv,
                    std::uint32_t* out, int count);
bool resampleHasAvx2();

}  // namespace platform::map

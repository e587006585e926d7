/*
 * Chooses the line runs for the processor once, at initialisation, and defines the SSE2 ones.
 * Without SSE2 these return 0, leaving every pixel to the caller.
 */
#include "platform/map/line_rows.h"

namespace platform::map {

const LineDistanceRun lineDistanceRun = pixels::hasAvx2() ? lineDistanceRunAvx2 : lineDistanceRunSse2;
const LinePaintRun linePaintRun = pixels::hasAvx2() ? linePaintRunAvx2 : linePaintRunSse2;

int lineDistanceRunSse2(const LineRow& row, float* cell, int count) {
  int x = 0;
#if PLATFORM_MAP_SSE2
  // Only whole groups of four are taken: a count of 10 stops at x = 8 and leaves two pixels.
  for (; x + 4 <= count; x += 4) _mm_storeu_ps(cell + x, _mm_min_ps(_mm_loadu_ps(cell + x), lines::distance4(row, x)));
#else
  (void)row, (void)cell, (void)count;
#endif
  return x;
}

int linePaintRunSse2(const LinePaint& paint, float* cell, std::uint32_t* out, int count) {
  int x = 0;
#if PLATFORM_MAP_SSE2
  const LinePaint local = paint;  // held in registers: the stores to `out` cannot change it
  for (; x + 4 <= count; x += 4) lines::paint4(local, cell + x, out + x);
#else
  (void)paint, (void)cell, (void)out, (void)count;
#endif
  return x;
}

}  // namespace platform::map

#pragma once
// The inner loops of the canvas's line drawing, several pixels a step: the distance of each pixel
// of a row to one segment, and a span's colours from those distances. Each run does a multiple of
// its step from the first pixel and returns how many; the caller does the rest one pixel at a time.
// x86-64 builds carry eight-pixel runs (AVX2, compiled function by function) beside the four-pixel
// ones (SSE2), with the same arithmetic lane for lane, so either leaves the same pixels.

#include <cstdint>
#include <limits>

#include "platform/map/pixel_ops.h"

namespace platform::map {

// One row of one segment from a to b, in single precision: pixel i of the run (from 0) has its
// centre px0 + i right of a and py below it.
struct LineRow {
  float px0;      // the first pixel's centre, less a.x
  float py;       // the row's centre, less a.y
  float dx, dy;   // b − a
  float invLen2;  // 1 / |b − a|², or 0 for a dot (every pixel then measures from a)
  float pyDy;     // py · dy, taken in double precision
};

// Each cell[i] becomes the least of itself and pixel i's squared distance to the segment. (Both
// runs are chosen once for the processor: the canvas calls them for every row of a line.)
using LineDistanceRun = int (*)(const LineRow& row, float* cell, int count);
extern const LineDistanceRun lineDistanceRun;

// A line's colours, premultiplied, with each radius + 0.5 (0 where the colour is not drawn).
struct LinePaint {
  std::uint32_t outer, inner;
  float outerRadius, innerRadius;
  float reach2;  // the squared distance from which no colour reaches a pixel
};

// Each out[i] whose cell[i] is not +inf (already painted) gets the border, then the line, laid
// OVER it by coverage from its distance; its cell becomes +inf again.
using LinePaintRun = int (*)(const LinePaint& paint, float* cell, std::uint32_t* out, int count);
extern const LinePaintRun linePaintRun;

// The runs that the two above choose between, for tests that hold them to each other (call the
// AVX2 ones only where pixels::hasAvx2()).
int lineDistanceRunSse2(const LineRow& row, float* cell, int count);
int lineDistanceRunAvx2(const LineRow& row, float* cell, int count);
int linePaintRunSse2(const LinePaint& paint, float* cell, std::uint32_t* out, int count);
int linePaintRunAvx2(const LinePaint& paint, float* cell, std::uint32_t* out, int count);

#if PLATFORM_MAP_SSE2
namespace lines {

// Four pixels' squared distances, the first `first` pixels into the run.
inline __m128 distance4(const LineRow& row, int first) {
  const __m128 vdx = _mm_set1_ps(row.dx), vdy = _mm_set1_ps(row.dy);
  const __m128 px = _mm_add_ps(_mm_set1_ps(row.px0),
                               _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3))));
  const __m128 dot = _mm_add_ps(_mm_mul_ps(px, vdx), _mm_set1_ps(row.pyDy));
  const __m128 t =
      _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), _mm_mul_ps(dot, _mm_set1_ps(row.invLen2))));
  const __m128 ex = _mm_sub_ps(px, _mm_mul_ps(t, vdx)), ey = _mm_sub_ps(_mm_set1_ps(row.py), _mm_mul_ps(t, vdy));
  return _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey));
}

// A colour (16-bit channels of two pixels) scaled by each of four pixels' coverage from its
// distance d, or clear where there is none or the pixel is not `near`: a coverage c > 0 becomes
// c·256 rounded, as pixels::blend takes it.
inline __m128i scaled4(__m128i channels, float radius, __m128 d, __m128 near) {
  const __m128 c = _mm_min_ps(_mm_set1_ps(1.0f), _mm_sub_ps(_mm_set1_ps(radius), d));
  const __m128 on = _mm_and_ps(near, _mm_cmpgt_ps(c, _mm_setzero_ps()));
  __m128i k = _mm_and_si128(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(256.0f)), _mm_set1_ps(0.5f))),
                            _mm_castps_si128(on));
  k = _mm_or_si128(k, _mm_slli_epi32(k, 16));
  const __m128i half = _mm_set1_epi16(0x80);
  auto part = [&](__m128i kk) { return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(channels, kk), half), 8); };
  return _mm_packus_epi16(part(_mm_unpacklo_epi32(k, k)), part(_mm_unpackhi_epi32(k, k)));
}

// A colour's channels as scaled4 takes them.
inline __m128i channels(std::uint32_t colour) {
  return _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), _mm_setzero_si128());
}

// Four pixels of linePaintRun.
inline void paint4(const LinePaint& paint, float* cell, std::uint32_t* out) {
  const __m128 far = _mm_set1_ps(std::numeric_limits<float>::infinity());
  const __m128 d2 = _mm_loadu_ps(cell);
  if (_mm_movemask_ps(_mm_cmpeq_ps(d2, far)) == 0xF) return;
  _mm_storeu_ps(cell, far);
  const __m128 near = _mm_cmplt_ps(d2, _mm_set1_ps(paint.reach2));
  if (_mm_movemask_ps(near) == 0) return;
  const __m128 d = _mm_sqrt_ps(d2);
  if (paint.outerRadius > 0) pixels::over4(out, scaled4(channels(paint.outer), paint.outerRadius, d, near));
  if (paint.innerRadius > 0) pixels::over4(out, scaled4(channels(paint.inner), paint.innerRadius, d, near));
}

}  // namespace lines
#endif

}  // namespace platform::map

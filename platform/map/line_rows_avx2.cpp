// The line runs eight pixels a step, in AVX2. Only these functions are compiled for AVX2 (the
// program as a whole still runs on any x86-64); lineDistanceRun and linePaintRun take them where
// the processor has it. The arithmetic is the four-pixel runs', lane for lane (no fused
// multiply-add), so each pixel comes out as they leave it; a closing step of four is theirs.

#include "platform/map/line_rows.h"

#if PLATFORM_MAP_AVX2

#include <limits>

#include "platform/map/pixel_ops_avx2.h"

namespace platform::map {

namespace {

// distance4 of eight pixels.
PLATFORM_MAP_TARGET_AVX2 inline __m256 distance8(const LineRow& row, int first) {
  const __m256 vdx = _mm256_set1_ps(row.dx), vdy = _mm256_set1_ps(row.dy);
  const __m256 px = _mm256_add_ps(
      _mm256_set1_ps(row.px0),
      _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))));
  const __m256 dot = _mm256_add_ps(_mm256_mul_ps(px, vdx), _mm256_set1_ps(row.pyDy));
  const __m256 t = _mm256_min_ps(_mm256_set1_ps(1.0f),
                                 _mm256_max_ps(_mm256_setzero_ps(), _mm256_mul_ps(dot, _mm256_set1_ps(row.invLen2))));
  const __m256 ex = _mm256_sub_ps(px, _mm256_mul_ps(t, vdx)),
               ey = _mm256_sub_ps(_mm256_set1_ps(row.py), _mm256_mul_ps(t, vdy));
  return _mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey));
}

// scaled4 of eight pixels: pixels 0-3 in the low half, 4-7 in the high one.
PLATFORM_MAP_TARGET_AVX2 inline __m256i scaled8(__m256i channels, float radius, __m256 d, __m256 near) {
  const __m256 c = _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_sub_ps(_mm256_set1_ps(radius), d));
  const __m256 on = _mm256_and_ps(near, _mm256_cmp_ps(c, _mm256_setzero_ps(), _CMP_GT_OQ));
  __m256i k = _mm256_and_si256(
      _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(256.0f)), _mm256_set1_ps(0.5f))),
      _mm256_castps_si256(on));
  k = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));
  const __m256i half = _mm256_set1_epi16(0x80);
  const __m256i lo =
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(channels, _mm256_unpacklo_epi32(k, k)), half), 8);
  const __m256i hi =
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(channels, _mm256_unpackhi_epi32(k, k)), half), 8);
  return _mm256_packus_epi16(lo, hi);
}

}  // namespace

PLATFORM_MAP_TARGET_AVX2 int lineDistanceRunAvx2(const LineRow& row, float* cell, int count) {
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    _mm256_storeu_ps(cell + x, _mm256_min_ps(_mm256_loadu_ps(cell + x), distance8(row, x)));
  }
  if (x + 4 <= count) {
    _mm_storeu_ps(cell + x, _mm_min_ps(_mm_loadu_ps(cell + x), lines::distance4(row, x)));
    x += 4;
  }
  return x;
}

PLATFORM_MAP_TARGET_AVX2 int linePaintRunAvx2(const LinePaint& paint, float* cell, std::uint32_t* out, int count) {
  const LinePaint local = paint;  // held in registers: the stores to `out` cannot change it
  const __m256 far = _mm256_set1_ps(std::numeric_limits<float>::infinity()), reach2 = _mm256_set1_ps(local.reach2);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i outerChannels = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(local.outer)), zero);
  const __m256i innerChannels = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(local.inner)), zero);
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256 d2 = _mm256_loadu_ps(cell + x);
    if (_mm256_movemask_ps(_mm256_cmp_ps(d2, far, _CMP_EQ_OQ)) == 0xFF) continue;
    _mm256_storeu_ps(cell + x, far);
    const __m256 near = _mm256_cmp_ps(d2, reach2, _CMP_LT_OQ);
    if (_mm256_movemask_ps(near) == 0) continue;
    const __m256 d = _mm256_sqrt_ps(d2);
    if (local.outerRadius > 0) pixels::over8(out + x, scaled8(outerChannels, local.outerRadius, d, near));
    if (local.innerRadius > 0) pixels::over8(out + x, scaled8(innerChannels, local.innerRadius, d, near));
  }
  if (x + 4 <= count) {
    lines::paint4(local, cell + x, out + x);
    x += 4;
  }
  return x;
}

}  // namespace platform::map

#else

namespace platform::map {

int lineDistanceRunAvx2(const LineRow&, float*, int) { return 0; }
int linePaintRunAvx2(const LinePaint&, float*, std::uint32_t*, int) { return 0; }

}  // namespace platform::map

#endif

// The row-pair run across eight pixels a step, in AVX2 (only these functions are compiled for it):
// the columns are mixed down as in the four-pixel run, then each 256-bit register mixes two pixels
// across, one in each half, lane for lane as the four-pixel run mixes one.

#include "platform/map/pixel_ops.h"
#include "platform/map/resample_scaled.h"

#if PLATFORM_MAP_AVX2

#include <immintrin.h>

#include "platform/map/pixel_ops_avx2.h"

namespace platform::map {

namespace {

using pixels::kWeightBits;

// Pixel k's two mixed columns (at index lo) in the low half and pixel k + 4's (at hi) in the high
// one, mixed across with their weights.
PLATFORM_MAP_TARGET_AVX2 inline __m256i across2(const std::uint64_t* base, std::uint32_t lo, std::uint32_t hi,
                                                __m256i w) {
  const __m256i pair =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + lo))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + hi)), 1);
  return _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(pair, _mm256_srli_si256(pair, 8)), w),
                           2 * kWeightBits);
}

// The eight pixels at positions pu, in order (pixels 0-3 in the low half, 4-7 in the high one).
PLATFORM_MAP_TARGET_AVX2 inline __m256i across8(const std::uint64_t* base, __m256i pu, __m256i first) {
  const __m256i at = _mm256_sub_epi32(_mm256_srli_epi32(pu, 16), first);
  const __m256i wx = pixels::weightPairs8(pu);
  const __m128i alo = _mm256_castsi256_si128(at), ahi = _mm256_extracti128_si256(at, 1);
  const std::uint64_t a01 = std::uint64_t(_mm_cvtsi128_si64(alo)), a23 = std::uint64_t(_mm_extract_epi64(alo, 1));
  const std::uint64_t a45 = std::uint64_t(_mm_cvtsi128_si64(ahi)), a67 = std::uint64_t(_mm_extract_epi64(ahi, 1));
  const __m256i m04 = across2(base, std::uint32_t(a01), std::uint32_t(a45), _mm256_shuffle_epi32(wx, 0x00));
  const __m256i m15 = across2(base, std::uint32_t(a01 >> 32), std::uint32_t(a45 >> 32), _mm256_shuffle_epi32(wx, 0x55));
  const __m256i m26 = across2(base, std::uint32_t(a23), std::uint32_t(a67), _mm256_shuffle_epi32(wx, 0xAA));
  const __m256i m37 = across2(base, std::uint32_t(a23 >> 32), std::uint32_t(a67 >> 32), _mm256_shuffle_epi32(wx, 0xFF));
  return _mm256_packus_epi16(_mm256_packs_epi32(m04, m15), _mm256_packs_epi32(m26, m37));
}

}  // namespace

PLATFORM_MAP_TARGET_AVX2 int resampleRowRunAvx2(const ResampleSource& source, std::int64_t fu, std::int64_t fv,
                                                std::int64_t du, std::uint32_t* out, int count,
                                                std::vector<std::uint64_t>& columns) {
  // Eight steps of under 2^28 still fit a lane.
  if (!resampleRowRunFits(source, du, count)) return 0;
  const int n = count & ~3;
  const int c0 = mixRowPairColumns(source, fu, fv, du, n, columns);
  const std::uint64_t* base = columns.data();
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), first = _mm256_set1_epi32(c0 + 1);
  __m256i pu = _mm256_add_epi32(_mm256_set1_epi32(int(fu)), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(du))));
  const __m256i stepU = _mm256_set1_epi32(int(8 * du));
  int x = 0;
  for (; x + 8 <= n; x += 8, pu = _mm256_add_epi32(pu, stepU)) pixels::over8(out + x, across8(base, pu, first));
  if (x < n) {
    // The last four: the high half repeats the low half's positions, and only the low half is laid.
    const __m256i mixed = across8(base, _mm256_permute2x128_si256(pu, pu, 0x00), first);
    pixels::over4(out + x, _mm256_castsi256_si128(mixed));
  }
  return n;
}

}  // namespace platform::map

#else

namespace platform::map {

int resampleRowRunAvx2(const ResampleSource&, std::int64_t, std::int64_t, std::int64_t, std::uint32_t*, int,
                       std::vector<std::uint64_t>&) {
  return 0;
}

}  // namespace platform::map

#endif

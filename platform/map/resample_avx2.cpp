// The resampling run eight pixels a step, in AVX2. Only these functions are compiled for AVX2 (the
// program as a whole still runs on any x86-64); resampleRun takes them where the processor has it.
// The arithmetic is the four-pixel run's, lane for lane: each 256-bit register holds two pixels,
// one in each 128-bit half, mixed and laid OVER exactly as bilinearQuad and over4 do it.

#include "platform/map/resample.h"

#if PLATFORM_MAP_AVX2

#include <immintrin.h>

#include <cstdlib>

#include "platform/map/pixel_ops_avx2.h"

namespace platform::map {

namespace {

using pixels::kWeightBits;
using pixels::kWeightOne;
using pixels::over8;
using pixels::weightPairs8;

// bilinearQuad of two pixels, one in each half.
PLATFORM_MAP_TARGET_AVX2 inline __m256i bilinearQuad2(__m256i quads, __m256i wy, __m256i wx) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i left = _mm256_madd_epi16(_mm256_unpacklo_epi8(quads, zero), wy);
  const __m256i right = _mm256_madd_epi16(_mm256_unpackhi_epi8(quads, zero), wy);
  const __m256i across = _mm256_madd_epi16(_mm256_or_si256(left, _mm256_slli_epi32(right, 16)), wx);
  return _mm256_srli_epi32(across, 2 * kWeightBits);
}

// The texel pairs at two places, one in each half of a 128-bit register.
PLATFORM_MAP_TARGET_AVX2 inline __m128i pair2(const std::uint32_t* first, const std::uint32_t* second) {
  const __m128d low = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)));
  return _mm_castpd_si128(_mm_loadh_pd(low, reinterpret_cast<const double*>(second)));
}

// The texel pairs at four offsets, two in each half: (a, b | c, d).
PLATFORM_MAP_TARGET_AVX2 inline __m256i pairsAt(const std::uint32_t* src, std::uint32_t a, std::uint32_t b,
                                                std::uint32_t c, std::uint32_t d) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(pair2(src + a, src + b)), pair2(src + c, src + d), 1);
}

// The eight pixels at positions (pu, pv) mixed, or false where all their texels are clear. The
// pixels come out in order: each 128-bit half holds two pixels' mixes from bilinearQuad2 at a time,
// and packing within each half puts pixels 0-3 in the low half and 4-7 in the high one.
template <bool kFilled>
PLATFORM_MAP_TARGET_AVX2 __attribute__((always_inline)) inline bool mix8(const std::uint32_t* src, int stride,
                                                                         __m256i pu, __m256i pv, __m256i& mixed) {
  const __m256i rowMask = _mm256_set1_epi32(int(0xFFFF0000u)), strideAndOne = _mm256_set1_epi32(1 | stride << 16);
  const __m256i at = _mm256_sub_epi32(
      _mm256_madd_epi16(_mm256_or_si256(_mm256_srli_epi32(pu, 16), _mm256_and_si256(pv, rowMask)), strideAndOne),
      _mm256_set1_epi32(stride + 1));
  // The eight offsets, two to each 64-bit move out of the register (cheaper than one extract each).
  const __m128i alo = _mm256_castsi256_si128(at), ahi = _mm256_extracti128_si256(at, 1);
  const std::uint64_t a01 = std::uint64_t(_mm_cvtsi128_si64(alo)), a23 = std::uint64_t(_mm_extract_epi64(alo, 1));
  const std::uint64_t a45 = std::uint64_t(_mm_cvtsi128_si64(ahi)), a67 = std::uint64_t(_mm_extract_epi64(ahi, 1));
  const std::uint32_t o[8] = {std::uint32_t(a01),       std::uint32_t(a01 >> 32), std::uint32_t(a23),
                              std::uint32_t(a23 >> 32), std::uint32_t(a45),       std::uint32_t(a45 >> 32),
                              std::uint32_t(a67),       std::uint32_t(a67 >> 32)};
  // Top and bottom pairs of pixels 0, 1, 4, 5 and of 2, 3, 6, 7. (Gathers fetch them too, but
  // slower than these loads on the processors measured.)
  const __m256i topA = pairsAt(src, o[0], o[1], o[4], o[5]), bottomA = pairsAt(src + stride, o[0], o[1], o[4], o[5]);
  const __m256i topB = pairsAt(src, o[2], o[3], o[6], o[7]), bottomB = pairsAt(src + stride, o[2], o[3], o[6], o[7]);
  if (!kFilled) {
    // Clear texels all round: nothing to draw.
    const __m256i any = _mm256_or_si256(_mm256_or_si256(topA, bottomA), _mm256_or_si256(topB, bottomB));
    if (_mm256_testz_si256(any, any)) return false;
  }
  // Quads of pixels 0 | 4, 1 | 5, 2 | 6 and 3 | 7, and their weights spread over each half.
  const __m256i q04 = _mm256_unpacklo_epi8(topA, bottomA), q15 = _mm256_unpackhi_epi8(topA, bottomA);
  const __m256i q26 = _mm256_unpacklo_epi8(topB, bottomB), q37 = _mm256_unpackhi_epi8(topB, bottomB);
  const __m256i wy = weightPairs8(pv), wx = weightPairs8(pu);
  const __m256i m04 = bilinearQuad2(q04, _mm256_shuffle_epi32(wy, 0x00), _mm256_shuffle_epi32(wx, 0x00));
  const __m256i m15 = bilinearQuad2(q15, _mm256_shuffle_epi32(wy, 0x55), _mm256_shuffle_epi32(wx, 0x55));
  const __m256i m26 = bilinearQuad2(q26, _mm256_shuffle_epi32(wy, 0xAA), _mm256_shuffle_epi32(wx, 0xAA));
  const __m256i m37 = bilinearQuad2(q37, _mm256_shuffle_epi32(wy, 0xFF), _mm256_shuffle_epi32(wx, 0xFF));
  mixed = _mm256_packus_epi16(_mm256_packs_epi32(m04, m15), _mm256_packs_epi32(m26, m37));
  // RGB24: channels mix apart, and four alphas of 0xFF mix to 0xFF whatever the weights, so the
  // alpha bytes read are mixed as they are and the result's alpha set once.
  if (kFilled) mixed = _mm256_or_si256(mixed, _mm256_set1_epi32(int(0xFF000000u)));
  return true;
}

template <bool kFilled>
PLATFORM_MAP_TARGET_AVX2 void run8(const std::uint32_t* src, int stride, std::int64_t du, std::int64_t dv,
                                   ResampleRow* rows, int n) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i laneU = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(du)));
  const __m256i laneV = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(dv)));
  const __m256i stepU = _mm256_set1_epi32(int(8 * du)), stepV = _mm256_set1_epi32(int(8 * dv));
  for (int r = 0; r < n; ++r) {
    ResampleRow& row = rows[r];
    std::uint32_t* out = row.out;
    const int count = row.count;
    __m256i pu = _mm256_add_epi32(_mm256_set1_epi32(int(row.fu)), laneU);
    __m256i pv = _mm256_add_epi32(_mm256_set1_epi32(int(row.fv)), laneV);
    int x = 0;
    __m256i mixed;
    for (; x + 8 <= count; x += 8, pu = _mm256_add_epi32(pu, stepU), pv = _mm256_add_epi32(pv, stepV)) {
      if (mix8<kFilled>(src, stride, pu, pv, mixed)) over8(out + x, mixed);
    }
    if (x + 4 <= count) {
      // One step of four: the high half repeats the low half's positions (all inside the picture),
      // and only the low half is laid.
      const __m256i lowU = _mm256_permute2x128_si256(pu, pu, 0x00), lowV = _mm256_permute2x128_si256(pv, pv, 0x00);
      if (mix8<kFilled>(src, stride, lowU, lowV, mixed)) pixels::over4(out + x, _mm256_castsi256_si128(mixed));
      x += 4;
    }
    row.done = x;
  }
}

}  // namespace

void resampleRunsAvx2(const ResampleSource& source, std::int64_t du, std::int64_t dv, ResampleRow* rows, int n) {
  // The four-pixel run's limits (eight steps of under 2^28 still fit a lane).
  if (source.stride >= 32768 || source.height >= 32768 || std::abs(du) >= (1 << 28) || std::abs(dv) >= (1 << 28)) {
    for (int i = 0; i < n; ++i) rows[i].done = 0;
    return;
  }
  if (source.opaque) {
    run8<true>(source.texels, source.stride, du, dv, rows, n);
  } else {
    run8<false>(source.texels, source.stride, du, dv, rows, n);
  }
}

int resampleRunAvx2(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du, std::int64_t dv,
                    std::uint32_t* out, int count) {
  ResampleRow row{fu, fv, out, count, 0};
  resampleRunsAvx2(source, du, dv, &row, 1);
  return row.done;
}

}  // namespace platform::map

#else

namespace platform::map {

int resampleRunAvx2(const ResampleSource&, std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::uint32_t*,
                    int) {
  return 0;
}

void resampleRunsAvx2(const ResampleSource&, std::int64_t, std::int64_t, ResampleRow* rows, int n) {
  for (int i = 0; i < n; ++i) rows[i].done = 0;
}

}  // namespace platform::map

#endif

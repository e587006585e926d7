#include "platform/map/resample_scaled.h"

#include <algorithm>
#include <cstdlib>

#include "platform/map/pixel_ops.h"

namespace platform::map {

using namespace pixels;

#if PLATFORM_MAP_SSE2
int mixRowPairColumns(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du, int n,
                      std::vector<std::uint64_t>& columns) {
  const std::int64_t last = fu + (n - 1) * du;
  // The columns the run mixes: c0 and everything up to the right neighbour of the last.
  const int c0 = int((std::min(fu, last) >> 16) - 1), c1 = int(std::max(fu, last) >> 16);
  const std::uint32_t* top = source.texels + std::size_t((fv >> 16) - 1) * source.stride;
  const std::uint32_t* bottom = top + source.stride;
  const std::uint32_t wy = weightOf(fv);
  const __m128i wyPair = _mm_set1_epi32(int((kWeightOne - wy) | wy << 16));
  const __m128i zero = _mm_setzero_si128();
  // RGB24 pictures: the alpha bytes of an interleaved pair of texel pairs.
  const __m128i fill = source.opaque ? _mm_set_epi32(int(0xFFFF0000u), 0, int(0xFFFF0000u), 0) : zero;
  // Each column's four channels mixed down, top·(128 − wy) + bottom·wy, in 16 bits (at most
  // 255 · 128), as bilinearQuad mixes them before going across.
  columns.resize(std::size_t(c1 - c0 + 2));
  int c = c0;
  for (; c + 1 <= c1; c += 2) {
    const __m128i q = _mm_or_si128(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + c)),
                                                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + c))),
                                   fill);
    const __m128i left = _mm_madd_epi16(_mm_unpacklo_epi8(q, zero), wyPair);
    const __m128i right = _mm_madd_epi16(_mm_unpackhi_epi8(q, zero), wyPair);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(columns.data() + (c - c0)), _mm_packs_epi32(left, right));
  }
  if (c == c1) {  // the last column alone: its right neighbour may lie past the picture
    const __m128i q =
        _mm_or_si128(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(top[c])), _mm_cvtsi32_si128(int(bottom[c]))), fill);
    const __m128i one = _mm_madd_epi16(_mm_unpacklo_epi8(q, zero), wyPair);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(columns.data() + (c - c0)), _mm_packs_epi32(one, one));
  }
  return c0;
}

#endif

bool resampleRowRunFits(const ResampleSource& source, std::int64_t du, int count) {
  // Positions move in 32-bit lanes, as in resampleRun.
  return count >= 4 && source.width < 32768 && std::abs(du) < (1 << 28);
}

int resampleRowRun(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du, std::uint32_t* out,
                   int count, std::vector<std::uint64_t>& columns) {
  return resampleHasAvx2() ? resampleRowRunAvx2(source, fu, fv, du, out, count, columns)
                           : resampleRowRunSse2(source, fu, fv, du, out, count, columns);
}

int resampleRowRunSse2(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du,
                       std::uint32_t* out, int count, std::vector<std::uint64_t>& columns) {
#if PLATFORM_MAP_SSE2
  if (!resampleRowRunFits(source, du, count)) return 0;
  const int n = count & ~3;
  const int c0 = mixRowPairColumns(source, fu, fv, du, n, columns);
  // Then across: each pixel's two columns side by side, channel by channel, times (128 − wx, wx).
  __m128i pu = _mm_add_epi32(_mm_set1_epi32(int(fu)), _mm_setr_epi32(0, int(du), int(2 * du), int(3 * du)));
  const __m128i stepU = _mm_set1_epi32(int(4 * du)), first = _mm_set1_epi32(c0 + 1);
  const std::uint64_t* base = columns.data();
  for (int x = 0; x < n; x += 4, pu = _mm_add_epi32(pu, stepU)) {
    const __m128i at = _mm_sub_epi32(_mm_srli_epi32(pu, 16), first);
    const __m128i wx = weightPairs(pu);
    auto across = [&](int column, __m128i w) {
      const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + column));
      return _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8)), w), 2 * kWeightBits);
    };
    const __m128i m0 = across(_mm_cvtsi128_si32(at), _mm_shuffle_epi32(wx, 0x00));
    const __m128i m1 = across(_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 0x55)), _mm_shuffle_epi32(wx, 0x55));
    const __m128i m2 = across(_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 0xAA)), _mm_shuffle_epi32(wx, 0xAA));
    const __m128i m3 = across(_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 0xFF)), _mm_shuffle_epi32(wx, 0xFF));
    over4(out + x, _mm_packus_epi16(_mm_packs_epi32(m0, m1), _mm_packs_epi32(m2, m3)));
  }
  return n;
#else
  (void)source, (void)fu, (void)fv, (void)du, (void)out, (void)count, (void)columns;
  return 0;
#endif
}

}  // namespace platform::map

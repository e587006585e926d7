#include "platform/map/resample.h"

#include <cstdlib>
#include <type_traits>

#include "platform/map/pixel_ops.h"

namespace platform::map {

using namespace pixels;

bool resampleHasAvx2() { return hasAvx2(); }

int resampleRun(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du, std::int64_t dv,
                std::uint32_t* out, int count) {
  return resampleHasAvx2() ? resampleRunAvx2(source, fu, fv, du, dv, out, count)
                           : resampleRunSse2(source, fu, fv, du, dv, out, count);
}

void resampleRuns(const ResampleSource& source, std::int64_t du, std::int64_t dv, ResampleRow* rows, int n) {
  if (resampleHasAvx2()) {
    resampleRunsAvx2(source, du, dv, rows, n);
    return;
  }
  for (int i = 0; i < n; ++i) {
    rows[i].done = resampleRunSse2(source, rows[i].fu, rows[i].fv, du, dv, rows[i].out, rows[i].count);
  }
}

int resampleRunSse2(const ResampleSource& source, std::int64_t fu, std::int64_t fv, std::int64_t du, std::int64_t dv,
                    std::uint32_t* out, int count) {
#if PLATFORM_MAP_SSE2
  // Four pixels at a time. Their positions move in 32-bit lanes: inside the picture they are
  // below 2^31, and texel offsets (column + row · stride) come from one multiply-add of 16-bit
  // halves, so the picture's rows and stride must fit in 15 bits.
  const std::uint32_t* src = source.texels;
  const int stride = source.stride;
  if (stride >= 32768 || source.height >= 32768 || std::abs(du) >= (1 << 28) || std::abs(dv) >= (1 << 28)) return 0;
  int x = 0;
  __m128i pu = _mm_add_epi32(_mm_set1_epi32(int(fu)), _mm_setr_epi32(0, int(du), int(2 * du), int(3 * du)));
  __m128i pv = _mm_add_epi32(_mm_set1_epi32(int(fv)), _mm_setr_epi32(0, int(dv), int(2 * dv), int(3 * dv)));
  const __m128i stepU = _mm_set1_epi32(int(4 * du)), stepV = _mm_set1_epi32(int(4 * dv));
  const __m128i rowMask = _mm_set1_epi32(int(0xFFFF0000u)), strideAndOne = _mm_set1_epi32(1 | stride << 16);
  const __m128i corner = _mm_set1_epi32(stride + 1);  // the texel up and left of a position
  // RGB24 pictures: the alpha bytes of an interleaved pair of texel pairs.
  const __m128i fill = _mm_set_epi32(int(0xFFFF0000u), 0, int(0xFFFF0000u), 0);
  const __m128i zero = _mm_setzero_si128();
  auto run = [&](auto filled) {
    constexpr bool kFilled = decltype(filled)::value;
    for (; x + 4 <= count; x += 4, pu = _mm_add_epi32(pu, stepU), pv = _mm_add_epi32(pv, stepV)) {
      // column | row << 16 in each lane, times (1, stride), less the step up and left.
      const __m128i at = _mm_sub_epi32(
          _mm_madd_epi16(_mm_or_si128(_mm_srli_epi32(pu, 16), _mm_and_si128(pv, rowMask)), strideAndOne), corner);
      auto quad = [&](int offset) {
        const std::uint32_t* t = src + offset;
        const __m128i q = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + stride)));
        return kFilled ? _mm_or_si128(q, fill) : q;
      };
      const __m128i q0 = quad(_mm_cvtsi128_si32(at)), q1 = quad(_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 0x55)));
      const __m128i q2 = quad(_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 0xAA)));
      const __m128i q3 = quad(_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 0xFF)));
      // Clear texels all round (most of a weather picture, a marker's corners): nothing to draw.
      if (!kFilled) {
        const __m128i any = _mm_or_si128(_mm_or_si128(q0, q1), _mm_or_si128(q2, q3));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) continue;
      }
      const __m128i wy = weightPairs(pv), wx = weightPairs(pu);
      // Each pixel's weights spread over its register.
      const __m128i m0 = bilinearQuad(q0, _mm_shuffle_epi32(wy, 0x00), _mm_shuffle_epi32(wx, 0x00));
      const __m128i m1 = bilinearQuad(q1, _mm_shuffle_epi32(wy, 0x55), _mm_shuffle_epi32(wx, 0x55));
      const __m128i m2 = bilinearQuad(q2, _mm_shuffle_epi32(wy, 0xAA), _mm_shuffle_epi32(wx, 0xAA));
      const __m128i m3 = bilinearQuad(q3, _mm_shuffle_epi32(wy, 0xFF), _mm_shuffle_epi32(wx, 0xFF));
      over4(out + x, _mm_packus_epi16(_mm_packs_epi32(m0, m1), _mm_packs_epi32(m2, m3)));
    }
  };
  if (source.opaque) {
    run(std::true_type{});
  } else {
    run(std::false_type{});
  }
  return x;
#else
  (void)source, (void)fu, (void)fv, (void)du, (void)dv, (void)out, (void)count;
  return 0;
#endif
}

}  // namespace platform::map

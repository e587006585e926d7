// The row operations eight pixels a step, in AVX2 (only these functions are compiled for it). Each
// does whole steps of eight and leaves the rest of its row to the four-pixel operation, whose
// arithmetic it repeats lane for lane.

#include "platform/map/pixel_rows.h"

#include "platform/map/pixel_ops.h"

#if PLATFORM_MAP_AVX2

#include <immintrin.h>

#include "platform/map/pixel_ops_avx2.h"

namespace platform::map {

namespace {

using pixels::over8;
using pixels::scale255x16;

PLATFORM_MAP_TARGET_AVX2 inline __m256i load8(const std::uint32_t* p) {
  // Unaligned load: a run may start at any pixel of a row.
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

PLATFORM_MAP_TARGET_AVX2 inline void clear8(std::uint32_t* p) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_setzero_si256());
}

PLATFORM_MAP_TARGET_AVX2 void overAvx2(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t fill) {
  const __m256i fillv = _mm256_set1_epi32(int(fill));
  int i = 0;
  // The fill goes in before the blend, so a fill of 0xFF000000 makes all eight pixels opaque and
  // over8 just stores them.
  for (; i + 8 <= n; i += 8) over8(d + i, _mm256_or_si256(load8(s + i), fillv));
  // At most seven pixels remain: a row of 15 goes as 8 here, then 4 and 3 single ones in overRow.
  pixels::overRow(d + i, s + i, n - i, fill);
}

PLATFORM_MAP_TARGET_AVX2 void overSolidAvx2(std::uint32_t* d, int n, std::uint32_t c) {
  // An opaque colour needs no blending, and a row under eight pixels would never enter the loop
  // below.
  if ((c >> 24) == 0xFF || n < 8) {
    pixels::overSolidRow(d, n, c);
    return;
  }
  const __m256i zero = _mm256_setzero_si256(), cv = _mm256_set1_epi32(int(c));
  const __m256i keep = _mm256_set1_epi16(short(255 - (c >> 24)));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* out = reinterpret_cast<__m256i*>(d + i);
    const __m256i dst = _mm256_loadu_si256(out);
    // Unpacking and packing both work within each 128-bit half, so the pixels come back in their
    // order.
    const __m256i kept = _mm256_packus_epi16(scale255x16(_mm256_unpacklo_epi8(dst, zero), keep),
                                             scale255x16(_mm256_unpackhi_epi8(dst, zero), keep));
    // The bytes cannot overflow while c is premultiplied: at alpha 128, a channel of c is at most
    // 128 and a kept 255 becomes 127.
    _mm256_storeu_si256(out, _mm256_add_epi8(cv, kept));
  }
  pixels::overSolidRow(d + i, n - i, c);
}

PLATFORM_MAP_TARGET_AVX2 void compositeAndClearAvx2(std::uint32_t* d, std::uint32_t* s, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i c = load8(s + i);
    // These source pixels are already zero, so neither row needs a store.
    if (_mm256_testz_si256(c, c)) continue;
    over8(d + i, c);
    clear8(s + i);
  }
  pixels::compositeAndClear(d + i, s + i, n - i);
}

PLATFORM_MAP_TARGET_AVX2 void fadeOverAvx2(std::uint32_t* d, std::uint32_t* s, int n, std::uint32_t a) {
  const __m256i zero = _mm256_setzero_si256(), k = _mm256_set1_epi16(short(a));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i c = load8(s + i);
    if (_mm256_testz_si256(c, c)) continue;
    // Alpha fades with the colour, keeping the pixels premultiplied for over8. With a = 0 the
    // target stays as it is, yet the source is still cleared.
    over8(d + i, _mm256_packus_epi16(scale255x16(_mm256_unpacklo_epi8(c, zero), k),
                                     scale255x16(_mm256_unpackhi_epi8(c, zero), k)));
    clear8(s + i);
  }
  pixels::fadeOverRow(d + i, s + i, n - i, a);
}

PLATFORM_MAP_TARGET_AVX2 void replaceAvx2(std::uint32_t* d, std::uint32_t* s, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i c = load8(s + i);
    if (_mm256_testz_si256(c, c)) continue;
    const __m256i clear = _mm256_cmpeq_epi32(c, _mm256_setzero_si256());
    __m256i* out = reinterpret_cast<__m256i*>(d + i);
    // The mask keeps d only under wholly zero source pixels; a translucent one replaces d without
    // blending.
    _mm256_storeu_si256(out, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(out), clear), c));
    clear8(s + i);
  }
  pixels::replaceRow(d + i, s + i, n - i);
}

}  // namespace

// The order must follow RowOps's fields: compositeAndClear and replace share a signature, so
// swapping them would still compile.
const RowOps kRowOpsAvx2{overAvx2, overSolidAvx2, compositeAndClearAvx2, fadeOverAvx2, replaceAvx2};

}  // namespace platform::map

#else

namespace platform::map {

// Keeps the table defined for rowOps() to link against, though hasAvx2() is false in such builds.
const RowOps kRowOpsAvx2{pixels::overRow, pixels::overSolidRow, pixels::compositeAndClear, pixels::fadeOverRow,
                        pixels::replaceRow};

}  // namespace platform::map

#endif

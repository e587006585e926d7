#pragma once
// Pixel arithmetic shared by the canvas and its resamplers: premultiplied ARGB32, channels mixed in
// integers exactly as Cairo's own compositing and bilinear filter round them.

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define PLATFORM_MAP_SSE2 1
#endif

// x86-64 builds carry eight-pixel runs beside the four-pixel ones, compiled for AVX2 function by
// function and taken only where the processor has it.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PLATFORM_MAP_AVX2 1
#endif

namespace platform::map::pixels {

// Whether the processor runs AVX2 (asked once).
inline bool hasAvx2() {
#if PLATFORM_MAP_AVX2
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

// The colour premultiplied by its alpha, in 8 bits a channel (rounded).
inline std::uint32_t premultiply(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  auto channel = [a](std::uint32_t v) { return (v * a + 127) / 255; };
  return a << 24 | channel((argb >> 16) & 0xFF) << 16 | channel((argb >> 8) & 0xFF) << 8 | channel(argb & 0xFF);
}

// A premultiplied colour times a coverage of 0..256 (256: all of it), two channels at a time.
inline std::uint32_t scaled(std::uint32_t c, std::uint32_t k) {
  const std::uint32_t ag = ((c >> 8) & 0x00FF00FF) * k + 0x00800080;
  const std::uint32_t rb = (c & 0x00FF00FF) * k + 0x00800080;
  return (ag & 0xFF00FF00) | ((rb >> 8) & 0x00FF00FF);
}

// Each channel of c times k/255 (k 0..255), rounded, two channels at a time.
inline std::uint32_t times255ths(std::uint32_t c, std::uint32_t k) {
  const std::uint32_t ag = ((c >> 8) & 0x00FF00FF) * k + 0x00800080;
  const std::uint32_t rb = (c & 0x00FF00FF) * k + 0x00800080;
  const std::uint32_t sag = ((ag + ((ag >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
  const std::uint32_t srb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
  return (sag << 8) | srb;
}

// dst = src OVER dst, both premultiplied ARGB32, two channels at a time.
inline void over(std::uint32_t& d, std::uint32_t c) {
  const std::uint32_t a = c >> 24;
  if (a == 0xFF || d == 0) {
    d = c;
  } else if (a != 0) {
    d = c + times255ths(d, 255 - a);
  }
}

// dst = src·coverage OVER dst, src premultiplied, coverage 0..1.
inline void blend(std::uint32_t& dst, std::uint32_t src, float coverage) {
  over(dst, scaled(src, std::uint32_t(coverage * 256 + 0.5f)));
}

// Bilinear samples are mixed in 7-bit fixed point, as Cairo's own filter mixes them: each texel's
// share is a product of two weights of 0..128, down the columns first and then across, and the
// sum is cut to 8 bits once.
constexpr int kWeightBits = 7;
constexpr std::uint32_t kWeightOne = 1u << kWeightBits;

// The weight toward the next texel of a 16.16 position: its fraction in 7 bits.
inline std::uint32_t weightOf(std::int64_t position) {
  return std::uint32_t(position >> (16 - kWeightBits)) & (kWeightOne - 1);
}

#if PLATFORM_MAP_SSE2
// 16-bit channels (at most 255) times factors of 0..255, each divided by 255 and rounded as over()
// rounds it.
inline __m128i scale255(__m128i channels, __m128i k) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(channels, k), _mm_set1_epi16(0x80));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// d[0..3] = c[0..3] OVER d[0..3], as over() does it: four clear pixels leave d as it is, four
// opaque ones are one store.
inline void over4(std::uint32_t* d, __m128i c) {
  const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(255);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(c, zero)) == 0xFFFF) return;
  const __m128i a = _mm_srli_epi32(c, 24);
  __m128i* out = reinterpret_cast<__m128i*>(d);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, opaque)) == 0xFFFF) {
    _mm_storeu_si128(out, c);
    return;
  }
  // Each pixel's 255 − alpha in both 16-bit halves of its lane, then spread over its four channels.
  __m128i keep = _mm_sub_epi32(opaque, a);
  keep = _mm_or_si128(keep, _mm_slli_epi32(keep, 16));
  const __m128i dst = _mm_loadu_si128(out);
  const __m128i lo = scale255(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi32(keep, keep));
  const __m128i hi = scale255(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi32(keep, keep));
  _mm_storeu_si128(out, _mm_add_epi8(c, _mm_packus_epi16(lo, hi)));
}

// One pixel's bilinear mix, as bilinear() makes it. `quad`: its top texel pair and its bottom pair
// interleaved byte by byte (each channel of the top texel beside the same channel below it); wy and
// wx: its weights as (128 − w) | w << 16 in every 32-bit lane. The four channels come out in the
// four 32-bit lanes.
inline __m128i bilinearQuad(__m128i quad, __m128i wy, __m128i wx) {
  const __m128i zero = _mm_setzero_si128();
  // Down the columns: left texel's channels and right texel's, each at most 255 · 128.
  const __m128i left = _mm_madd_epi16(_mm_unpacklo_epi8(quad, zero), wy);
  const __m128i right = _mm_madd_epi16(_mm_unpackhi_epi8(quad, zero), wy);
  // Then across, each channel's left and right side by side in its lane.
  const __m128i across = _mm_madd_epi16(_mm_or_si128(left, _mm_slli_epi32(right, 16)), wx);
  return _mm_srli_epi32(across, 2 * kWeightBits);
}

// The weights of four 16.16 positions (one a lane) as bilinearQuad takes them.
inline __m128i weightPairs(__m128i positions) {
  const __m128i w = _mm_and_si128(_mm_srli_epi32(positions, 16 - kWeightBits), _mm_set1_epi32(kWeightOne - 1));
  return _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(kWeightOne), w), _mm_slli_epi32(w, 16));
}
#endif

// The bilinear mix of four texels (p10 right of p00, p01 below it), wx toward the right, wy toward
// the lower row.
inline std::uint32_t bilinear(std::uint32_t p00, std::uint32_t p10, std::uint32_t p01, std::uint32_t p11,
                              std::uint32_t wx, std::uint32_t wy) {
#if PLATFORM_MAP_SSE2
  const __m128i top = _mm_cvtsi64_si128(std::int64_t(std::uint64_t(p10) << 32 | p00));
  const __m128i bottom = _mm_cvtsi64_si128(std::int64_t(std::uint64_t(p11) << 32 | p01));
  const __m128i mixed = bilinearQuad(_mm_unpacklo_epi8(top, bottom), _mm_set1_epi32(int((kWeightOne - wy) | wy << 16)),
                                     _mm_set1_epi32(int((kWeightOne - wx) | wx << 16)));
  const __m128i words = _mm_packs_epi32(mixed, mixed);
  return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto at = [shift](std::uint32_t p) { return (p >> shift) & 0xFF; };
    const std::uint32_t left = at(p00) * (kWeightOne - wy) + at(p01) * wy;
    const std::uint32_t right = at(p10) * (kWeightOne - wy) + at(p11) * wy;
    out |= ((left * (kWeightOne - wx) + right * wx) >> (2 * kWeightBits)) << shift;
  }
  return out;
#endif
}

// d[i] = (s[i] | fill) OVER d[i] for n pixels, as over() does it.
inline void overRow(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t fill) {
  int i = 0;
#if PLATFORM_MAP_SSE2
  const __m128i fillv = _mm_set1_epi32(int(fill));
  for (; i + 4 <= n; i += 4) {
    over4(d + i, _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), fillv));
  }
#endif
  for (; i < n; ++i) over(d[i], s[i] | fill);
}

// d[i] = c OVER d[i] for n pixels, as over() does it.
inline void overSolidRow(std::uint32_t* d, int n, std::uint32_t c) {
  if ((c >> 24) == 0xFF) {
    std::fill_n(d, n, c);
    return;
  }
  int i = 0;
#if PLATFORM_MAP_SSE2
  const __m128i zero = _mm_setzero_si128(), cv = _mm_set1_epi32(int(c));
  const __m128i keep = _mm_set1_epi16(short(255 - (c >> 24)));
  auto scale = [&](__m128i channels) { return scale255(channels, keep); };
  for (; i + 4 <= n; i += 4) {
    __m128i* out = reinterpret_cast<__m128i*>(d + i);
    const __m128i dst = _mm_loadu_si128(out);
    const __m128i kept = _mm_packus_epi16(scale(_mm_unpacklo_epi8(dst, zero)), scale(_mm_unpackhi_epi8(dst, zero)));
    _mm_storeu_si128(out, _mm_add_epi8(cv, kept));
  }
#endif
  for (; i < n; ++i) over(d[i], c);
}

// d[i] = s[i] OVER d[i] for n pixels, as over() does it, and s[i] cleared.
inline void compositeAndClear(std::uint32_t* d, std::uint32_t* s, int n) {
  int i = 0;
#if PLATFORM_MAP_SSE2
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    __m128i* in = reinterpret_cast<__m128i*>(s + i);
    over4(d + i, _mm_loadu_si128(in));
    _mm_storeu_si128(in, zero);
  }
#endif
  for (; i < n; ++i) {
    over(d[i], s[i]);
    s[i] = 0;
  }
}

// d[i] = s[i]·a OVER d[i] for n pixels (a 0..255, each channel rounded as over() does, and as
// Cairo's paint with an alpha), and s[i] cleared.
inline void fadeOverRow(std::uint32_t* d, std::uint32_t* s, int n, std::uint32_t a) {
  int i = 0;
#if PLATFORM_MAP_SSE2
  const __m128i zero = _mm_setzero_si128(), k = _mm_set1_epi16(short(a));
  auto fade = [&](__m128i channels) { return scale255(channels, k); };
  for (; i + 4 <= n; i += 4) {
    __m128i* in = reinterpret_cast<__m128i*>(s + i);
    const __m128i c = _mm_loadu_si128(in);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(c, zero)) == 0xFFFF) continue;
    over4(d + i, _mm_packus_epi16(fade(_mm_unpacklo_epi8(c, zero)), fade(_mm_unpackhi_epi8(c, zero))));
    _mm_storeu_si128(in, zero);
  }
#endif
  for (; i < n; ++i) {
    const std::uint32_t c = s[i];
    if (c == 0) continue;
    over(d[i], times255ths(c, a));
    s[i] = 0;
  }
}

// d[i] = s[i] where s[i] is not clear, for n pixels, and s[i] cleared.
inline void replaceRow(std::uint32_t* d, std::uint32_t* s, int n) {
  int i = 0;
#if PLATFORM_MAP_SSE2
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    __m128i* in = reinterpret_cast<__m128i*>(s + i);
    const __m128i c = _mm_loadu_si128(in);
    const __m128i clear = _mm_cmpeq_epi32(c, zero);
    if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
    __m128i* out = reinterpret_cast<__m128i*>(d + i);
    _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(out), clear), c));
    _mm_storeu_si128(in, zero);
  }
#endif
  for (; i < n; ++i) {
    if (s[i] == 0) continue;
    d[i] = s[i];
    s[i] = 0;
  }
}

// A coordinate in 16.16 fixed point, rounded half away from zero.
inline std::int64_t toFixed16(double v) {
  const double scaled = v * 65536;
  return std::int64_t(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

}  // namespace platform::map::pixels

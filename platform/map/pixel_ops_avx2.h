#pragma once
// Pixel arithmetic of the eight-pixel runs, for the files compiled for AVX2 function by function
// (include it only where PLATFORM_MAP_AVX2 is set).

#include <immintrin.h>

#include <cstdint>

#include "platform/map/pixel_ops.h"

#define PLATFORM_MAP_TARGET_AVX2 __attribute__((target("avx2")))

namespace platform::map::pixels {

// scale255 of sixteen 16-bit channels.
PLATFORM_MAP_TARGET_AVX2 inline __m256i scale255x16(__m256i channels, __m256i k) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(channels, k), _mm256_set1_epi16(0x80));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// over4 of eight pixels.
PLATFORM_MAP_TARGET_AVX2 inline void over8(std::uint32_t* d, __m256i c) {
  if (_mm256_testz_si256(c, c)) return;
  __m256i* out = reinterpret_cast<__m256i*>(d);
  if (_mm256_testc_si256(c, _mm256_set1_epi32(int(0xFF000000u)))) {
    _mm256_storeu_si256(out, c);
    return;
  }
  const __m256i zero = _mm256_setzero_si256(), opaque = _mm256_set1_epi32(255);
  __m256i keep = _mm256_sub_epi32(opaque, _mm256_srli_epi32(c, 24));
  keep = _mm256_or_si256(keep, _mm256_slli_epi32(keep, 16));
  const __m256i dst = _mm256_loadu_si256(out);
  const __m256i lo = scale255x16(_mm256_unpacklo_epi8(dst, zero), _mm256_unpacklo_epi32(keep, keep));
  const __m256i hi = scale255x16(_mm256_unpackhi_epi8(dst, zero), _mm256_unpackhi_epi32(keep, keep));
  _mm256_storeu_si256(out, _mm256_add_epi8(c, _mm256_packus_epi16(lo, hi)));
}

// weightPairs of eight positions.
PLATFORM_MAP_TARGET_AVX2 inline __m256i weightPairs8(__m256i positions) {
  const __m256i w = _mm256_and_si256(_mm256_srli_epi32(positions, 16 - kWeightBits), _mm256_set1_epi32(kWeightOne - 1));
  return _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(kWeightOne), w), _mm256_slli_epi32(w, 16));
}

}  // namespace platform::map::pixels

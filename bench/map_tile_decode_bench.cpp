// Time to decode one 256 × 256 WebP tile into a Cairo surface, lossy (as chart tiles ship) and lossless.

#include <benchmark/benchmark.h>
#include <webp/encode.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/map/image_decode.h"

namespace {

// A chart-like picture: smooth shading with thin lines and some noise.
std::string makeTile(bool lossless) {
  std::vector<std::uint8_t> rgba(256 * 256 * 4);
  // The seed is fixed, so both benchmarks encode the same picture and their times can be compared.
  unsigned seed = 1;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      // Unsigned arithmetic wraps, so the overflow here is well defined; bits 16 to 19 later give
      // blue a noise of 0 to 15.
      seed = seed * 1103515245 + 12345;
      std::uint8_t* p = &rgba[(y * 256 + x) * 4];
      const bool line = (x + y) % 37 == 0 || x % 64 == 0;
      // The sums stay inside a byte: red runs from 140 to 220, green from 170 to 230 and blue from
      // 160 to 175, so no cast wraps.
      p[0] = line ? 20 : std::uint8_t(180 + 40 * std::sin(x / 20.0));
      p[1] = line ? 20 : std::uint8_t(200 + 30 * std::cos(y / 25.0));
      p[2] = line ? 120 : std::uint8_t(160 + ((seed >> 16) & 15));
      p[3] = 255;
    }
  }
  std::uint8_t* out = nullptr;
  const std::size_t n = lossless ? WebPEncodeLosslessRGBA(rgba.data(), 256, 256, 256 * 4, &out)
                                 : WebPEncodeRGBA(rgba.data(), 256, 256, 256 * 4, 80, &out);
  // The encoder allocated the output, so the bytes are copied into the string before WebPFree
  // releases them.
  std::string bytes(reinterpret_cast<char*>(out), n);
  WebPFree(out);
  return bytes;
}

void decode(benchmark::State& state, bool lossless) {
  // Encoding happens once, ahead of the timed loop, so the loop measures decoding alone.
  const std::string tile = makeTile(lossless);
  for (auto _ : state) {
    auto surface = platform::map::decodeWebp(tile);
    if (!surface) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(surface);
  }
  state.counters["bytes"] = double(tile.size());
}

void BM_DecodeWebpTile_Lossy(benchmark::State& state) { decode(state, false); }
void BM_DecodeWebpTile_Lossless(benchmark::State& state) { decode(state, true); }

}  // namespace

BENCHMARK(BM_DecodeWebpTile_Lossy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeWebpTile_Lossless)->Unit(benchmark::kMicrosecond);

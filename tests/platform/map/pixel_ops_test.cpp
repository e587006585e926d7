#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/map/pixel_ops.h"
#include "platform/map/pixel_rows.h"

using namespace platform::map;

namespace {

// Premultiplied pixels: clear, opaque and translucent ones mixed, and runs of clear ones.
std::vector<std::uint32_t> row(int n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::uint32_t kind = rng() % 4;
    const std::uint32_t a = kind == 0 || (i / 8) % 3 == 1 ? 0 : kind == 1 ? 0xFF : rng() & 0xFF;
    auto channel = [&] { return a ? std::uint32_t(rng() % (a + 1)) : 0u; };
    out[std::size_t(i)] = a ? a << 24 | channel() << 16 | channel() << 8 | channel() : 0;
  }
  return out;
}

}  // namespace

// The row operations that go several pixels at a time give, to the bit, what one pixel at a time
// gives (over(), with an RGB24 picture's alpha filled in or not, and of one colour; the faded
// colour as the canvas rounds it; a pixel put in place of another where it is not clear), and
// leave their source clear: four at a time and eight at a time, rows of every remainder of eight,
// at opacities from none to full.
TEST(PixelRows, SeveralAtATimeAsOneAtATime) {
  struct Ops {
    const char* what;
    const RowOps& ops;
  };
  std::vector<Ops> sets{{"four at a time", kRowOpsSse2}};
  if (pixels::hasAvx2()) {
    sets.push_back({"eight at a time", kRowOpsAvx2});
  } else {
    std::printf("this processor has no AVX2: the eight-pixel rows are not run\n");
  }
  for (const Ops& set : sets) {
    for (int n : {1, 3, 4, 7, 8, 13, 16, 64, 133}) {
      for (std::uint32_t a : {0u, 1u, 77u, 128u, 254u, 255u}) {
        SCOPED_TRACE(testing::Message() << set.what << ", " << n << " pixels at " << a);
        const std::vector<std::uint32_t> under = row(n, 3), source = row(n, 9);
        std::vector<std::uint32_t> faded = under, fadedSource = source, composited = under, compositedSource = source;
        std::vector<std::uint32_t> replaced = under, replacedSource = source, laid = under, filled = under;
        std::vector<std::uint32_t> solid = under;
        const std::uint32_t colour = pixels::premultiply(a << 24 | 0x2196F3);
        set.ops.fadeOver(faded.data(), fadedSource.data(), n, a);
        set.ops.compositeAndClear(composited.data(), compositedSource.data(), n);
        set.ops.replace(replaced.data(), replacedSource.data(), n);
        set.ops.over(laid.data(), source.data(), n, 0);
        set.ops.over(filled.data(), source.data(), n, 0xFF000000u);
        set.ops.overSolid(solid.data(), n, colour);
        for (int i = 0; i < n; ++i) {
          const std::uint32_t c = source[std::size_t(i)];
          std::uint32_t fadedOne = under[std::size_t(i)], compositedOne = under[std::size_t(i)];
          std::uint32_t filledOne = under[std::size_t(i)], solidOne = under[std::size_t(i)];
          std::uint32_t scaled = 0;
          for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t t = ((c >> shift) & 0xFF) * a + 0x80;
            scaled |= ((t + (t >> 8)) >> 8) << shift;
          }
          if (c) pixels::over(fadedOne, scaled);
          pixels::over(compositedOne, c);
          pixels::over(filledOne, c | 0xFF000000u);
          pixels::over(solidOne, colour);
          ASSERT_EQ(faded[std::size_t(i)], fadedOne) << "pixel " << i;
          ASSERT_EQ(composited[std::size_t(i)], compositedOne) << "pixel " << i;
          ASSERT_EQ(laid[std::size_t(i)], compositedOne) << "pixel " << i;
          ASSERT_EQ(filled[std::size_t(i)], filledOne) << "pixel " << i;
          ASSERT_EQ(solid[std::size_t(i)], solidOne) << "pixel " << i;
          ASSERT_EQ(replaced[std::size_t(i)], c ? c : under[std::size_t(i)]) << "pixel " << i;
          ASSERT_EQ(replacedSource[std::size_t(i)], 0u);
          ASSERT_EQ(fadedSource[std::size_t(i)], 0u);
          ASSERT_EQ(compositedSource[std::size_t(i)], 0u);
        }
      }
    }
  }
}

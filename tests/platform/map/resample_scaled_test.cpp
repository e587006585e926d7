#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/map/pixel_ops.h"
#include "platform/map/resample.h"
#include "platform/map/resample_scaled.h"

using namespace platform::map;

namespace {

struct Picture {
  int width, height;
  std::vector<std::uint32_t> texels;
};

// Premultiplied texels at random, a patch of them clear, or opaque ones only.
Picture picture(int width, int height, std::uint32_t seed, bool withClear) {
  std::mt19937 rng(seed);
  Picture p{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t a = withClear && x > width / 3 && x < width / 2 ? 0 : rng() & 0xFF;
      auto channel = [&] { return a ? std::uint32_t(rng() % (a + 1)) : 0u; };
      p.texels[std::size_t(y) * width + x] = a << 24 | channel() << 16 | channel() << 8 | channel();
    }
  }
  return p;
}

// One pixel at a time, with the same arithmetic.
void reference(const ResampleSource& s, std::int64_t fu, std::int64_t fv, std::int64_t du, std::uint32_t* out,
               int count) {
  const std::uint32_t fill = s.opaque ? 0xFF000000u : 0;
  for (int i = 0; i < count; ++i, fu += du) {
    const std::uint32_t* t = s.texels + std::size_t((fv >> 16) - 1) * s.stride + ((fu >> 16) - 1);
    pixels::over(out[i], pixels::bilinear(t[0] | fill, t[1] | fill, t[s.stride] | fill, t[s.stride + 1] | fill,
                                          pixels::weightOf(fu), pixels::weightOf(fv)));
  }
}

}  // namespace

// A picture scaled without turning is mixed row pair by row pair: to the bit as the general run
// and one pixel at a time mix it, upward and downward in scale, stepping left as well as right,
// RGB24 and ARGB32, over clear, translucent and opaque pixels, with clear texels among the rest and
// counts that leave a remainder for the caller; across four pixels a step and eight.
TEST(ResampleRowRun, MatchesTheGeneralRunToTheBit) {
  using RowRun = int (*)(const ResampleSource&, std::int64_t, std::int64_t, std::int64_t, std::uint32_t*, int,
                         std::vector<std::uint64_t>&);
  std::vector<std::pair<const char*, RowRun>> runs{{"four a step", resampleRowRunSse2}};
  if (resampleHasAvx2()) {
    runs.emplace_back("eight a step", resampleRowRunAvx2);
  } else {
    std::printf("this processor has no AVX2: the eight-pixel run is not held to the others\n");
  }
  struct Case {
    const char* what;
    int width, height;
    double scale;  // texels a pixel
    bool leftward, opaque, withClear;
    int count;
  };
  const Case cases[] = {
      {"enlarged 13 times", 12, 9, 1 / 13.0, false, false, true, 101},
      {"enlarged by a third", 256, 256, 0.758, false, false, false, 331},
      {"reduced a little", 256, 64, 1.3, false, false, true, 190},
      {"stepping left", 64, 16, 0.61, true, false, false, 97},
      {"RGB24", 200, 20, 0.9, false, true, false, 215},
      {"one texel a pixel", 90, 4, 1.0, false, false, true, 86},
      {"short run", 20, 4, 0.5, false, false, false, 5},
      {"eight and four", 40, 4, 0.7, false, false, true, 12},
      {"eight and four, stepping left", 40, 4, 0.7, true, true, false, 14},
  };
  for (const auto& [runName, run] : runs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << runName << ", " << c.what);
      const Picture p = picture(c.width, c.height, 11, c.withClear);
      const ResampleSource source{p.texels.data(), p.width, p.width, p.height, c.opaque};
      const auto du = std::int64_t(c.scale * 65536) * (c.leftward ? -1 : 1);
      // Every texel pair the run meets lies inside: positions from one texel in (1.0 is the centre of
      // the first), offset by one as the canvas offsets them.
      const double span = c.scale * (c.count - 1);
      ASSERT_LT(span + 2.5, c.width) << "the case must stay inside its picture";
      const std::int64_t start = c.leftward ? std::int64_t((c.width - 0.6) * 65536) : std::int64_t(1.37 * 65536);
      std::mt19937 rng(5);
      std::vector<std::uint32_t> under(std::size_t(c.count));
      for (auto& px : under) {
        const std::uint32_t kind = rng() % 3, a = kind == 0 ? 0 : kind == 1 ? 0xFF : rng() & 0xFF;
        px = a ? a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1)) : 0;
      }
      for (int row = 0; row + 1 < p.height; ++row) {
        const std::int64_t fv = std::int64_t((row + 1.0 + 0.1 + 0.8 * row / p.height) * 65536);
        std::vector<std::uint32_t> rowRun = under, general = under, single = under;
        std::vector<std::uint64_t> columns;
        const int done = run(source, start, fv, du, rowRun.data(), c.count, columns);
        ASSERT_EQ(done % 4, 0);
        ASSERT_EQ(done, c.count & ~3);
        reference(source, start + done * du, fv, du, rowRun.data() + done, c.count - done);
        const int generalDone = resampleRun(source, start, fv, du, 0, general.data(), c.count);
        reference(source, start + generalDone * du, fv, du, general.data() + generalDone, c.count - generalDone);
        reference(source, start, fv, du, single.data(), c.count);
        for (int i = 0; i < c.count; ++i) {
          ASSERT_EQ(rowRun[std::size_t(i)], single[std::size_t(i)]) << "row " << row << " pixel " << i;
          ASSERT_EQ(general[std::size_t(i)], single[std::size_t(i)]) << "row " << row << " pixel " << i;
        }
      }
    }
  }
}

// The resampling runs against one pixel at a time: the four-pixel run, the eight-pixel run, the
// one resampleRun takes and rows resampled together must each leave every pixel exactly as the
// one-pixel arithmetic does.

#include "platform/map/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/map/pixel_ops.h"

using namespace platform::map;

namespace {

enum class Texels { Random, ClearAreas, MostlyClear };
enum class Dest { Opaque, Translucent, Clear };
enum class Run { Sse2, Avx2, Chosen, Rows };

struct Case {
  std::string name;
  int width, height, stride;
  bool opaque;  // RGB24
  Texels texels;
  Dest dest;
  double angleDegrees, texelsPerPixel;  // the step along a row
  int count;
  std::int64_t du = 0, dv = 0;  // an exact step in place of angle and scale, where not 0
  bool expectNone = false;      // the run must decline (0)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::uint32_t premultipliedTexel(std::mt19937& rng) {
  const std::uint32_t a = rng() % 256;
  auto channel = [&] { return a ? rng() % (a + 1) : 0; };
  return a << 24 | channel() << 16 | channel() << 8 | channel();
}

std::vector<std::uint32_t> picture(const Case& c, std::mt19937& rng) {
  std::vector<std::uint32_t> texels(std::size_t(c.stride) * c.height);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.stride; ++x) {
      std::uint32_t& t = texels[std::size_t(y) * c.stride + x];
      if (c.opaque) {
        t = rng();  // the alpha byte is anything: the run takes it as 0xFF
        continue;
      }
      t = premultipliedTexel(rng);
      if (c.texels == Texels::ClearAreas && ((x / 5 + y / 7) % 3 == 0)) t = 0;
      if (c.texels == Texels::MostlyClear && rng() % 23 != 0) t = 0;
    }
  }
  return texels;
}

// The step and the first position, the run's positions all inside the picture, its centre near the
// picture's centre.
void positions(const Case& c, std::mt19937& rng, std::int64_t& fu, std::int64_t& fv, std::int64_t& du,
               std::int64_t& dv) {
  du = c.du, dv = c.dv;
  if (du == 0 && dv == 0) {
    const double a = c.angleDegrees * std::numbers::pi / 180;
    du = pixels::toFixed16(std::cos(a) * c.texelsPerPixel);
    dv = pixels::toFixed16(std::sin(a) * c.texelsPerPixel);
  }
  std::uniform_int_distribution<int> fraction(0, 65535);
  auto start = [&](int size, std::int64_t step) {
    // Inside: 1 ≤ position >> 16 ≤ size − 1, at both ends of the run.
    const std::int64_t span = step * (c.count - 1);
    const std::int64_t middle = std::int64_t(size) << 15;
    std::int64_t p = middle - span / 2 + fraction(rng) - 32768;
    p = std::clamp<std::int64_t>(p, 65536 - std::min<std::int64_t>(span, 0),
                                 (std::int64_t(size) << 16) - 1 - std::max<std::int64_t>(span, 0));
    return p;
  };
  fu = start(c.width, du);
  fv = start(c.height, dv);
}

// What the canvas does one pixel at a time.
void reference(const ResampleSource& s, std::int64_t fu, std::int64_t fv, std::int64_t du, std::int64_t dv,
               std::uint32_t* out, int count) {
  const std::uint32_t fill = s.opaque ? 0xFF000000u : 0;
  for (int x = 0; x < count; ++x, fu += du, fv += dv) {
    const std::uint32_t* t = s.texels + std::size_t((fv >> 16) - 1) * s.stride + ((fu >> 16) - 1);
    const std::uint32_t p00 = t[0] | fill, p10 = t[1] | fill, p01 = t[s.stride] | fill, p11 = t[s.stride + 1] | fill;
    if ((p00 | p10 | p01 | p11) == 0) continue;
    pixels::over(out[x], pixels::bilinear(p00, p10, p01, p11, pixels::weightOf(fu), pixels::weightOf(fv)));
  }
}

// Resamples `c` with `run`, finishes the pixels it leaves one at a time as the canvas does, and
// holds every pixel (and the guards around them) to one pixel at a time all through.
void expectExact(const Case& c, const std::vector<std::uint32_t>& texels, Run run) {
  SCOPED_TRACE(run == Run::Sse2   ? "four-pixel run"
               : run == Run::Avx2 ? "eight-pixel run"
               : run == Run::Rows ? "as two rows resampled together"
                                  : "the run chosen");
  std::mt19937 rng(std::uint32_t(std::hash<std::string>{}(c.name)));
  std::int64_t fu, fv, du, dv;
  positions(c, rng, fu, fv, du, dv);
  for (std::int64_t k : {std::int64_t(0), std::int64_t(c.count - 1)}) {
    const std::int64_t u = fu + k * du, v = fv + k * dv;
    ASSERT_TRUE(u >= 65536 && v >= 65536 && (u >> 16) < c.width && (v >> 16) < c.height) << "case outside picture";
  }

  // Guard pixels on both sides show a run that writes outside its pixels.
  constexpr int kGuard = 8;
  constexpr std::uint32_t kGuardValue = 0x5A5A5A5A;
  std::vector<std::uint32_t> dest(std::size_t(c.count) + 2 * kGuard, kGuardValue);
  for (int x = 0; x < c.count; ++x) {
    std::uint32_t& d = dest[kGuard + x];
    d = c.dest == Dest::Clear ? 0 : c.dest == Dest::Opaque ? (rng() | 0xFF000000u) : premultipliedTexel(rng);
  }
  std::vector<std::uint32_t> expected = dest;
  const ResampleSource source{texels.data(), c.stride, c.width, c.height, c.opaque};
  reference(source, fu, fv, du, dv, expected.data() + kGuard, c.count);

  std::uint32_t* out = dest.data() + kGuard;
  if (run == Run::Rows) {
    // The run's first part and the rest, as two rows of one picture.
    const int half = c.count / 2;
    ResampleRow rows[2] = {{fu, fv, out, half, -1}, {fu + half * du, fv + half * dv, out + half, c.count - half, -1}};
    resampleRuns(source, du, dv, rows, 2);
    for (const ResampleRow& row : rows) {
      EXPECT_EQ(row.done, c.expectNone ? 0 : row.count / 4 * 4);
      ASSERT_GE(row.done, 0);
      ASSERT_LE(row.done, row.count);
      reference(source, row.fu + row.done * du, row.fv + row.done * dv, du, dv, row.out + row.done,
                row.count - row.done);
    }
  } else {
    const int done = run == Run::Sse2   ? resampleRunSse2(source, fu, fv, du, dv, out, c.count)
                     : run == Run::Avx2 ? resampleRunAvx2(source, fu, fv, du, dv, out, c.count)
                                        : resampleRun(source, fu, fv, du, dv, out, c.count);
    // Every whole step of four (the eight-pixel run ends with one of four), or none.
    EXPECT_EQ(done, c.expectNone ? 0 : c.count / 4 * 4);
    ASSERT_GE(done, 0);
    ASSERT_LE(done, c.count);
    reference(source, fu + done * du, fv + done * dv, du, dv, out + done, c.count - done);
  }
  int wrong = 0;
  for (std::size_t i = 0; i < dest.size() && wrong < 5; ++i) {
    if (dest[i] != expected[i]) {
      ++wrong;
      ADD_FAILURE() << "pixel " << int(i) - kGuard << ": " << std::hex << dest[i] << " instead of " << expected[i];
    }
  }
}

class ResampleRunTest : public ::testing::TestWithParam<Case> {};

TEST_P(ResampleRunTest, LeavesEveryPixelAsOnePixelAtATimeDoes) {
  const Case& c = GetParam();
  std::mt19937 rng(std::uint32_t(std::hash<std::string>{}(c.name)) ^ 0x9E3779B9u);
  const std::vector<std::uint32_t> texels = picture(c, rng);
  expectExact(c, texels, Run::Sse2);
  expectExact(c, texels, Run::Chosen);
  expectExact(c, texels, Run::Rows);
  if (!resampleHasAvx2()) GTEST_SKIP() << "this processor has no AVX2: the eight-pixel run is not tried";
  expectExact(c, texels, Run::Avx2);
}

std::vector<Case> cases() {
  std::vector<Case> all;
  // Turned and scaled runs over small pictures of each kind.
  const struct {
    const char* name;
    bool opaque;
    Texels texels;
    Dest dest;
  } kinds[] = {
      {"Argb", false, Texels::Random, Dest::Translucent},
      {"ArgbOverOpaque", false, Texels::Random, Dest::Opaque},
      {"ArgbOverClear", false, Texels::Random, Dest::Clear},
      {"ArgbClearAreas", false, Texels::ClearAreas, Dest::Translucent},
      {"ArgbMostlyClear", false, Texels::MostlyClear, Dest::Opaque},
      {"Rgb", true, Texels::Random, Dest::Translucent},
      {"RgbOverOpaque", true, Texels::Random, Dest::Opaque},
  };
  const struct {
    const char* name;
    double angle, scale;
  } steps[] = {{"Along", 0, 1},     {"Turned30Up", 30, 0.37}, {"Turned30", 30, 1.0 / 1.3}, {"Turned135Down", 135, 2.6},
               {"Down90", 90, 1.7}, {"Turned200", 200, 0.9},  {"Turned330Up", 330, 0.21}};
  const int counts[] = {1, 7, 12, 29, 64, 257};
  int n = 0;
  for (const auto& k : kinds) {
    for (const auto& s : steps) {
      // Each kind meets every step, with a few counts apiece.
      for (int i = 0; i < 2; ++i) {
        const int count = counts[(n++) % std::size(counts)];
        all.push_back({std::string(k.name) + s.name + "Count" + std::to_string(count), 600, 500, 608, k.opaque,
                       k.texels, k.dest, s.angle, s.scale, count});
      }
    }
  }
  // Pictures at the edge of the 15-bit lanes: the widest stride and the tallest picture that fit,
  // and the first that do not.
  all.push_back({"WidestStride", 32767, 3, 32767, false, Texels::Random, Dest::Translucent, 0, 0, 200, 2641101, 117});
  all.push_back({"WidestStrideRgb", 32767, 3, 32767, true, Texels::Random, Dest::Opaque, 0, 160.0, 200});
  all.push_back({"TallestPicture", 6, 32767, 6, false, Texels::Random, Dest::Translucent, 0, 0, 300, 300, 6599475});
  all.push_back({"StrideTooWide", 32768, 3, 32768, false, Texels::Random, Dest::Translucent, 0, 30.0, 100, 0, 0, true});
  all.push_back({"PictureTooTall", 4, 32768, 4, false, Texels::Random, Dest::Translucent, 90, 30.0, 100, 0, 0, true});
  // Steps near the 2^28 limit: just under it (seven steps cross the widest picture, and eight steps
  // of three quarters of it), at it and past it both ways.
  constexpr std::int64_t kLimit = std::int64_t(1) << 28;
  all.push_back({"StepJustUnder", 32767, 3, 32767, false, Texels::Random, Dest::Translucent, 0, 0, 7, kLimit - 1, 7});
  all.push_back(
      {"StepJustUnderBack", 32767, 3, 32767, true, Texels::Random, Dest::Translucent, 0, 0, 7, -(kLimit - 1), 0});
  all.push_back(
      {"StepThreeQuarters", 32767, 3, 32767, false, Texels::Random, Dest::Translucent, 0, 0, 9, 3 * kLimit / 4, 1});
  all.push_back(
      {"StepDownThreeQuarters", 6, 32767, 6, false, Texels::Random, Dest::Translucent, 0, 0, 9, 3, -3 * kLimit / 4});
  all.push_back({"StepAtLimit", 32767, 3, 32767, false, Texels::Random, Dest::Translucent, 0, 0, 7, kLimit, 0, true});
  all.push_back({"StepAtLimitBack", 6, 32767, 6, false, Texels::Random, Dest::Translucent, 0, 0, 7, 0, -kLimit, true});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, ResampleRunTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

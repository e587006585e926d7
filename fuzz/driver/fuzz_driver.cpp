// A stand-in for libFuzzer's driver, which g++ lacks: runs the harness over every seed file given
// (files or folders of files) and over deterministic mutations of each (bit flips, truncations,
// byte runs, splices with the next seed), so the harnesses stay built and exercised, under the
// sanitizers too. With clang, link the harness with -fsanitize=fuzzer instead of this file.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "fuzz/driver/fuzz_harness.h"

namespace {

using Input = std::vector<std::uint8_t>;

constexpr int kMutationsPerSeed = 5000;

void run(const Input& in) { LLVMFuzzerTestOneInput(in.data(), in.size()); }

Input mutate(const Input& seed, const Input& other, std::mt19937& random) {
  Input out = seed;
  const int steps = 1 + static_cast<int>(random() % 4);
  for (int s = 0; s < steps; ++s) {
    switch (random() % 5) {
      case 0:
        if (!out.empty()) out[random() % out.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:
        if (!out.empty()) out.resize(random() % out.size());
        break;
      case 2: {
        const std::size_t at = out.empty() ? 0 : random() % (out.size() + 1);
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), 1 + random() % 16,
                   static_cast<std::uint8_t>(random()));
        break;
      }
      case 3:
        if (!other.empty()) {
          const std::size_t from = random() % other.size();
          out.insert(out.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        }
        break;
      default:
        if (!out.empty()) out[random() % out.size()] = static_cast<std::uint8_t>(random());
    }
  }
  return out;
}

void collect(const std::filesystem::path& p, std::vector<Input>& seeds) {
  if (std::filesystem::is_directory(p)) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(p)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) collect(f, seeds);
    return;
  }
  std::ifstream in(p, std::ios::binary);
  seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Input> seeds;
  for (int i = 1; i < argc; ++i) collect(argv[i], seeds);
  if (seeds.empty()) {
    std::fprintf(stderr, "usage: %s seed-file-or-folder...\n", argv[0]);
    return 2;
  }
  std::mt19937 random(20240125);
  run({});
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    run(seeds[i]);
    const Input& other = seeds[(i + 1) % seeds.size()];
    for (int m = 0; m < kMutationsPerSeed; ++m) run(mutate(seeds[i], other, random));
  }
  std::printf("%zu seeds, %d mutations each: no fault\n", seeds.size(), kMutationsPerSeed);
  return 0;
}

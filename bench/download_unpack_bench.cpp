// Unpacking a 200 MB archive of chart tiles: the download job as the program runs it (over a
// loopback server; timed from "stored" to "installed", so the unpacking into the staging folder and
// the move into place) next to the unzip command (Debian's unzip package) on the same file, in one
// run. Goals: at least 80 % of unzip's speed (speed_vs_unzip >= 0.8), and the main loop never held
// for 50 ms or more meanwhile (main_loop_held_ms, the longest gap between the turns of a 1 ms timer
// while the archive was unpacked; main_loop_held_job_ms over the whole job, transfer included).

#include <benchmark/benchmark.h>
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/download/download.h"
#include "brenmoor/download/download_manager.h"
#include "platform/http/testing/test_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kArchiveBytes = 200ull * 1024 * 1024;
constexpr char kItem[] = "NE_SEC";
constexpr char kCycle[] = "2503";

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One tile of WebP-like bytes: mostly noise (a compressed picture compresses no further), with a
// little repetition as real headers and flat areas give.
std::string tileBytes(std::uint64_t& seed, std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    if (i % 64 < 8) continue;  // a little that deflate can shrink
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    out[i] = static_cast<char>(seed);
  }
  return out;
}

// The archive, made once per run: folders and tiles as the server's archives hold them, the
// manifest last.
struct Archive {
  fs::path dir;
  fs::path zip;
  std::uint64_t bytes = 0;
  std::size_t tiles = 0;
  std::string sample;  // one tile's relative path, to compare the two outputs by

  Archive() {
    dir = fs::path(g_get_tmp_dir()) / ("brenmoor-unpack-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    zip = dir / "archive.zip";
    int error = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot make the archive");
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    std::string manifest = std::string(kCycle) + "\n";
    // Kept until zip_close, which reads them.
    std::vector<std::unique_ptr<std::string>> data;
    for (int x = 0; bytes < kArchiveBytes; ++x) {
      const std::string folder = "tiles/0/9/" + std::to_string(150 + x) + "/";
      zip_dir_add(archive, folder.c_str(), 0);
      manifest += folder + "\n";
      for (int y = 0; y < 64 && bytes < kArchiveBytes; ++y) {
        const std::string name = folder + std::to_string(180 + y) + ".webp";
        data.push_back(std::make_unique<std::string>(tileBytes(seed, 12000 + (seed % 16000))));
        zip_file_add(archive, name.c_str(), zip_source_buffer(archive, data.back()->data(), data.back()->size(), 0), 0);
        manifest += name + "\n";
        bytes += data.back()->size();
        ++tiles;
        if (sample.empty() && y == 7) sample = name;
      }
    }
    data.push_back(std::make_unique<std::string>(manifest));
    zip_file_add(archive, kItem, zip_source_buffer(archive, data.back()->data(), data.back()->size(), 0), 0);
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write the archive");
  }
  ~Archive() { fs::remove_all(dir); }
};

Archive& archive() {
  static Archive a;
  return a;
}

// Seconds the unzip command takes to unpack the archive into `out`; negative when it fails.
double runUnzip(const fs::path& zip, const fs::path& out) {
  std::vector<std::string> args = {"unzip", "-q", "-o", zip.string(), "-d", out.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "unzip", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const auto t1 = Clock::now();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds(t1 - t0) : -1;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The longest gap between the turns of a 1 ms main-loop timer, in two windows.
struct HoldMeter {
  Clock::time_point last = Clock::now();
  double job = 0;
  double unpacking = 0;
  bool inUnpacking = false;
  guint source = 0;

  HoldMeter() {
    source = g_timeout_add(1, [](gpointer data) -> gboolean {
      auto* m = static_cast<HoldMeter*>(data);
      const auto now = Clock::now();
      const double gap = seconds(now - m->last) * 1000;
      m->last = now;
      m->job = std::max(m->job, gap);
      if (m->inUnpacking) m->unpacking = std::max(m->unpacking, gap);
      return G_SOURCE_CONTINUE;
    }, this);
  }
  ~HoldMeter() { g_source_remove(source); }
};

void BM_UnpackTilesAgainstUnzip(benchmark::State& state) {
  Archive& a = archive();
  const fs::path unzipOut = a.dir / "unzip";
  const fs::path data = a.dir / "tarlow";
  platform::http::testing::TestServer server;
  server.reply(brenmoor::Download::kVersionPath, 200, kCycle);
  server.file(std::string(brenmoor::Download::kArchivePrefix) + kCycle + "/" + kItem + ".zip", a.zip.string());

  double unzipTotal = 0, oursTotal = 0, held = 0, heldJob = 0;
  for (auto _ : state) {
    fs::remove_all(unzipOut);
    fs::create_directories(unzipOut);
    const double unzipS = runUnzip(a.zip, unzipOut);
    if (unzipS < 0) {
      state.SkipWithError("the unzip command failed (Debian package unzip)");
      return;
    }

    fs::remove_all(data);
    fs::create_directories(data);
    brenmoor::DownloadManager manager(brenmoor::DownloadManager::Sources{
        [&] { return data.string(); }, [&] { return brenmoor::DownloadServer{server.baseUrl(), ""}; },
        [] { return std::int64_t{1740830400000}; }, [] { return platform::Task<void>::ready(); },
        [] { return platform::Task<void>::ready(); }});
    auto chart = std::make_shared<brenmoor::Chart>("Northeast", kItem);
    HoldMeter meter;
    Clock::time_point stored, installed;
    auto listener = chart->progress.addListener([&] {
      const int v = chart->progress.value();
      if (v == 50) {
        stored = Clock::now();
        meter.inUnpacking = true;
      }
      if (v == 100) {
        installed = Clock::now();
        meter.inUnpacking = false;
      }
    });
    manager.download(chart, false);
    while (manager.isRunning(*chart)) g_main_context_iteration(nullptr, TRUE);
    if (chart->progress.value() != 100 || readFile(data / a.sample) != readFile(unzipOut / a.sample)) {
      state.SkipWithError("the download did not install the archive");
      return;
    }
    const double oursS = seconds(installed - stored);
    state.SetIterationTime(oursS);
    unzipTotal += unzipS;
    oursTotal += oursS;
    held = std::max(held, meter.unpacking);
    heldJob = std::max(heldJob, meter.job);
  }
  const double mb = static_cast<double>(a.bytes) / (1024 * 1024);
  const double n = static_cast<double>(state.iterations());
  state.counters["tiles"] = static_cast<double>(a.tiles);
  state.counters["unzip_MBps"] = mb * n / unzipTotal;
  state.counters["unpack_MBps"] = mb * n / oursTotal;
  state.counters["speed_vs_unzip"] = unzipTotal / oursTotal;
  state.counters["main_loop_held_ms"] = held;
  state.counters["main_loop_held_job_ms"] = heldJob;
  fs::remove_all(unzipOut);
  fs::remove_all(data);
}

BENCHMARK(BM_UnpackTilesAgainstUnzip)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// The picture cache against a loopback server: fresh for 60 s, fetched again when stale, the stale
// copy when the server fails, and at most 200 files.

#include "brenmoor/core/file_cache_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/async/testing/run_loop.h"
#include "platform/http/testing/test_server.h"
#include "platform/time/clock.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::testing::runTask;

// Reads the whole file as bytes. A file that cannot be opened gives an empty text, which fails the
// comparisons below.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FileCacheManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name holds only the process id, so tests in one process share the folder and each must
    // start by clearing it.
    dir_ = fs::temp_directory_path() / ("picture-cache-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  platform::FakeClock clock_;
  platform::http::testing::TestServer server_;
};

TEST_F(FileCacheManagerTest, FreshStaleAndFailedFetches) {
  FileCacheManager cache(dir_.string(), clock_);
  int served = 0;
  // The body carries the number of the request, so the file's contents tell which fetch they came
  // from.
  server_.route("/chart.gif", [&](const auto&) {
    ++served;
    return platform::http::testing::Reply{200, {}, "picture " + std::to_string(served)};
  });
  const std::string url = server_.url("/chart.gif");

  const auto first = runTask(cache.getSingleFile(url));
  ASSERT_TRUE(first);
  EXPECT_EQ(fs::path(*first).parent_path(), dir_ / "customCache");
  EXPECT_EQ(fs::path(*first).filename().string().find("chart"), std::string::npos) << "no address on disk";
  EXPECT_EQ(contents(*first), "picture 1");

  clock_.advanceMs(59000);
  EXPECT_EQ(contents(*runTask(cache.getSingleFile(url))), "picture 1") << "fresh for 60 s";
  EXPECT_EQ(served, 1);

  // 59 s and 2 s make 61 s since the first fetch. The read at 59 s must not have renewed the
  // copy's age.
  clock_.advanceMs(2000);
  EXPECT_EQ(contents(*runTask(cache.getSingleFile(url))), "picture 2") << "stale: fetched again";

  clock_.advanceMs(61000);
  server_.reply("/chart.gif", 500, "broken");
  EXPECT_EQ(contents(*runTask(cache.getSingleFile(url))), "picture 2") << "a failed fetch keeps the stale copy";

  // No earlier copy exists for this address, so a failed fetch has nothing to fall back on and
  // gives an empty result.
  server_.reply("/missing.gif", 404, "");
  EXPECT_FALSE(runTask(cache.getSingleFile(server_.url("/missing.gif"))));
}

TEST_F(FileCacheManagerTest, KeepsAtMostTwoHundredFiles) {
  FileCacheManager cache(dir_.string(), clock_);
  for (int i = 0; i < 205; ++i) {
    const std::string path = "/p" + std::to_string(i);
    server_.reply(path, 200, "x");
    ASSERT_TRUE(runTask(cache.getSingleFile(server_.url(path))));
    // Gives each file its own time, so which one is oldest is well defined. All 205 steps add up
    // to 2.05 s, well inside the 60 s, so the last picture is still fresh when it is asked for
    // again.
    clock_.advanceMs(10);
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "customCache")) ++files;
  EXPECT_EQ(files, 200u);
  // The oldest went first: the newest is still served from disk.
  const std::size_t before = server_.requests().size();
  ASSERT_TRUE(runTask(cache.getSingleFile(server_.url("/p204"))));
  // An unchanged request count proves that the answer came from disk; a successful fetch would
  // also have returned a path.
  EXPECT_EQ(server_.requests().size(), before);
}

}  // namespace
}  // namespace brenmoor

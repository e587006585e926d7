// The real program with the real app library, started under X with a fresh home folder: it makes the
// data folder, the user and weather databases and the tile-store folders, stores the start-up
// settings, and keeps running on an idle main loop.

#include <errno.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kBuild = BRENMOOR_BUILD_DIR;

// Waits until pred() holds, looking again each time something changes in a folder under `root`
// (made, written, moved, removed), or the limit passes. New folders are watched as they appear.
bool waitFor(const fs::path& root, const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "no file change notification: " << g_strerror(errno);
    return pred();
  }
  std::set<fs::path> watched;
  auto watchAll = [&] {
    std::error_code ec;
    std::vector<fs::path> folders{root};
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory(ec)) folders.push_back(it->path());
    }
    for (const auto& f : folders) {
      if (watched.insert(f).second) {
        inotify_add_watch(fd, f.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE);
      }
    }
  };
  const auto end = std::chrono::steady_clock::now() + limit;
  bool held = false;
  for (;;) {
    watchAll();  // before looking, so that no change after the look goes unseen
    if ((held = pred())) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
      char events[4096];
      while (read(fd, events, sizeof events) > 0) {
      }
    }
  }
  close(fd);
  return held;
}

// The stored text of a setting, read straight from the file; "" when absent or unreadable.
std::string storedSetting(const fs::path& db, const std::string& key) {
  sqlite3* handle = nullptr;
  std::string value;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT value FROM settings WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0)) {
        value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(handle);
  return value;
}

// User and system CPU time of a process, in clock ticks; -1 when it is gone.
long cpuTicks(GPid pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  std::vector<std::string> v;
  while (fields >> f) v.push_back(f);
  if (v.size() < 13 || v[0] == "Z") return -1;
  return std::stol(v[11]) + std::stol(v[12]);
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    if (!g_file_test((kBuild + "/brenmoor").c_str(), G_FILE_TEST_IS_EXECUTABLE)) GTEST_SKIP() << "no built program";
    gchar* dir = g_dir_make_tmp("brenmoor-home-XXXXXX", nullptr);
    home_ = dir;
    g_free(dir);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (!home_.empty()) fs::remove_all(home_, ec);
  }

  void startProgram() {
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "HOME", home_.c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home_ / ".config").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_DATA_HOME", (home_ / ".local" / "share").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CACHE_HOME", (home_ / ".cache").c_str(), TRUE);
    std::string program = kBuild + "/brenmoor";
    char* argv[] = {program.data(), nullptr};
    GError* error = nullptr;
    const bool started = g_spawn_async(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_, &error);
    g_strfreev(env);
    if (error) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
    ASSERT_TRUE(started);
  }

  bool alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  fs::path home_;
  GPid pid_ = 0;
};

TEST_F(Startup, FreshHomeGetsItsDataFolderDatabasesAndCaches) {
  startProgram();
  const fs::path data = home_ / "Documents" / "tarlow";
  const fs::path support = home_ / ".local" / "share" / "com.olvenbury.brenmoor";
  ASSERT_TRUE(waitFor(home_, [&] { return fs::exists(data / "user.db") && fs::exists(data / "weather.db"); }, 30s))
      << "no databases in " << data;
  EXPECT_FALSE(fs::exists(data / "main.db")) << "the navigation database is downloaded, not made";
  for (const char* f : {"osm", "openaip", "topo", "radar0", "radar1", "radar2", "radar3", "radar4"}) {
    EXPECT_TRUE(waitFor(home_, [&] { return fs::is_directory(support / f); }, 10s)) << f;
  }
  // The start-up's map camera: the fallback position (no location service here) at zoom 10.
  EXPECT_TRUE(waitFor(home_, [&] { return storedSetting(data / "user.db", "key-chart-zoom") == "10.0"; }, 10s));
  EXPECT_EQ(storedSetting(data / "user.db", "key-chart-center-latitude"), "38.0");
  EXPECT_EQ(storedSetting(data / "user.db", "key-chart-center-longitude"), "-97.0");

  // It keeps running, waiting on its main loop between ticks rather than spinning: over six
  // seconds it must neither end (the wait is on its ending, through a process descriptor) nor take
  // most of the processor.
  const long before = cpuTicks(pid_);
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  ASSERT_GE(process, 0) << "no process descriptor for the program";
  pollfd ended{process, POLLIN, 0};
  const int ready = poll(&ended, 1, 6000);
  close(process);
  ASSERT_EQ(ready, 0) << "the program ended";
  ASSERT_TRUE(alive()) << "the program ended";
  const long after = cpuTicks(pid_);
  ASSERT_GE(before, 0);
  EXPECT_LT(after - before, sysconf(_SC_CLK_TCK) * 3) << "busy for most of six seconds";
}

}  // namespace

/*
 * Builds time-stamped names and writes a picture under the first free one, on a worker. The last
 * three digits of the time serve as a counter, not as measured microseconds.
 */
#include "brenmoor/tools/notes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/async/worker.h"
#include "platform/time/date_time.h"

namespace brenmoor {

namespace {

// Pads to three digits, so 7 becomes "007" and names sort by time. The argument must not be
// negative.
std::string _micro(int microseconds) {
  std::string micro = std::to_string(microseconds % 1000);
  micro.insert(0, 3 - micro.size(), '0');
  return micro;
}

}  // namespace

std::string notesTimeText(std::int64_t ms, int microseconds) {
  return platform::formatDateTime(ms, "yyyy-MM-dd'T'HH:mm:ss.SSS", /*local=*/true) + _micro(microseconds);
}

std::string notesFileName(const std::string& timeText) { return "notes_" + timeText + ".jpg"; }

// The first 23 characters of the time text end at the milliseconds, as in 2025-03-20T14:05:33.123;
// the job appends 000, 001 and so on up to 999.
platform::Task<std::string> writeNotesPicture(std::string dataDir, std::vector<std::uint8_t> png,
                                              const platform::Clock& clock) {
  // The local time is read on the main thread; the names are tried on the worker.
  const std::string milliseconds = notesTimeText(clock.nowMs(), 0).substr(0, 23);
  auto job = [dataDir = std::move(dataDir), png = std::move(png), milliseconds]() -> std::string {
    for (int micro = 0; micro < 1000; ++micro) {
      const std::string time = milliseconds + _micro(micro);
      const std::string path = (std::filesystem::path(dataDir) / notesFileName(time)).string();
      // O_EXCL tests and creates in one step, so two writers cannot get the same name. Only a
      // taken name moves on to the next.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
      }
      std::size_t done = 0;
      // write() may take only part of the bytes.
      while (done < png.size()) {
        const ssize_t n = ::write(fd, png.data() + done, png.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          // Saved because close() and unlink() may change errno.
          const int err = errno;
          ::close(fd);
          ::unlink(path.c_str());
          throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
        }
        done += static_cast<std::size_t>(n);
      }
      // Closing can report a write error that was delayed until then.
      if (::close(fd) != 0) throw std::runtime_error("cannot write " + path);
      return time;
    }
    throw std::runtime_error("no free name for a notes picture in " + dataDir);
  };
  auto writing = platform::WorkerPool::shared().run(std::move(job));
  co_return co_await writing;
}

}  // namespace brenmoor

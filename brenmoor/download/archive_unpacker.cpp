/*
 * Unpacks a ZIP archive through libzip in two stages. unpack() walks the entries in order, sorts
 * each with kindOf() and streams the files through one shared buffer into the staging folder;
 * install() then renames the listed files into the data folder. The relative paths in
 * StagedArchive::files link the two, naming both source and target. Run install() only after
 * unpack() has returned, since an ArchiveError may leave a partly filled staging folder.
 */
#include "brenmoor/download/archive_unpacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_set>

#include "brenmoor/download/download_paths.h"
#include "platform/log/log.h"

namespace brenmoor {

namespace {

namespace fs = std::filesystem;

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The text belongs to the error object, so it is copied before zip_error_fini() releases it.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string errnoText(int error) { return std::strerror(error); }

// Makes the folders that files need, each once.
class Folders {
 public:
  explicit Folders(std::string root) : root_(std::move(root)) {}

  // Makes the folder that holds `relative` (a path from DownloadPaths::inside).
  void makeParentOf(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string::npos) return;
    std::string folder = relative.substr(0, slash);
    if (made_.contains(folder)) return;
    std::error_code ec;
    fs::create_directories(fs::path(root_) / folder, ec);
    if (ec) throw ArchiveError("cannot make the folder " + folder + ": " + ec.message());
    // create_directories() made the parents too, so they are recorded as well: after a/b/c, later
    // files in a/b or a need no further call.
    for (;;) {
      made_.insert(folder);
      const std::size_t up = folder.rfind('/');
      if (up == std::string::npos) break;
      folder.resize(up);
    }
  }

 private:
  std::string root_;
  std::unordered_set<std::string> made_;
};

enum class EntryKind { file, folder, refused };

EntryKind kindOf(zip_t* archive, zip_uint64_t index, const char* name) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // Unix archives keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, whose type
  // bits 0xA000 mean a symbolic link, so the entry is refused. Where no type is recorded, a
  // trailing slash in the name decides.
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
    const mode_t type = (attributes >> 16) & S_IFMT;
    if (type == S_IFDIR) return EntryKind::folder;
    // A link (or a device, a pipe) would be followed by whatever opens the path later.
    if (type != 0 && type != S_IFREG) return EntryKind::refused;
  }
  const std::size_t length = std::strlen(name);
  return length > 0 && name[length - 1] == '/' ? EntryKind::folder : EntryKind::file;
}

void writeAll(int fd, const char* data, std::size_t size, const std::string& relative) {
  while (size > 0) {
    // write() may take fewer bytes than asked, so the loop carries on from where it stopped; a
    // call interrupted by a signal is repeated.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ArchiveError("cannot write " + relative + ": " + errnoText(errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void extractEntry(zip_t* archive, zip_uint64_t index, const std::string& target, const std::string& relative,
                  std::vector<char>& buffer) {
  // The entry is opened before the target, so one that cannot be opened neither creates nor
  // empties a file.
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) throw ArchiveError("cannot read " + relative + ": " + zip_strerror(archive));
  // O_TRUNC lets a later entry of the same name replace the earlier content. O_NOFOLLOW makes the
  // call fail when the target itself is a symbolic link.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) throw ArchiveError("cannot write " + relative + ": " + errnoText(errno));
  try {
    for (;;) {
      // Reading must go on until 0 comes back: libzip compares the checksum at the end of the data
      // and reports a mismatch as a negative count.
      const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
      if (n < 0) throw ArchiveError("cannot read " + relative + ": " + zip_file_strerror(entry.get()));
      if (n == 0) break;
      writeAll(fd, buffer.data(), static_cast<std::size_t>(n), relative);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  // Some write errors are reported only by close(), so its result counts as part of the writing.
  if (::close(fd) != 0) throw ArchiveError("cannot write " + relative + ": " + errnoText(errno));
}

}  // namespace

StagedArchive ArchiveUnpacker::unpack(const std::string& zipPath, const std::string& stagingDir,
                                      const EntryFn& onEntry) {
  int code = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(zipPath.c_str(), ZIP_RDONLY, &code));
  if (!archive) throw ArchiveError("cannot open the archive: " + zipErrorText(code));
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) throw ArchiveError("cannot read the archive's directory");

  std::error_code ec;
  fs::create_directories(stagingDir, ec);
  if (ec) throw ArchiveError("cannot make the staging folder: " + ec.message());

  StagedArchive staged;
  staged.entries = static_cast<std::size_t>(count);
  // A repeated name is written again but listed once; listed twice, its second rename in install()
  // would find the source gone.
  std::unordered_set<std::string> written;
  Folders folders(stagingDir);
  std::vector<char> buffer(kWriteBuffer);
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* name = zip_get_name(archive.get(), i, ZIP_FL_ENC_GUESS);
    if (!name) throw ArchiveError("cannot read the name of entry " + std::to_string(i + 1));
    const EntryKind kind = kindOf(archive.get(), i, name);
    const auto relative = DownloadPaths::inside(name);
    // A folder entry with an unacceptable path is passed over without counting as refused, since
    // nothing is written for it.
    if (kind == EntryKind::refused || (kind == EntryKind::file && !relative)) {
      ++staged.refused;
      platform::log::warning(std::string("archive entry refused (") +
                             (kind == EntryKind::refused ? "not a regular file" : "outside the data folder, or the user's data") +
                             "): " + name);
    } else if (kind == EntryKind::file) {
      folders.makeParentOf(*relative);
      extractEntry(archive.get(), i, stagingDir + "/" + *relative, *relative, buffer);
      if (written.insert(*relative).second) staged.files.push_back(*relative);
    }
    // Folders and refused entries are reported too, so k reaches n.
    if (onEntry && !onEntry(static_cast<std::size_t>(i + 1), staged.entries)) {
      throw ArchiveError("the unpacking was stopped");
    }
  }
  return staged;
}

void ArchiveUnpacker::install(const std::string& stagingDir, const std::string& dataDir,
                              const std::vector<std::string>& files, const std::string& last) {
  Folders folders(dataDir);
  auto move = [&](const std::string& relative) {
    folders.makeParentOf(relative);
    const std::string from = stagingDir + "/" + relative;
    const std::string to = dataDir + "/" + relative;
    // rename() replaces an existing file in one step but works only within one file system, so the
    // staging folder must share the data folder's.
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      throw ArchiveError("cannot put " + relative + " in place: " + errnoText(errno));
    }
  };
  // The file named by last is held back, so when another move throws it has not been put in place:
  // a, last, b are moved as a, b, last.
  bool hasLast = false;
  for (const auto& f : files) {
    if (f == last) {
      hasLast = true;
    } else {
      move(f);
    }
  }
  if (hasLast) move(last);
}

}  // namespace brenmoor

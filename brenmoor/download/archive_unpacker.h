#pragma once
// Unpacking a downloaded ZIP archive: first into a staging folder beside the data, every entry
// checked as it is read, then, once the whole archive has come out whole, moved into place.
// A damaged, truncated or stopped archive thus changes nothing in the data folder.
//
// Entries are written as regular files only: an entry whose name would land outside the folder
// (absolute, ".."), one that names the user's database (DownloadPaths::inside), a link and any
// other special entry are refused (left out and logged). Folder
// entries write nothing; the folders a file needs are made for it.
//
// Blocking file work: call it on a worker. Safe on any thread.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brenmoor {

// The archive cannot be unpacked: no ZIP archive, damaged or truncated, a check value that does not
// match, a file that cannot be written, or the unpacking was stopped.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StagedArchive {
  // The files written, relative to the staging folder, in the archive's order (a name repeated in
  // the archive once, where its last entry put it).
  std::vector<std::string> files;
  std::size_t entries = 0;  // entries in the archive, folders and refused ones included
  std::size_t refused = 0;
};

class ArchiveUnpacker {
 public:
  // Each unpacked file goes through a write buffer of this size.
  static constexpr std::size_t kWriteBuffer = 1048576;

  // Called after entry k of n (k from 1); returning false stops the unpacking with ArchiveError.
  using EntryFn = std::function<bool(std::size_t k, std::size_t n)>;

  // Writes the archive's files into `stagingDir` (made if missing). Throws ArchiveError; what was
  // written so far stays in the staging folder for the caller to remove.
  static StagedArchive unpack(const std::string& zipPath, const std::string& stagingDir, const EntryFn& onEntry = {});

  // Moves the staged files into `dataDir` at the same relative paths, replacing what is there,
  // `last` (when among them) after all others. Throws ArchiveError when one cannot be moved (a
  // folder stands where a file goes, for example); those moved before it stay moved.
  static void install(const std::string& stagingDir, const std::string& dataDir, const std::vector<std::string>& files,
                      const std::string& last);
};

}  // namespace brenmoor

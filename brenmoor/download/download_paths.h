#pragma once
// Paths that come from outside, an archive entry's name or a manifest line, and the manifests that
// list what each item installed.
//
// Every such path goes through DownloadPaths::inside() before anything is written or deleted: what
// it gives is relative to the data folder and cannot leave it. Blocking file work; call it on a
// worker. Safe on any thread.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brenmoor {

class DownloadPaths {
 public:
  // The path inside the data folder that a name stands for: its components joined by "/", empty and
  // "." components dropped (so "tiles/0/" and "./tiles//0" are "tiles/0"). None for a name that is
  // absolute, holds a ".." component or a NUL byte, names the data folder itself, or names the
  // user's database or a file beside it that carries its name (its journal, its backup): nothing a
  // download brings may write or delete the user's own data.
  static std::optional<std::string> inside(std::string_view name);

  // A path from inside() that names the user's database or one of the files beside it that carry
  // its name ("user.db", "user.db-journal", "user.db.bak").
  static bool isUserData(std::string_view relative);

  // The lines of a text whose lines end in LF, CR LF or CR; a last line without an end counts.
  static std::vector<std::string> splitLines(std::string_view text);

  // Every line of the item's manifest (the file named like the item in the data folder); none when
  // it is missing or cannot be read.
  static std::optional<std::vector<std::string>> readManifest(const std::string& dataDir, const std::string& item);

  // The installed paths of a manifest's lines (its first line, the cycle, left out): each line
  // through inside(), unusable lines dropped.
  static std::vector<std::string> listedPaths(const std::vector<std::string>& manifestLines);
};

// The paths a job means to delete, less those that something else still needs.
class DeletionPlan {
 public:
  void add(std::string path);
  // The path is still needed: the candidate equal to it and every candidate folder above it stay.
  void keep(std::string_view path);
  // Keeps everything that the manifest of another installed item (any of `items` but `except`)
  // lists: data shared between regions stays while one of them is installed.
  void keepListedByOthers(const std::string& dataDir, const std::vector<std::string>& items,
                          const std::string& except);

  // The candidates not kept, in the order they were added.
  std::vector<std::string> paths() const;
  std::size_t size() const { return order_.size(); }

 private:
  std::vector<std::string> order_;
  std::set<std::string, std::less<>> candidates_;
  std::set<std::string, std::less<>> kept_;
};

}  // namespace brenmoor

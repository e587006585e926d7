#pragma once
// ZIP archives made in the test with libzip, and the loopback download server that serves them.

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace ziptest {

struct Entry {
  enum Kind { file, folder, link };
  std::string name;
  std::string data;  // a link's target
  Kind kind = file;
};

// The bytes of an archive holding the entries in order, file data stored uncompressed when `store`.
inline std::string makeZip(const std::vector<Entry>& entries, bool store = false) {
  std::string path = (std::filesystem::temp_directory_path() / "ziptest-XXXXXX").string();
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("cannot make a test archive file");
  ::close(fd);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot make a test archive");
  for (const auto& e : entries) {
    zip_int64_t index = -1;
    if (e.kind == Entry::folder) {
      index = zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
      index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) throw std::runtime_error("cannot add " + e.name + " to a test archive");
    if (e.kind == Entry::link) {
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    if (store && e.kind == Entry::file) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write a test archive");
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

// A manifest: the cycle, then one path a line.
inline std::string manifest(const std::string& cycle, const std::vector<std::string>& paths) {
  std::string text = cycle + "\n";
  for (const auto& p : paths) text += p + "\n";
  return text;
}

// An item's archive: its files, then the manifest listing them, as the server's archives are.
inline std::string itemZip(const std::string& item, const std::string& cycle,
                           const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<Entry> entries;
  std::vector<std::string> paths;
  for (const auto& [name, data] : files) {
    entries.push_back({name, data});
    paths.push_back(name);
  }
  entries.push_back({item, manifest(cycle, paths)});
  return makeZip(entries);
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& p, const std::string& data) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

}  // namespace ziptest

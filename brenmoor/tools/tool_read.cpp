/*
 * Slurps a file into memory through its stream buffer.
 */
#include "brenmoor/tools/tool_read.h"

#include <fstream>
#include <sstream>

namespace brenmoor {

std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file sets failbit on bytes, not in, so the result is an empty string.
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

}  // namespace brenmoor

// Fuzz harness: the build description's text through its YAML reader, which never fails.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "brenmoor/shell/build_version.h"
#include "fuzz/driver/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string version = brenmoor::parseBuildVersion(text);
  if (version.empty()) {
    std::fprintf(stderr, "build_version_fuzz: an empty version for input of %zu bytes\n", size);
    std::abort();
  }
  return 0;
}

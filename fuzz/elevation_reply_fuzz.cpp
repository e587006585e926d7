// Fuzz harness: the elevation service's answer body through its reader, which either gives one
// elevation per result or throws std::runtime_error (any other exception escapes and is a fault).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "brenmoor/data/altitude_profile.h"
#include "fuzz/driver/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  try {
    const auto metres = brenmoor::data::AltitudeProfile::parseResults(body);
    (void)metres.size();
  } catch (const std::runtime_error&) {
    // Not the service's JSON: the caller reports the failure.
  }
  return 0;
}

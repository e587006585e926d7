// Fuzz harness: route texts from outside: the route finder's answer through its coordinate reader,
// and a saved plan's route text (a user database can be imported) through the stored-route reader.
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "brenmoor/plan/plan_route.h"
#include "brenmoor/plan/route_finder.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const auto& p : brenmoor::RouteFinder::parseAnswer(text)) {
    fuzzRequire(p.latitude >= 0 && p.latitude <= 90 && p.longitude <= 0 && p.longitude >= -180, "route_text_fuzz",
                "a route point off the north-west quarter", text);
  }
  try {
    for (const auto& d : brenmoor::PlanRoute::storedDestinations(text)) {
      fuzzRequire(d != nullptr, "route_text_fuzz", "a stored route with an empty destination", text);
    }
  } catch (const std::exception& e) {
    // Turned down, as promised, with a runtime_error (nothing of the JSON library escapes).
    fuzzRequire(dynamic_cast<const std::runtime_error*>(&e) != nullptr, "route_text_fuzz", e.what(), text);
  }
  return 0;
}

// Fuzz harness: stored settings values (an imported user database carries any text) through the
// readings the settings getters make of them: numbers with the special names, whole numbers, the
// comma-separated opacity list, and a service host turned into a checked base address.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "brenmoor/core/service_hosts.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"
#include "platform/text/number_text.h"

namespace {

void require(bool ok, const char* what, std::string_view input) { fuzzRequire(ok, "settings_value_fuzz", what, input); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);

  (void)platform::text::parseDouble(value, /*allowSpecial=*/true);
  (void)platform::text::parseInt(value);
  for (std::size_t start = 0;;) {
    const auto comma = value.find(',', start);
    (void)platform::text::parseDouble(value.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }

  for (const auto& e : brenmoor::ServiceHosts::table()) {
    const auto address = brenmoor::ServiceHosts::address(e, value);
    const std::string& base = address.url;
    require(base.empty() || address.problem.empty(), "a refused address with a base address", value);
    if (base.empty()) continue;
    require(base.back() != '/', "a base address ending in '/'", value);
    require(base.find("://") != std::string::npos, "a base address without a scheme", value);
    require(!address.host.empty(), "a base address without a host", value);
    require(address.scheme == "https" || address.scheme == "http", "a base address of another scheme", value);
    if (value.find("://") == std::string_view::npos) {
      require(base.compare(0, e.scheme.size() + 3, std::string(e.scheme) + "://") == 0,
              "a host without the service's scheme", value);
    }
    // A request path appended to the base reaches the host that was checked.
    const auto withPath = platform::http::checkServiceAddress(base + "/site/register.php", e.carries);
    require(withPath.usable() && withPath.host == address.host && withPath.port == address.port,
            "a request path that changes the host", value);
    require(address.scheme == "https" || e.carries == platform::http::Carries::publicData ||
                platform::http::isLoopbackHost(address.host),
            "plain http to a remote host for a service with the user's data", value);
  }
  return 0;
}

#pragma once
// What the outside services of flight planning (the flight-service relay, the route finder) share:
// the checked base address of a service that carries an account, and the text of a reply body.

#include <optional>
#include <string>
#include <string_view>

#include "brenmoor/core/app_settings.h"

namespace brenmoor {

// A service's base address, or why it cannot be used (url empty then).
struct CheckedServiceBase {
  std::string url;
  std::string problem;
};

// The service's checked base address from the settings (AppSettings::getServiceAddress: HTTPS, or
// plain HTTP to a loopback host such as a test server on this machine; never with user info);
// otherwise the problem: `notSet` for an empty host (or settings not loaded), `refused` followed by
// the check's reason for an address the check refuses.
CheckedServiceBase checkedServiceBase(const AppSettings& settings, Service service, std::string_view notSet,
                                      std::string_view refused);

// The text of a reply body in the charset its content-type names (ISO-8859-1 when none or an
// unknown one), as UTF-8; nullopt when the body does not decode in it.
std::optional<std::string> decodeReplyBody(const std::string& body, const std::string& contentType);

}  // namespace brenmoor

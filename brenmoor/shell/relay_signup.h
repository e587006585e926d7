#pragma once
// Sign-up and sign-off of the account e-mail with the flight-service relay, as the introduction
// uses them: one fresh relay client per request, and an outcome that says whether the relay reported
// success and, when not, why in words for a toast. No GTK here.

#include <functional>
#include <string>

#include "brenmoor/core/app_settings.h"
#include "platform/async/task.h"

namespace brenmoor {

struct RelayOutcome {
  bool ok = false;
  std::string message;  // why it failed: the relay's own words, or the transport's reason
};

enum class RelayRequest { SignUp, SignOff };

using RelayCall = std::function<platform::Task<RelayOutcome>(RelayRequest request, std::string email)>;

// Requests over the relay named by the settings; the settings must outlive every request.
RelayCall relayThrough(const AppSettings& settings);

}  // namespace brenmoor

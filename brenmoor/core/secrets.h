#pragma once
// Passwords and API keys, kept by the desktop's Secret Service. Where no Secret Service answers (a
// session without one, as under the test bus) they are kept in memory for this run only. Secrets are
// never written to the user database or to a log.
//
// Main thread only.

#include <map>
#include <optional>
#include <string>

#include "platform/async/task.h"

namespace brenmoor {

class Secrets {
 public:
  // The names of the secrets the program keeps.
  static constexpr const char* kOverlayApiKey = "overlay-api-key";
  static constexpr const char* kRouteFinderPassword = "route-finder-password";

  // timeoutMs bounds every Secret Service call; past it the service counts as absent for that call.
  explicit Secrets(unsigned timeoutMs = 2000) : timeoutMs_(timeoutMs) {}

  // The app's one instance.
  static Secrets& instance();

  // The secret's value, or nullopt when none is kept. The value stored during this run wins.
  platform::Task<std::optional<std::string>> lookup(std::string name);
  // Keeps the value for the run and hands it to the Secret Service; completes when the service has
  // answered or counted as absent. An empty value removes the secret.
  platform::Task<void> store(std::string name, std::string value);

 private:
  unsigned timeoutMs_;
  std::map<std::string, std::string> memory_;
};

}  // namespace brenmoor

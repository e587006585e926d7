/*
 * Runs one sign-up or sign-off through a relay client and turns the client's error text into an
 * outcome.
 */
#include "brenmoor/shell/relay_signup.h"

#include <memory>

#include "brenmoor/plan/lmfs_interface.h"

namespace brenmoor {

namespace {

// The coroutine holds the client by shared pointer, which keeps it alive across the wait.
platform::Task<RelayOutcome> send(std::shared_ptr<LmfsInterface> client, RelayRequest request, std::string email) {
  auto task = request == RelayRequest::SignUp ? client->registerEmail(std::move(email))
                                              : client->unregister(std::move(email));
  co_await task;
  RelayOutcome outcome;
  const std::string& error = client->error();
  outcome.ok = error.empty();
  if (!outcome.ok) {
    // kFailed marks a failure without relay wording, so the transport's reason is tried next, then
    // a fixed sentence.
    if (error != LmfsInterface::kFailed) {
      outcome.message = error;  // the relay refused, in its own words
    } else if (!client->failureReason().empty()) {
      outcome.message = client->failureReason();
    } else {
      outcome.message = "The relay's answer could not be read";
    }
  }
  co_return outcome;
}

}  // namespace

RelayCall relayThrough(const AppSettings& settings) {
  return [&settings](RelayRequest request, std::string email) {
    return send(std::make_shared<LmfsInterface>(settings), request, std::move(email));
  };
}

}  // namespace brenmoor

#pragma once
// LmfsInterface: the client of the flight-service relay. Every request is one HTML-form POST to the
// relay (host from the settings); the relay answers with JSON.
//
// One client serves one request: make it (with an empty form), call one operation, read error()
// once the result has arrived. No operation fails: a failure shows only in the result ("", an
// empty list) and in error(), which is "" when the relay reported success, the relay's
// "returnMessage" when it refused, and "Failed" otherwise. failureReason() says why a request
// failed before a reply could be read (server not set, time-out, status 500, ...).
//
// Lifetime: the request's state is shared with the running task, so the client may be destroyed
// before the result arrives (a screen that has gone); the settings are read when the operation is
// called, so they must outlive the client only until then. The HttpClient must outlive the request (the default one lives
// for the whole run).
//
// Transport: the relay is reached over HTTPS with certificate checks; its address passes the
// service-address check (no user info; plain "http" only for a loopback host, a test server) or
// nothing is sent. Requests have a time-out. Main thread only.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/core/app_settings.h"
#include "brenmoor/plan/plan_lmfs.h"
#include "platform/async/task.h"
#include "platform/http/http_client.h"

namespace brenmoor {

class LmfsInterface {
 public:
  static constexpr const char* kRegisterPath = "/site/register.php";
  static constexpr const char* kUnregisterPath = "/site/unregister.php";
  static constexpr const char* kLmfsPath = "/site/lmfs.php";

  static constexpr const char* kFailed = "Failed";
  static constexpr const char* kRelayNotSet = "The flight-service relay server is not set";
  // The start of failureReason when the relay's address is refused (plain http to a remote host,
  // user info, ...); the check's reason follows.
  static constexpr const char* kAddressRefused = "The flight-service relay's address is refused: ";

  // Over the relay's own HTTP client (time-out kTimeout).
  explicit LmfsInterface(const AppSettings& settings);
  LmfsInterface(const AppSettings& settings, platform::http::HttpClient& http);
  // One client is one request.
  LmfsInterface(const LmfsInterface&) = delete;
  LmfsInterface& operator=(const LmfsInterface&) = delete;

  // Sign-up and sign-off of an account e-mail ("name" = "anonynmous", "regId" = ""): the reply body
  // when the status is 200, else "". Sign-up is registerEmail because "register" is a C++ keyword.
  platform::Task<std::string> registerEmail(std::string email);
  platform::Task<std::string> unregister(std::string email);

  // The IFR routes ATC recently assigned between two airports.
  platform::Task<std::vector<LmfsRoute>> getRoute(std::string departure, std::string destination);
  // Files the plan; the reply body.
  platform::Task<std::string> fileFlightPlan(PlanLmfs plan);
  // Has a route briefing for the plan e-mailed to the account.
  platform::Task<void> getBriefing(PlanLmfs plan);
  // The account's filed plans. An account e-mail with "/" in it is not sent (it would change the
  // provider operation): the empty list and "Failed".
  platform::Task<LmfsPlanList> getFlightPlans();
  // Plan actions; the reply body. A flight id other than letters, digits and "-" is not sent: ""
  // and "Failed". actualDeparture is UTC "YYYY-MM-DD HH:MM".
  platform::Task<std::string> activateFlightPlan(std::string flightId, std::string versionStamp,
                                                 std::string actualDeparture);
  platform::Task<std::string> closeFlightPlan(std::string flightId);
  platform::Task<std::string> cancelFlightPlan(std::string flightId);

  // The result text; "" until the request has completed (and on success).
  const std::string& error() const { return state_->error; }
  // Why the request gave no readable reply; "" when a reply was read.
  const std::string& failureReason() const { return state_->failureReason; }
  // The form of the request, in wire order.
  const LmfsForm& params() const { return state_->params; }

  // The result text of a reply body: "" for a JSON object whose "returnStatus" is true; for false,
  // its "returnMessage" as text ("null" when missing); "Failed" for everything else.
  static std::string _parseError(const std::string& body);

  // The text of a 200 reply's body in the charset its content-type names (ISO-8859-1 when none or
  // an unknown one); nullopt when the body does not decode in it.
  static std::optional<std::string> decodeBody(const std::string& body, const std::string& contentType);

  // Flight ids go into the provider operation: only letters, digits and "-", at least one.
  static bool isSafeFlightId(const std::string& flightId);
  // The account e-mail goes into the provider operation: no "/".
  static bool isSafeEmail(const std::string& email);

  static constexpr std::chrono::seconds kTimeout{60};

  struct State {
    LmfsForm params;
    std::string error;
    std::string failureReason;
  };

 private:
  // Sends the form to the path (when the relay can be used) and gives the decoded body: "" on any
  // failure, with failureReason set.
  platform::Task<std::string> _post(const std::string& path);
  // A result that is not sent: "" with error "Failed" and the reason.
  platform::Task<std::string> _refuse(std::string reason);
  // The form head: account e-mail, provider operation, HTTP method.
  void putHead(const std::string& email, const std::string& operation, const std::string& httpMethod);
  std::string readEmail() const;

  std::shared_ptr<State> state_ = std::make_shared<State>();
  const AppSettings* settings_;
  platform::http::HttpClient* http_;
};

}  // namespace brenmoor

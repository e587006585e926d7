/*
 * Turns each operation into form fields for the relay, and the reply into a value and an error
 * text. An operation fills state_->params, _post checks the relay's address and hands the form to
 * sendForm, and one of the result steps awaits the text, sets error and delivers the value.
 * Failures travel the same way as an empty text: the reason goes to failureReason, and _parseError
 * makes "Failed" of the text because it is not a JSON object. The tasks share State with the
 * client and never use the client itself.
 */
#include "brenmoor/plan/lmfs_interface.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "brenmoor/plan/plan_service.h"
#include "platform/log/log.h"

namespace brenmoor {

namespace {

using platform::Task;
using platform::http::HttpClient;
using State = LmfsInterface::State;


// One client, built at the first call, shared by the interfaces that are given none. kTimeout's 60
// s become 60000 ms.
HttpClient& relayClient() {
  // Never destroyed: a request may still be in flight when the process ends.
  static auto* client = new HttpClient(platform::http::ClientConfig{
      .timeout = std::chrono::duration_cast<std::chrono::milliseconds>(LmfsInterface::kTimeout)});
  return *client;
}

// Has its value without waiting for anything, so that a refused request can be awaited like a sent
// one.
Task<std::string> ready(std::string value) { co_return value; }

// A free coroutine that takes the state and the address by value: its frame keeps both until it
// ends, where a member coroutine would hold only a pointer to a client that may have gone.
Task<std::string> sendForm(std::shared_ptr<State> state, HttpClient* http, std::string url) {
  platform::http::Response response;
  try {
    response = co_await http->postForm(url, state->params);
  } catch (const std::exception& e) {
    // An exception ends here as an empty text, so the result steps awaiting this one need no
    // handler for it.
    state->failureReason = e.what();
    co_return std::string();
  }
  // A reply without an error text of its own still gets a reason, so that failureReason is not
  // left empty.
  if (!response.ok()) {
    state->failureReason = response.errorText.empty() ? "No answer from the relay" : response.errorText;
    co_return std::string();
  }
  // Only 200 counts as an answer: a 204 gives the empty text and "The relay answered with status
  // 204".
  if (response.status != 200) {
    state->failureReason = "The relay answered with status " + std::to_string(response.status);
    co_return std::string();
  }
  auto text = LmfsInterface::decodeBody(response.body, response.header("content-type"));
  if (!text) {
    state->failureReason = "The relay's reply could not be decoded";
    co_return std::string();
  }
  co_return std::move(*text);
}

// The operations' result steps: error is set from the body before the result is delivered.
Task<std::string> bodyResult(std::shared_ptr<State> state, Task<std::string> post) {
  // The body of a failed or refused request is empty and still goes through _parseError, so ""
  // comes back together with the error "Failed".
  std::string body = co_await post;
  state->error = LmfsInterface::_parseError(body);
  co_return body;
}

Task<void> noResult(std::shared_ptr<State> state, Task<std::string> post) {
  std::string body = co_await post;
  state->error = LmfsInterface::_parseError(body);
}

Task<std::vector<LmfsRoute>> routeResult(std::shared_ptr<State> state, Task<std::string> post) {
  std::string body = co_await post;
  state->error = LmfsInterface::_parseError(body);
  // The body is handed over even when error has been set, so listFromReply also gets empty texts
  // and refusals.
  co_return LmfsRoute::listFromReply(body);
}

Task<LmfsPlanList> planListResult(std::shared_ptr<State> state, Task<std::string> post) {
  std::string body = co_await post;
  state->error = LmfsInterface::_parseError(body);
  co_return LmfsPlanList(body);
}

}  // namespace

LmfsInterface::LmfsInterface(const AppSettings& settings) : LmfsInterface(settings, relayClient()) {}

LmfsInterface::LmfsInterface(const AppSettings& settings, HttpClient& http) : settings_(&settings), http_(&http) {}

std::string LmfsInterface::readEmail() const {
  try {
    return settings_->getEmail();
  } catch (const std::exception&) {
    platform::log::exception("no relay account", std::current_exception());
    // The caller carries on with the empty address as webUserName.
    return {};  // settings not loaded: no account
  }
}

// httpMethod is a form field like the others; the request to the relay itself is a POST even when
// this says "GET".
void LmfsInterface::putHead(const std::string& email, const std::string& operation, const std::string& httpMethod) {
  lmfsFormSet(state_->params, "webUserName", email);
  lmfsFormSet(state_->params, "kestinMethod", operation);
  lmfsFormSet(state_->params, "httpMethod", httpMethod);
}

// A plain function, not a coroutine: the settings are read and the address is checked before it
// returns, so the task that runs on needs neither the settings nor the client.
Task<std::string> LmfsInterface::_post(const std::string& path) {
  auto base = checkedServiceBase(*settings_, Service::Relay, kRelayNotSet, kAddressRefused);
  if (!base.problem.empty()) return _refuse(std::move(base.problem));
  return sendForm(state_, http_, base.url + path);
}

// Sets failureReason at once, but error only becomes "Failed" when the result step around it runs.
Task<std::string> LmfsInterface::_refuse(std::string reason) {
  state_->failureReason = std::move(reason);
  return ready("");
}

// Sends no head from putHead: sign-up and sign-off have the same three fields, and the path alone
// tells them apart.
Task<std::string> LmfsInterface::registerEmail(std::string email) {
  lmfsFormSet(state_->params, "email", std::move(email));
  lmfsFormSet(state_->params, "name", "anonynmous");
  lmfsFormSet(state_->params, "regId", "");
  return bodyResult(state_, _post(kRegisterPath));
}

Task<std::string> LmfsInterface::unregister(std::string email) {
  lmfsFormSet(state_->params, "email", std::move(email));
  lmfsFormSet(state_->params, "name", "anonynmous");
  lmfsFormSet(state_->params, "regId", "");
  return bodyResult(state_, _post(kUnregisterPath));
}

Task<std::vector<LmfsRoute>> LmfsInterface::getRoute(std::string departure, std::string destination) {
  putHead(readEmail(), "util/routeSearch", "GET");
  lmfsFormSet(state_->params, "departure", std::move(departure));
  lmfsFormSet(state_->params, "destination", std::move(destination));
  lmfsFormSet(state_->params, "searchOption", "ATC_RECENT_IFR_ROUTES");
  lmfsFormSet(state_->params, "searchPathOption", "LOW_ALTITUDE_ONLY");
  return routeResult(state_, _post(kLmfsPath));
}

Task<std::string> LmfsInterface::fileFlightPlan(PlanLmfs plan) {
  const auto email = readEmail();
  // Replaces the whole form, so it has to come before putHead, whose three fields would otherwise
  // be lost.
  state_->params = plan._makeMap();
  putHead(email, "FP/file", "POST");
  return bodyResult(state_, _post(kLmfsPath));
}

Task<void> LmfsInterface::getBriefing(PlanLmfs plan) {
  const auto email = readEmail();
  state_->params = plan._makeMap();
  putHead(email, "FP/routeBriefing", "POST");
  lmfsFormSet(state_->params, "briefingType", "EMAIL");
  lmfsFormSet(state_->params, "emailAddress", email);
  lmfsFormSet(state_->params, "routeCorridorWidth", "50");
  // The field's value is itself JSON text: {"plainText":true}.
  lmfsFormSet(state_->params, "briefingPreferences", nlohmann::json{{"plainText", true}}.dump());
  return noResult(state_, _post(kLmfsPath));
}

Task<LmfsPlanList> LmfsInterface::getFlightPlans() {
  const auto email = readEmail();
  // The address becomes one segment of the operation; a/b would make it
  // FP/a/b/retrieveFlightPlanSummaries, one segment too many.
  if (!isSafeEmail(email)) return planListResult(state_, _refuse("The account e-mail is not usable"));
  putHead(email, "FP/" + email + "/retrieveFlightPlanSummaries", "GET");
  return planListResult(state_, _post(kLmfsPath));
}

Task<std::string> LmfsInterface::activateFlightPlan(std::string flightId, std::string versionStamp,
                                                    std::string actualDeparture) {
  // Tested before the id is built into the operation. The refusal passes through bodyResult as
  // well, so the caller awaits the same kind of task either way.
  if (!isSafeFlightId(flightId)) return bodyResult(state_, _refuse("The flight id is not usable"));
  putHead(readEmail(), "FP/" + flightId + "/activate", "POST");
  lmfsFormSet(state_->params, "actualDepartureInstant", PlanLmfs::_getTimeFromInput(actualDeparture));
  lmfsFormSet(state_->params, "versionStamp", std::move(versionStamp));
  return bodyResult(state_, _post(kLmfsPath));
}

Task<std::string> LmfsInterface::closeFlightPlan(std::string flightId) {
  if (!isSafeFlightId(flightId)) return bodyResult(state_, _refuse("The flight id is not usable"));
  putHead(readEmail(), "FP/" + flightId + "/close", "POST");
  return bodyResult(state_, _post(kLmfsPath));
}

Task<std::string> LmfsInterface::cancelFlightPlan(std::string flightId) {
  if (!isSafeFlightId(flightId)) return bodyResult(state_, _refuse("The flight id is not usable"));
  putHead(readEmail(), "FP/" + flightId + "/cancel", "POST");
  return bodyResult(state_, _post(kLmfsPath));
}

std::string LmfsInterface::_parseError(const std::string& body) {
  // With exceptions turned off, bad or empty text gives a discarded value, which is not an object
  // and so ends as kFailed.
  const auto reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return kFailed;
  auto status = reply.find("returnStatus");
  // The type must be boolean: a returnStatus of 1 or "true" counts as failed.
  if (status == reply.end() || !status->is_boolean()) return kFailed;
  if (status->get<bool>()) return "";
  auto message = reply.find("returnMessage");
  if (message == reply.end()) return "null";
  if (message->is_string()) return message->get<std::string>();
  // A message that is not a string is given as compact JSON, so the number 42 reads "42". The
  // replace handler keeps dump from throwing on bytes that are not UTF-8.
  return message->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> LmfsInterface::decodeBody(const std::string& body, const std::string& contentType) {
  return decodeReplyBody(body, contentType);
}

bool LmfsInterface::isSafeFlightId(const std::string& flightId) {
  // all_of is true for an empty text, hence the separate test. The ranges are spelled out so that
  // the locale has no say in what a letter is.
  return !flightId.empty() && std::all_of(flightId.begin(), flightId.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool LmfsInterface::isSafeEmail(const std::string& email) { return email.find('/') == std::string::npos; }

}  // namespace brenmoor

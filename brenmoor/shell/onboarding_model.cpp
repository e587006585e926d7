/*
 * Keeps the introduction's rules and reports each visible change through one notifier. Page, busy
 * flag and typed e-mail live in a shared State, while the signature, theme, units and stored
 * e-mail are read from the settings each time. A relay request holds its own share of the State,
 * so it can finish after the model is gone; the settings must outlive it.
 */
#include "brenmoor/shell/onboarding_model.h"

#include <algorithm>

#include "brenmoor/geo/unit_conversion.h"

namespace brenmoor {

OnBoardingModel::OnBoardingModel(Deps deps) : state_(std::make_shared<State>(std::move(deps))) {
  state_->email = state_->deps.settings.getEmail();
}

OnBoardingModel::~OnBoardingModel() = default;

bool OnBoardingModel::isSigned() const { return state_->deps.settings.isSigned(); }

bool OnBoardingModel::setPage(int page) {
  // A refused move puts the page back to 0 without notifying. Once signed, 12 is clamped to 8 and
  // -1 to 0.
  if (frozen()) {
    state_->page = kTermsPage;
    return false;
  }
  page = std::clamp(page, 0, kPageCount - 1);
  // Staying on the same page counts as success but notifies nobody.
  if (page == state_->page) return true;
  state_->page = page;
  state_->changed.notifyListeners();
  return true;
}

void OnBoardingModel::sign() {
  // The e-mail is stored only by a sign-up the relay confirmed, so signing leaves it alone.
  platform::detach(state_->deps.settings.setSign(), "storing the signature");
  state_->changed.notifyListeners();
}

bool OnBoardingModel::lightMode() const { return state_->deps.settings.isLightMode(); }

void OnBoardingModel::toggleTheme() {
  const bool light = !state_->deps.settings.isLightMode();
  platform::detach(state_->deps.settings.setLightMode(light), "storing the theme");
  if (state_->deps.applyTheme) state_->deps.applyTheme(light);
  state_->changed.notifyListeners();
}

bool OnBoardingModel::maritime() const {
  return state_->deps.settings.unitSystem == UnitConversion::kMaritime;
}

// Switching off always stores imperial, whatever system was set before.
void OnBoardingModel::setMaritime(bool on) {
  const std::string system(on ? UnitConversion::kMaritime : UnitConversion::kImperial);
  platform::detach(state_->deps.settings.setUnits(system), "storing the units");
  if (state_->deps.applyUnits) state_->deps.applyUnits(system);
  state_->changed.notifyListeners();
}

bool OnBoardingModel::registered() const { return !state_->deps.settings.getEmail().empty(); }

platform::Task<void> OnBoardingModel::registerOrUnregister() {
  if (state_->busy || !state_->deps.relay) return platform::Task<void>::ready();
  const RelayRequest request = registered() ? RelayRequest::SignOff : RelayRequest::SignUp;
  // Set before the request starts, so a second press finds it and gets a finished task.
  state_->busy = true;
  state_->changed.notifyListeners();
  return runRequest(state_, alive_.watch(), request, state_->email);
}

platform::Task<void> OnBoardingModel::runRequest(std::shared_ptr<State> state, platform::Liveness::Watch alive,
                                                 RelayRequest request, std::string email) {
  RelayOutcome outcome;
  try {
    auto sent = state->deps.relay(request, email);
    outcome = co_await sent;
  } catch (const std::exception& e) {
    outcome.ok = false;
    outcome.message = e.what();
  }
  if (outcome.ok) {
    platform::detach(state->deps.settings.setEmail(request == RelayRequest::SignUp ? email : std::string()),
                     "storing the e-mail");
    if (request == RelayRequest::SignOff) state->email.clear();
  }
  state->busy = false;
  // The settings are written by now; the toast and the listeners belong to a page that may be
  // gone.
  if (!alive) co_return;
  if (!outcome.ok && state->deps.toast) {
    state->deps.toast((request == RelayRequest::SignUp ? "Registration failed: " : "Unregistration failed: ") +
                      outcome.message);
  }
  state->changed.notifyListeners();
}

// Clearing the flag makes the next build of "/" choose the main screen; moving there is left to
// the caller.
bool OnBoardingModel::finish() {
  if (frozen()) return false;
  platform::detach(state_->deps.settings.setIntro(false), "storing that the introduction was seen");
  return true;
}

}  // namespace brenmoor

#pragma once
// The first-run introduction's rules, without GTK: nine pages, frozen on the first until the terms
// are signed; the theme and unit switches; sign-up and sign-off with the relay; the end.
//
// The stored e-mail ("key-user-email") changes only when the relay reports success; otherwise the
// page keeps its state and the toast handler is told why. While a request runs, a second one is
// not sent. A request may finish after the model is gone: its settings write still happens, its
// notifications do not. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "brenmoor/core/app_settings.h"
#include "brenmoor/shell/relay_signup.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/notify/value_notifier.h"

namespace brenmoor {

class OnBoardingModel {
 public:
  static constexpr int kPageCount = 9;
  static constexpr int kTermsPage = 0;
  static constexpr int kFlightPlanPage = 7;

  struct Deps {
    AppSettings& settings;
    // Shows the app in the light (true) or dark theme.
    std::function<void(bool light)> applyTheme;
    // Makes the named unit system the one every screen uses.
    std::function<void(const std::string& unitSystem)> applyUnits;
    RelayCall relay;
    // Tells the user, briefly, why something did not work (plain text).
    std::function<void(const std::string& message)> toast;
  };

  explicit OnBoardingModel(Deps deps);
  ~OnBoardingModel();
  OnBoardingModel(const OnBoardingModel&) = delete;
  OnBoardingModel& operator=(const OnBoardingModel&) = delete;

  // Runs after every change of what the page shows.
  platform::ChangeNotifier& changed() { return state_->changed; }

  bool isSigned() const;
  // Until signed the pager stays on the terms page and offers no buttons.
  bool frozen() const { return !isSigned(); }
  int page() const { return state_->page; }
  // Moves to the page (clamped); refused, and false, while frozen.
  bool setPage(int page);
  bool showBack() const { return !frozen() && page() > 0; }
  bool showForward() const { return !frozen() && page() < kPageCount - 1; }
  bool showDone() const { return !frozen() && page() == kPageCount - 1; }

  void sign();

  bool lightMode() const;
  // Flips the stored theme, whatever the switch shows, and applies it.
  void toggleTheme();

  bool maritime() const;
  void setMaritime(bool on);

  // The e-mail field's text: the stored e-mail at first, then what the user typed (not stored).
  const std::string& email() const { return state_->email; }
  void setEmail(std::string email) { state_->email = std::move(email); }
  // The stored e-mail is set: the page offers "Unregister".
  bool registered() const;
  bool busy() const { return state_->busy; }
  // "Register" or "Unregister", by the stored e-mail. Does nothing while a request runs. The task
  // finishes when the request has.
  platform::Task<void> registerOrUnregister();

  // "Done": stores that the introduction has been seen. False (and nothing stored) while frozen.
  bool finish();

 private:
  struct State {
    explicit State(Deps d) : deps(std::move(d)) {}
    Deps deps;
    platform::ChangeNotifier changed;
    int page = 0;
    bool busy = false;
    std::string email;
  };
  static platform::Task<void> runRequest(std::shared_ptr<State> state, platform::Liveness::Watch alive,
                                         RelayRequest request, std::string email);

  std::shared_ptr<State> state_;
  platform::Liveness alive_;
};

}  // namespace brenmoor

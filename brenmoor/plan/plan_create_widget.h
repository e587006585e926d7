#pragma once
// The Create tab: a route typed as identifiers, the route finder's preferred IFR route between two
// airports, and the IFR routes ATC recently gave between them. One piece of work at a time: a press
// while one runs does nothing. The text typed is kept in the settings for the next time. Main
// thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <string>

#include "brenmoor/plan/plan_action_screen.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"

namespace brenmoor {

class PlanCreateWidget : public PlanActionTab {
 public:
  explicit PlanCreateWidget(PlanActionScreen& page);
  ~PlanCreateWidget() override;
  Gtk::Widget& widget() override { return root_; }

  // The help text beside the Route field, with the account e-mail of the settings.
  static std::string helpText(const std::string& email);

  bool busy() const { return busy_; }
  const std::string& routeText() const { return routeText_; }
  Gtk::Entry& routeField() { return route_; }
  Gtk::Spinner& progress() { return progress_; }
  InfoButton& help() { return *help_; }
  Gtk::Button& asEnteredButton() { return asEntered_; }
  Gtk::Button& preferredButton() { return preferred_; }
  Gtk::Button& atcRoutesButton() { return atcRoutes_; }

 private:
  enum class Work { AsEntered, Preferred, AtcRoutes };
  void press(Work work);
  void setBusy(bool busy);
  static platform::Task<void> run(PlanCreateWidget* self, platform::Liveness::Watch alive, PlanActionScreen* page,
                                  platform::Liveness::Watch pageAlive, Work work, std::string text);

  PlanActionScreen& page_;
  std::string routeText_;
  bool busy_ = false;

  Gtk::Box root_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label heading_;
  Gtk::Spinner progress_;
  Gtk::Box routeRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Entry route_;
  std::unique_ptr<InfoButton> help_;
  Gtk::Button asEntered_{"Create As Entered"};
  Gtk::Button preferred_{"Create IFR Preferred Route"};
  Gtk::Button atcRoutes_{"Show IFR ATC Routes"};
  platform::Liveness alive_;
};

}  // namespace brenmoor

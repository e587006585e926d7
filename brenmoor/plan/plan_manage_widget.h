#pragma once
// The Manage tab: the account's filed plans with their states, and for each the actions its state
// allows: Depart (activate at a chosen actual departure time) for a proposed plan, Close for an
// active one, Cancel for every plan that is not active. Every build fetches the list again; only the
// reply to the newest fetch is shown, and the previous list stays while one is pending. An action
// does nothing while another runs. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <string>
#include <vector>

#include "brenmoor/plan/plan_action_screen.h"
#include "brenmoor/plan/plan_file_form.h"
#include "brenmoor/plan/plan_lmfs.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/ui/time_picker.h"

namespace brenmoor {

class PlanManageWidget : public PlanActionTab {
 public:
  explicit PlanManageWidget(PlanActionScreen& page);
  ~PlanManageWidget() override;
  Gtk::Widget& widget() override { return root_; }

  // Fetches the filed plans again and shows the tab.
  void build();

  // "DEP -> DEST (AIRCRAFT)".
  static std::string titleOf(const LmfsPlanListPlan& plan);

  const RequestStatus& status() const { return status_; }
  int fetchesDone() const { return fetchesDone_; }
  // A fetch has not come back yet.
  bool fetching() const { return pendingFetches_ > 0; }
  Gtk::Spinner& listProgress() { return listProgress_; }
  // Why the newest fetch gave no list; "" when it gave one.
  std::string fetchProblem() const { return fetchProblem_.get_visible() ? fetchProblem_.get_text().raw() : ""; }
  int rowCount() const { return static_cast<int>(rows_.size()); }
  std::string rowTitle(int index) const;
  std::string rowState(int index) const;
  // The row's action buttons by label ("Cancel", "Close", "Depart"), null when the row has none.
  Gtk::Button* action(int index, const std::string& label);
  RequestStatusIcon& statusIcon(int index);
  bool rowBusy(int index) const;
  // The departure time picker, while it is open.
  platform::ui::TimePicker* picker() { return picker_.get(); }

 private:
  struct PlanRow;
  enum class Action { Depart, Close, Cancel };

  void showRows();
  void openDepartPicker(LmfsPlanListPlan plan);
  void act(Action action, const LmfsPlanListPlan& plan, std::string actualDeparture = {});
  static platform::Task<void> runAction(PlanManageWidget* self, platform::Liveness::Watch alive,
                                        std::unique_ptr<LmfsInterface> client, Action action, LmfsPlanListPlan plan,
                                        std::string actualDeparture);

  PlanActionScreen& page_;
  RequestStatus status_;
  std::vector<LmfsPlanListPlan> plans_;
  int fetchesDone_ = 0;
  int pendingFetches_ = 0;
  std::vector<LmfsPlanListPlan> shownPlans_;
  platform::ui::ClockTime sunrise_{6, 0};
  platform::ui::ClockTime sunset_{18, 0};

  Gtk::Box root_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label heading_;
  Gtk::Spinner listProgress_;
  Gtk::Label fetchProblem_;
  Gtk::ScrolledWindow scroll_;
  Gtk::ListBox list_;
  std::vector<std::unique_ptr<PlanRow>> rows_;
  std::unique_ptr<platform::ui::TimePicker> picker_;
  platform::Liveness alive_;
};

}  // namespace brenmoor

#pragma once
// The Brief & File tab: the flight-plan form, filled by hand, from a stored aircraft profile and
// from the active route, then filed with the flight service ("Send to FAA") or sent as a request for
// a route briefing by e-mail ("Get Email Brief"). The form shows nothing until the aircraft profiles
// have been read once; every press and every request step shows the form's values afresh (typing
// alone does not). A filing does nothing while a request of the tab runs. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/plan/plan_action_screen.h"
#include "brenmoor/plan/plan_file_form.h"
#include "brenmoor/tools/aircraft.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/ui/time_picker.h"

namespace brenmoor {

class PlanFileWidget : public PlanActionTab {
 public:
  explicit PlanFileWidget(PlanActionScreen& page);
  ~PlanFileWidget() override;
  Gtk::Widget& widget() override { return root_; }

  // Reads the aircraft profiles again and shows the form's values.
  void build();

  bool contentShown() const { return content_.get_visible(); }
  int readsDone() const { return readsDone_; }
  const PlanFileForm& form() const { return form_; }
  const RequestStatus& status() const { return status_; }
  Gtk::Entry& field(PlanFileForm::Row row) { return *rows_.at(row).field; }
  // The row's buttons as shown, and the one with that label (std::out_of_range when none).
  const std::vector<Gtk::Button*>& buttons(PlanFileForm::Row row) const { return rows_.at(row).buttons; }
  Gtk::Button& button(PlanFileForm::Row row, const std::string& label);
  Gtk::Button& briefButton() { return brief_; }
  Gtk::Button& sendButton() { return send_; }
  Gtk::Spinner& progress() { return progress_; }
  RequestStatusIcon& statusIcon() { return statusIcon_; }
  // The time picker of "Local", while it is open.
  platform::ui::TimePicker* picker() { return picker_.get(); }

 private:
  struct RowView {
    Gtk::Label caption;
    Gtk::Entry* field = nullptr;
    Gtk::Box buttonBox{Gtk::ORIENTATION_HORIZONTAL, 4};
    std::vector<Gtk::Button*> buttons;
  };

  void makeRows();
  Gtk::Button* addButton(PlanFileForm::Row row, const std::string& label, std::function<void()> action);
  void makeAircraftButtons();
  void showValues();
  void changed();  // a press changed the form: show it afresh
  void openLocalPicker();
  void request(bool file);
  static platform::Task<void> runRequest(PlanFileWidget* self, platform::Liveness::Watch alive,
                                         std::unique_ptr<LmfsInterface> client, PlanLmfs plan, bool file);

  PlanActionScreen& page_;
  PlanFileForm form_;
  RequestStatus status_;
  std::optional<std::vector<Aircraft>> aircraft_;
  std::vector<std::string> aircraftShown_;
  int readsDone_ = 0;
  bool filling_ = false;
  platform::ui::ClockTime sunrise_{6, 0};
  platform::ui::ClockTime sunset_{18, 0};

  Gtk::Box root_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label heading_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::ScrolledWindow scroll_;
  Gtk::Grid grid_;
  std::array<RowView, PlanFileForm::kRowCount> rows_;
  std::array<Gtk::Entry, PlanFileForm::kRowCount> fields_;
  std::vector<std::unique_ptr<Gtk::Button>> ownedButtons_;
  std::vector<std::unique_ptr<Gtk::Button>> aircraftButtons_;
  Gtk::Box bottom_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button brief_{"Get Email Brief"};
  Gtk::Button send_{"Send to FAA"};
  Gtk::Spinner progress_;
  RequestStatusIcon statusIcon_;
  std::unique_ptr<platform::ui::TimePicker> picker_;
  platform::Liveness alive_;
};

}  // namespace brenmoor

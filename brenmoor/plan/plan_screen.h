#pragma once
// The PLAN tab: the totals of the route ahead, the route's entries (tap to fly to one, swipe right
// to left to remove it, drag to reorder) and a row of controls: the plan actions (when the app has
// that screen), the planning airspeed, fuel burn and altitude, the winds forecast period and the
// navigation log with the terrain profile of the route ahead.
//
// The totals and the rows follow the route's change counter; the list is made anew whenever the
// number of entries changes, and a row never reads past the route's end. The tab edits the route
// only through its operations, and the airspeed and fuel burn only through the settings; what it
// sets takes effect at the route's next recomputation. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/plan/plan_line_widget.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/notify/value_notifier.h"
#include "platform/ui/screen.h"

namespace platform::ui {
class Navigator;
class PaintArea;
class FitText;
class SwipeToDeleteRow;
class ToastOverlay;
}  // namespace platform::ui

namespace platform::http {
class HttpClient;
}

namespace brenmoor {

class Storage;
class PlanItemWidget;
class AltitudePainter;
namespace data {
class AltitudeProfile;
}

class PlanScreen : public platform::ui::Screen {
 public:
  static constexpr const char* kActionsRoute = "/plan_actions";
  // Terrain elevations (feet) of the points, in order.
  using ProfileSource = std::function<platform::Task<std::vector<double>>(std::vector<Coordinate>)>;

  // `navigator` may be null (no actions button then); without a profile source the elevation
  // service of the settings is asked, through the user database's cache.
  PlanScreen(Storage& storage, platform::ui::Navigator* navigator, ProfileSource profile = {});
  ~PlanScreen() override;

  Gtk::Widget& widget() override { return root_; }

  // Shows the route and the settings afresh.
  void rebuild();
  // A drop of the row at `from` at list position `to` (counted before the row is taken out).
  void dropRow(int from, int to);

  // The navigation log, while it is open.
  struct NavLog;
  NavLog* navLog() { return navLog_.get(); }
  void openNavLog();
  void closeNavLog();

  // What the tests drive and read.
  PlanLineWidget& totals() { return totals_; }
  int rowCount() const { return static_cast<int>(rows_.size()); }
  PlanItemWidget& item(int index);
  platform::ui::SwipeToDeleteRow& swipe(int index);
  Gtk::Button* actionsButton() { return actions_.get(); }
  Gtk::Entry& speedField() { return speed_; }
  Gtk::Entry& fuelField() { return fuel_; }
  Gtk::Entry& altitudeField() { return altitude_; }
  Gtk::ComboBoxText& forecastChoice() { return forecast_; }
  Gtk::Button& navLogButton() { return navLogButton_; }
  // Log grid texts, row by row (the headings first), the copy button, the chart, the toast.
  std::vector<std::vector<std::string>> navLogTexts() const;
  Gtk::Button* navLogCopyButton();
  platform::ui::PaintArea* navLogChart();
  const AltitudePainter* navLogPainter() const;
  std::string navLogProblem() const;
  platform::ui::ToastOverlay* navLogToasts();

 private:
  struct Row;

  void buildControls();
  void onRouteChange();
  void buildRows();
  void updateRows();
  void updateTotals();
  void fillFields();
  // Runs fn from a fresh main-loop dispatch (not from inside the handler of a row it may remove),
  // unless the tab is gone by then.
  void later(std::function<void()> fn);
  static platform::Task<void> openActions(PlanScreen* self, platform::Liveness::Watch alive,
                                          platform::ui::Navigator* navigator);
  static platform::Task<void> receiveProfile(PlanScreen* self, platform::Liveness::Watch latest,
                                             platform::Task<std::vector<double>> request);
  void showProfile(std::vector<double> profile);
  void showProfileProblem(const std::string& problem);

  Storage& storage_;
  platform::ui::Navigator* navigator_;
  ProfileSource profile_;
  std::unique_ptr<platform::http::HttpClient> http_;
  std::unique_ptr<data::AltitudeProfile> elevations_;

  Gtk::Grid root_;
  Gtk::Box totalsRow_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box totalsText_{Gtk::ORIENTATION_VERTICAL, 2};
  PlanLineWidget headings_;
  PlanLineWidget totals_;
  Gtk::ScrolledWindow listScroll_;
  Gtk::ListBox list_;
  std::vector<std::unique_ptr<Row>> rows_;
  Gtk::ScrolledWindow controlScroll_;
  Gtk::Box controls_{Gtk::ORIENTATION_HORIZONTAL, 8};
  std::unique_ptr<Gtk::Button> actions_;
  Gtk::Entry speed_;
  Gtk::Entry fuel_;
  Gtk::Entry altitude_;
  std::vector<std::unique_ptr<Gtk::Widget>> fieldParts_;
  Gtk::ComboBoxText forecast_;
  Gtk::Button navLogButton_;
  bool filling_ = false;

  std::unique_ptr<NavLog> navLog_;
  platform::ListenerHandle routeListener_;
  platform::Liveness alive_;
};

}  // namespace brenmoor

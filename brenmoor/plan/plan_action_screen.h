#pragma once
// The plan actions page: four tabs (saved plans, routes to create, the flight-plan form, the filed
// plans) shown one at a time above a row of tab buttons, with toasts and the recent-routes list
// over them. A tab is made anew each time it is chosen, so what it held goes when another is chosen.
//
// What replaces the active route closes the page; a route that cannot be made keeps the active
// route and says why in a toast. Work that a tab started goes on when the tab or the page has gone:
// a loaded plan or a created route still replaces the active route; what would show on the page is
// dropped. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/plan/lmfs_interface.h"
#include "brenmoor/plan/route_finder.h"
#include "brenmoor/tools/tool_page_widget.h"
#include "platform/async/liveness.h"
#include "platform/ui/screen.h"
#include "platform/ui/time_picker.h"
#include "platform/ui/toast.h"

namespace platform::http {
class HttpClient;
}

namespace brenmoor {

class Storage;
class RecentRoutesDialog;
class PlanLoadSaveWidget;
class PlanCreateWidget;
class PlanFileWidget;
class PlanManageWidget;

// Where the page's requests go. Each empty one is the app's own.
struct PlanActionServices {
  // The flight-service relay's HTTP client; it must outlive every request.
  platform::http::HttpClient* relayHttp = nullptr;
  std::function<RouteFinder()> routeFinder;
};

// One of the four tabs.
class PlanActionTab {
 public:
  virtual ~PlanActionTab() = default;
  virtual Gtk::Widget& widget() = 0;
};

// A heading in heavy type (weight 800).
void makeHeading(Gtk::Label& label, const std::string& text);

// The status of a tab's last request: nothing while one runs; else an information icon, red once a
// request ended with a message, or a green check when the text is empty. A tap shows the text for
// 30 s; it is also the icon's tooltip.
class RequestStatusIcon : public InfoButton {
 public:
  RequestStatusIcon();
  void setState(bool busy, const std::string& text, bool red);
  // "information", "check" or "" while hidden.
  std::string kind() const { return kind_; }

 private:
  std::string kind_;
};

class PlanActionScreen : public platform::ui::Screen {
 public:
  static constexpr std::array<const char*, 4> kTabs{"Load & Save", "Create", "Brief & File", "Manage"};

  explicit PlanActionScreen(Storage& storage, PlanActionServices services = {});
  ~PlanActionScreen() override;
  Gtk::Widget& widget() override { return toasts_; }
  bool onBack() override;

  // Chooses the tab of that index (0 to 3) and makes it anew.
  void select(int index);
  int selected() const { return selected_; }
  Gtk::Button& tabButton(int index) { return *tabButtons_.at(index); }

  // Closes the page as the back control does, when it is still shown.
  void closePage();
  void toast(const std::string& text);
  platform::ui::ToastOverlay& toasts() { return toasts_; }
  // The recent-routes list over the page, until its close button is pressed.
  void showRecentRoutes(std::vector<LmfsRoute> routes);
  RecentRoutesDialog* recentRoutes() { return routesDialog_.get(); }
  void closeRecentRoutes();

  Storage& storage() { return storage_; }
  // A fresh relay client for one request.
  std::unique_ptr<LmfsInterface> newRelayClient() const;
  RouteFinder newRouteFinder() const;
  // The flight-service account e-mail; "" when none is registered.
  std::string accountEmail() const;
  // Today's local sunrise and sunset at the present position, for the time pickers; 06:00 and
  // 18:00 when the sun does not cross the horizon.
  std::pair<platform::ui::ClockTime, platform::ui::ClockTime> sunTimes() const;
  // False once the page has gone.
  platform::Liveness::Watch watch() const { return alive_.watch(); }

  // The tab shown, when it is that one.
  PlanLoadSaveWidget* loadSave();
  PlanCreateWidget* create();
  PlanFileWidget* file();
  PlanManageWidget* manage();

 private:
  Storage& storage_;
  PlanActionServices services_;
  int selected_ = 0;
  // Outer to inner, so that each widget goes before the one that holds it.
  platform::ui::ToastOverlay toasts_;
  Gtk::Overlay overlay_;
  ToolPage page_{"Plan Actions"};
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box tabArea_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::ScrolledWindow buttonScroll_;
  Gtk::Box buttonRow_{Gtk::ORIENTATION_HORIZONTAL, 4};
  std::array<std::unique_ptr<Gtk::Button>, 4> tabButtons_;
  std::unique_ptr<PlanActionTab> tab_;
  std::unique_ptr<RecentRoutesDialog> routesDialog_;
  platform::Liveness alive_;
};

}  // namespace brenmoor
